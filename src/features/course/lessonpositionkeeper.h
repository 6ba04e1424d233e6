#pragma once

#include "dcoursevideosscreenstate.h"
#include "lessonpositions.h"
#include "player/mpvvideoitem.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <chrono>
#include <optional>

// Keeps where the lesson of one player is, for its student: every 5 s while it plays, and
// at a pause, a seek, a switch to another lesson and when the player goes (the screen left,
// the window closed). Writing never waits for the disk (LessonPositions).
//
// A lesson opened at its kept position is written again only once it plays past that
// position, or after a seek: opening and closing it at once does not move it back.
class LessonPositionKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvVideoItem *player READ player WRITE setPlayer NOTIFY playerChanged)
    // The course screen whose student and course the positions belong to.
    Q_PROPERTY(DCourseVideosScreenState *screenState READ screenState WRITE setScreenState NOTIFY screenStateChanged)
    // The lesson that plays: its item id, or null.
    Q_PROPERTY(QVariant lessonId READ lessonId WRITE setLessonId NOTIFY lessonIdChanged)
public:
    static constexpr std::chrono::milliseconds kWriteInterval{5000};

    explicit LessonPositionKeeper(QObject *parent = nullptr);
    ~LessonPositionKeeper() override;

    MpvVideoItem *player() const { return m_player; }
    void setPlayer(MpvVideoItem *player);
    DCourseVideosScreenState *screenState() const { return m_screenState; }
    void setScreenState(DCourseVideosScreenState *state);
    QVariant lessonId() const;
    void setLessonId(const QVariant &id);

signals:
    void playerChanged();
    void screenStateChanged();
    void lessonIdChanged();

private:
    void positionChanged();
    void write();
    // The kept position of the lesson now set, below which playing writes nothing.
    void holdAtKept();

    QPointer<MpvVideoItem> m_player;
    QPointer<DCourseVideosScreenState> m_screenState;
    LessonPositions m_positions;
    QString m_courseId;
    std::optional<qint64> m_lessonId;
    std::optional<double> m_position; // last known, while the lesson's media was open
    double m_duration = 0;
    std::optional<double> m_written;
    std::optional<double> m_hold;
    QElapsedTimer m_sinceWrite;
};
