#include "dpurchasedcoursevideoscontroller.h"

#include "core/logger.h"
#include "core/translationservice.h"
#include "dcourseremotedatasource.h"
#include "models/recordroles.h"
#include "net/toastutils.h"

#include <QPointer>
#include <QTimer>

namespace {

QList<RecordList<ContentModel>::Role> chapterRoles()
{
    return {
        {"chapterId", [](const ContentModel &c) { return RecordRoles::optionalValue(c.id); }},
        {"title", [](const ContentModel &c) { return RecordRoles::optionalValue(c.title); }},
        {"itemCount", [](const ContentModel &c) { return QVariant(int(c.items.size())); }},
        {"isExpanded", [](const ContentModel &c) { return QVariant(c.isExpanded); }},
    };
}

} // namespace

DPurchasedCourseVideosController::DPurchasedCourseVideosController(DCourseRemoteDatasource *datasource, QObject *parent)
    : Controller(parent), m_datasource(datasource), m_chapters(new RecordList<ContentModel>(chapterRoles(), this))
{
    // Titles come in the request's language: a switch asks again for the course on screen.
    connect(TranslationService::instance(), &TranslationService::languageChanged, this, [this] {
        if (!m_closed && !m_courseId.isEmpty())
            fetchCourseContent(m_courseId, m_chapters->items().isEmpty());
    });
}

QVariant DPurchasedCourseVideosController::selectedLessonIdValue() const
{
    return RecordRoles::optionalValue(m_selectedLessonId);
}

void DPurchasedCourseVideosController::requestCourseContent(const QString &courseId)
{
    fetchCourseContent(courseId);
}

QCoro::Task<> DPurchasedCourseVideosController::fetchCourseContent(QString courseId, bool showLoading)
{
    QPointer<DPurchasedCourseVideosController> self(this);
    m_courseId = courseId;
    if (showLoading)
        setContentLoading(true);
    Result<QList<ContentModel>> result = co_await m_datasource->fetchCourseContent(std::move(courseId));
    if (!self || self->m_closed)
        co_return;
    if (result.isSuccess()) {
        QList<ContentModel> chapters = std::move(result.value());
        if (!showLoading) {
            // The same course again: the chapters open before stay open.
            for (ContentModel &chapter : chapters) {
                for (const ContentModel &before : self->m_chapters->items()) {
                    if (chapter.id && before.id == chapter.id)
                        chapter.isExpanded = before.isExpanded;
                }
            }
        }
        self->m_chapters->refresh(std::move(chapters));
    } else {
        ToastUtils::showError(result.failure().message());
    }
    if (showLoading)
        self->setContentLoading(false);
}

void DPurchasedCourseVideosController::selectLesson(const ContentItem &item)
{
    if (m_switching)
        return;
    logger().debug(QStringLiteral("Setting lesson: ") + item.videoUrl);
    setSwitching(true);
    QTimer::singleShot(kSwitchDelay, this, [this, id = item.id, url = item.videoUrl] {
        if (m_selectedLessonId != id) {
            m_selectedLessonId = id;
            emit selectedLessonIdChanged();
        }
        if (m_selectedVideoUrl != url) {
            m_selectedVideoUrl = url;
            emit selectedVideoUrlChanged();
        }
        setSwitching(false);
    });
}

void DPurchasedCourseVideosController::onClose()
{
    m_closed = true;
    m_chapters->replaceAll({});
}

void DPurchasedCourseVideosController::setContentLoading(bool loading)
{
    if (m_contentLoading == loading)
        return;
    m_contentLoading = loading;
    emit isContentLoadingChanged();
}

void DPurchasedCourseVideosController::setSwitching(bool switching)
{
    if (m_switching == switching)
        return;
    m_switching = switching;
    emit isSwitchingLessonChanged();
}
