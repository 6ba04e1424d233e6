#pragma once

#include "core/controller.h"
#include "coursecontent.h"
#include "models/recordlistmodel.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

class DCourseRemoteDatasource;

// The content tree of the course on screen and the lesson chosen for playing. Lives as
// long as the course content route; one course at a time.
class DPurchasedCourseVideosController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(RecordListModel *chapters READ chaptersModel CONSTANT)
    Q_PROPERTY(bool isContentLoading READ isContentLoading NOTIFY isContentLoadingChanged)
    Q_PROPERTY(bool isSwitchingLesson READ isSwitchingLesson NOTIFY isSwitchingLessonChanged)
    Q_PROPERTY(QString selectedVideoUrl READ selectedVideoUrl NOTIFY selectedVideoUrlChanged)
    // The selected lesson's id, or null.
    Q_PROPERTY(QVariant selectedLessonId READ selectedLessonIdValue NOTIFY selectedLessonIdChanged)
public:
    // How long a lesson switch takes; further selections meanwhile are dropped.
    static constexpr std::chrono::milliseconds kSwitchDelay{200};

    explicit DPurchasedCourseVideosController(DCourseRemoteDatasource *datasource, QObject *parent = nullptr);

    // Fetches the tree; a failure is an error toast and keeps the chapters as they were, a
    // success replaces them in one model reset.
    // With showLoading false the flag is left alone and the chapters' open tiles stay open.
    QCoro::Task<> fetchCourseContent(QString courseId, bool showLoading = true);
    // The same, started without waiting.
    Q_INVOKABLE void requestCourseContent(const QString &courseId);
    // Makes the item the selected lesson after the switch delay, unless a switch is running.
    void selectLesson(const ContentItem &item);
    void onClose() override;

    // The chapters, writable for the view flags (isExpanded, isOpen) and the read marks;
    // after changing them, call notifyObservers().
    QList<ContentModel> &chapterRecords() { return m_chapters->mutableItems(); }
    const QList<ContentModel> &chapters() const { return m_chapters->items(); }
    // Tells the views that records changed in place (no new content): they redraw.
    Q_INVOKABLE void notifyObservers() { emit chaptersRedrawn(); }

    RecordListModel *chaptersModel() const { return m_chapters; }
    bool isContentLoading() const { return m_contentLoading; }
    bool isSwitchingLesson() const { return m_switching; }
    QString selectedVideoUrl() const { return m_selectedVideoUrl; }
    std::optional<qint64> selectedLessonId() const { return m_selectedLessonId; }
    QVariant selectedLessonIdValue() const;

signals:
    void isContentLoadingChanged();
    void isSwitchingLessonChanged();
    void selectedVideoUrlChanged();
    void selectedLessonIdChanged();
    // Records changed in place (view flags, read marks).
    void chaptersRedrawn();

private:
    // The view flags (open tiles) of the chapters shown, carried to the same content asked again.
    static void keepViewFlags(QList<ContentModel> &chapters, const QList<ContentModel> &before);
    void setContentLoading(bool loading);
    void setSwitching(bool switching);

    DCourseRemoteDatasource *m_datasource;
    RecordList<ContentModel> *m_chapters;
    bool m_contentLoading = false;
    bool m_switching = false;
    QString m_selectedVideoUrl;
    std::optional<qint64> m_selectedLessonId;
    QString m_courseId; // the course last asked for
    bool m_closed = false;
};
