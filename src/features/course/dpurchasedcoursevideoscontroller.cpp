/*
 * Loads the chapters of one course into a record list for the views and carries out the choice of
 * the lesson to play. A fetch is a coroutine that suspends at the datasource and, on resuming,
 * checks that the controller still exists and is open before it touches the list. A language
 * switch runs the same fetch again quietly, and the open tiles are then copied from the old
 * records to the new ones before the list takes them. Choosing a lesson goes through a single-shot
 * timer, with a switching flag that turns away further choices until it fires.
 */
#include "dpurchasedcoursevideoscontroller.h"

#include "core/logger.h"
#include "core/translationservice.h"
#include "dcourseremotedatasource.h"
#include "models/recordroles.h"
#include "net/toastutils.h"

#include <QHash>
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
        // With no chapters on screen the repeat runs as a first load, with the loading flag;
        // otherwise it is quiet and keeps the tiles. After onClose() nothing is asked.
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
    // The controller can be destroyed while the request is pending, so after the co_await members
    // are reached only through this guarded pointer.
    QPointer<DPurchasedCourseVideosController> self(this);
    m_courseId = courseId;
    if (showLoading)
        setContentLoading(true);
    // A copy, because courseId is moved into the request below and could not be compared
    // afterwards.
    const QString asked = courseId;
    const QString language = TranslationService::instance()->language();
    Result<QList<ContentModel>> result = co_await m_datasource->fetchCourseContent(std::move(courseId));
    if (!self || self->m_closed)
        co_return;
    // Asked again in another language: an answer overtaken by a further switch, or by another
    // course opened meanwhile, is dropped (what came after it holds).
    if (!showLoading && (asked != self->m_courseId || language != TranslationService::instance()->language()))
        co_return;
    if (result.isSuccess()) {
        QList<ContentModel> chapters = std::move(result.value());
        if (!showLoading) {
            // The same course again: the tiles open before stay open, at every level (the
            // rows follow the records' change in place).
            keepViewFlags(chapters, self->m_chapters->items());
        }
        self->m_chapters->refresh(std::move(chapters));
    } else {
        ToastUtils::showError(result.failure().message());
    }
    if (showLoading)
        self->setContentLoading(false);
}

// Records are matched by id, not by place, so chapters may be reordered or added between the two
// answers. A record without an id, or one not seen before, keeps the flag it arrived with.
void DPurchasedCourseVideosController::keepViewFlags(QList<ContentModel> &chapters, const QList<ContentModel> &before)
{
    QHash<qint64, bool> expanded;
    QHash<qint64, bool> open;
    // The lambda receives itself as an argument so that it can recurse. Items of every depth share
    // one map, apart from the chapters' map, so a chapter and an item with equal ids do not mix.
    const auto collect = [&open](const auto &self, const QList<ContentItem> &items) -> void {
        for (const ContentItem &item : items) {
            if (item.id)
                open.insert(*item.id, item.isOpen);
            self(self, item.subLessons);
        }
    };
    for (const ContentModel &chapter : before) {
        if (chapter.id)
            expanded.insert(*chapter.id, chapter.isExpanded);
        collect(collect, chapter.items);
    }
    const auto apply = [&open](const auto &self, QList<ContentItem> &items) -> void {
        for (ContentItem &item : items) {
            if (item.id)
                item.isOpen = open.value(*item.id, item.isOpen);
            self(self, item.subLessons);
        }
    };
    for (ContentModel &chapter : chapters) {
        if (chapter.id)
            chapter.isExpanded = expanded.value(*chapter.id, chapter.isExpanded);
        apply(apply, chapter.items);
    }
}

void DPurchasedCourseVideosController::selectLesson(const ContentItem &item)
{
    if (m_switching)
        return;
    logger().debug(QStringLiteral("Setting lesson: ") + item.videoUrl);
    setSwitching(true);
    // The id and address are copied because the item's record may be replaced before the delay
    // ends. With this as the context object, the timer does nothing once the controller is
    // destroyed.
    QTimer::singleShot(kSwitchDelay, this, [this, id = item.id, url = item.videoUrl] {
        // Each signal is sent only on a real change, the id before the address, and both while
        // isSwitchingLesson is still true.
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
    // From here a pending answer is dropped and cannot refill the list emptied below.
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
