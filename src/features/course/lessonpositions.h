#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class SettingsStore;

// Where a student left each video lesson, kept in the settings store so that a lesson goes
// on where it was, in this run or a later one. One entry per student and lesson, under
// "lesson-position-<user id>-<item id>", valued {"course": the course id, "position": the
// seconds played to, "duration": the lesson's seconds (0 when unknown)}. Being entries of
// the store, they go with the logout's clearing. Writes are queued to the store's own
// thread; the store keeps the kMaxKept newest, whoever they belong to.
//
// A copyable handle: a player that outlives its screen still writes where it stopped.
class LessonPositions {
public:
    static constexpr const char *kKeyPrefix = "lesson-position-";
    static constexpr int kMaxKept = 500;
    // A lesson goes on a little before where it was left, so the student finds the thread.
    static constexpr double kResumeLeadSeconds = 3.0;
    // A lesson left this near its end counts as finished and starts again from 0:00.
    static constexpr double kFinishedShare = 0.95;
    static constexpr double kFinishedLastSeconds = 10.0;

    struct Kept {
        qint64 itemId = 0;
        QString courseId;
        double position = 0;
        double duration = 0;
    };

    LessonPositions() = default;
    // Without a user id nothing is read or written.
    LessonPositions(std::shared_ptr<SettingsStore> store, std::optional<qint64> userId);

    bool isActive() const { return m_store && m_userId; }
    std::optional<qint64> userId() const { return m_userId; }
    std::optional<Kept> kept(qint64 itemId) const;
    // The course's kept lessons, the most recently watched first.
    QList<Kept> keptInCourse(const QString &courseId) const;
    // Keeps where the lesson is, without waiting for the disk.
    void keep(qint64 itemId, const QString &courseId, double position, double duration) const;

    static bool isFinished(double position, double duration);
    // Where a lesson opens: a little before its kept position, or 0:00 without one or when
    // it was finished.
    static double startFor(const std::optional<Kept> &kept);
    double startFor(qint64 itemId) const { return startFor(kept(itemId)); }

private:
    QString keyFor(qint64 itemId) const;
    QString userPrefix() const;
    // An entry of this student's, read; nothing for a damaged one.
    std::optional<Kept> read(const QString &key, const QJsonValue &value) const;

    std::shared_ptr<SettingsStore> m_store;
    std::optional<qint64> m_userId;
};
