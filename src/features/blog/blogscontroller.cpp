#include "blogscontroller.h"

#include "models/recordroles.h"

#include <exception>

namespace {

QList<RecordList<BlogModel>::Role> articleRoles()
{
    using RecordRoles::optionalValue;
    return {
        {"id", [](const BlogModel &b) { return optionalValue(b.id); }},
        {"title", [](const BlogModel &b) { return optionalValue(b.title); }},
        {"image", [](const BlogModel &b) { return optionalValue(b.image); }},
        {"description", [](const BlogModel &b) { return optionalValue(b.description); }},
        {"createdAt", [](const BlogModel &b) { return optionalValue(b.createdAt); }},
        {"commentCount", [](const BlogModel &b) { return optionalValue(b.commentCount); }},
        {"category", [](const BlogModel &b) { return optionalValue(b.category); }},
        {"authorName", [](const BlogModel &b) { return b.author ? optionalValue(b.author->fullName) : QVariant(); }},
        {"authorAvatar", [](const BlogModel &b) { return b.author ? optionalValue(b.author->avatar) : QVariant(); }},
    };
}

QList<RecordList<BasicModel>::Role> categoryRoles()
{
    using RecordRoles::optionalValue;
    return {
        {"id", [](const BasicModel &c) { return optionalValue(c.id); }},
        {"title", [](const BasicModel &c) { return optionalValue(c.title); }},
    };
}

} // namespace

void ScrollTracker::setPosition(qreal position)
{
    if (qFuzzyCompare(position, m_position))
        return;
    m_position = position;
    emit positionChanged();
}

void ScrollTracker::setMaxPosition(qreal maxPosition)
{
    if (qFuzzyCompare(maxPosition, m_maxPosition))
        return;
    m_maxPosition = maxPosition;
    emit positionChanged();
}

BlogsController::BlogsController(BlogRemoteDatasource datasource, QObject *parent)
    : Controller(parent), m_datasource(datasource), m_blogs(new RecordList<BlogModel>(articleRoles(), this)),
      m_categories(new RecordList<BasicModel>(categoryRoles(), this)), m_scroll(new ScrollTracker(this))
{
}

void BlogsController::onReady()
{
    getCategories();
    getData();
    if (m_scroll)
        connect(m_scroll, &ScrollTracker::positionChanged, this, &BlogsController::scrolled);
}

void BlogsController::onClose()
{
    delete m_scroll;
}

void BlogsController::scrolled()
{
    if (!m_scroll || m_loading)
        return;
    if (m_scroll->maxPosition() - m_scroll->position() < kNextPageDistance)
        getData();
}

QCoro::Task<> BlogsController::getData()
{
    QPointer<BlogsController> self(this);
    setLoading(true);
    try {
        QList<BlogModel> page = co_await m_datasource.getBlog(int(m_blogs->count()));
        if (!self)
            co_return;
        m_blogs->append(std::move(page));
    } catch (const std::exception &) {
        // Swallowed: the list stays as it was.
    }
    if (self)
        setLoading(false);
}

QCoro::Task<> BlogsController::getCategories()
{
    QPointer<BlogsController> self(this);
    try {
        QList<BasicModel> categories = co_await m_datasource.categories();
        if (self)
            m_categories->replaceAll(std::move(categories));
    } catch (const std::exception &) {
    }
}

void BlogsController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit isBlogsLoadingChanged();
}
