#include "blogscontroller.h"

#include "core/appconfig.h"
#include "core/translationservice.h"
#include "models/recordroles.h"
#include "ui/formatting.h"

#include <QColor>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace {

// The theme's primary colour, and the light tint of it that badges fall back to.
const QColor kPrimary(0x76, 0x2D, 0x51);
const QColor kPrimaryTint(0xF3, 0xE6, 0xEC);

// The first badge of the article, when it has one with its badge record.
const Badge *firstBadge(const BlogModel &b)
{
    // The empty test has to come before first(), which needs an element. The pointer returned
    // leads into the article, so it is good only while that article exists unchanged.
    if (!b.badges || b.badges->isEmpty() || !b.badges->first().badge)
        return nullptr;
    return &*b.badges->first().badge;
}

std::optional<QColor> hexColor(const std::optional<QString> &text)
{
    // Stricter than QColor itself, which also takes names and short forms: "#1A2B3C" passes, "red"
    // and "#abc" do not.
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!text || !form.match(*text).hasMatch())
        return std::nullopt;
    return QColor(*text);
}

// The badge's title colour and its panel's: "color" as #RRGGBB on "background" as the
// colour helpers read it (the primary colour when empty). When either is unreadable the
// title is the primary colour on a light tint of it, so it never disappears.
std::pair<QColor, QColor> badgeColors(const Badge &badge)
{
    const auto title = hexColor(badge.color);
    const QString background = badge.background.value_or(QString());
    const auto panel =
        background.isEmpty() ? std::optional<QColor>(kPrimary) : Formatting::colorFromRgbString(background);
    // Both colours are replaced together, so a readable title is never paired with a fallback
    // panel. A title of "red" on a good background gives the primary colour on its tint; "#FFFFFF"
    // with an empty background gives white on the primary colour.
    if (!title || !panel)
        return {kPrimary, kPrimaryTint};
    return {*title, *panel};
}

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
        {"hasBadge", [](const BlogModel &b) { return firstBadge(b) != nullptr; }},
        {"badgeTitle",
         [](const BlogModel &b) {
             const Badge *badge = firstBadge(b);
             // A badge without a title gives empty text, while no badge gives an invalid variant,
             // which QML sees as undefined.
             return badge ? QVariant(badge->title.value_or(QString())) : QVariant();
         }},
        {"badgeColor",
         [](const BlogModel &b) {
             const Badge *badge = firstBadge(b);
             return badge ? QVariant(badgeColors(*badge).first) : QVariant();
         }},
        {"badgeBackground",
         [](const BlogModel &b) {
             const Badge *badge = firstBadge(b);
             return badge ? QVariant(badgeColors(*badge).second) : QVariant();
         }},
        // The icon's address: the badge icons' origin directly followed by its path.
        {"badgeIcon",
         [](const BlogModel &b) {
             const Badge *badge = firstBadge(b);
             // Gives empty text even when there is no badge, so this role holds a string in every
             // case.
             if (!badge || !badge->icon || badge->icon->isEmpty())
                 return QVariant(QString());
             return QVariant(AppConfig::instance().badgeIconOrigin() + *badge->icon);
         }},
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
    // Stored before the signal, because scrolled reads the position back from the tracker.
    m_position = position;
    emit positionChanged();
}

void ScrollTracker::setMaxPosition(qreal maxPosition)
{
    if (qFuzzyCompare(maxPosition, m_maxPosition))
        return;
    m_maxPosition = maxPosition;
    emit maxPositionChanged();
}

void ScrollTracker::relayout(qreal position, qreal maxPosition)
{
    // Assigned directly because setPosition would emit positionChanged and could load a page. It
    // comes before setMaxPosition so that listeners to that signal see both new values.
    m_position = position;
    setMaxPosition(maxPosition);
}

BlogsController::BlogsController(BlogRemoteDatasource datasource, QObject *parent)
    : Controller(parent), m_datasource(datasource), m_blogs(new RecordList<BlogModel>(articleRoles(), this)),
      m_categories(new RecordList<BasicModel>(categoryRoles(), this)), m_scroll(new ScrollTracker(this))
{}

void BlogsController::onReady()
{
    getCategories();
    getData();
    if (m_scroll)
        connect(m_scroll, &ScrollTracker::positionChanged, this, &BlogsController::scrolled);
    // Titles and texts come in the request's language: a switch asks again for what is loaded.
    connect(TranslationService::instance(), &TranslationService::languageChanged, this, [this] {
        getCategories();
        reload();
    });
}

void BlogsController::onClose()
{
    // Deleting the tracker ends its connection and clears the QPointer, so scrollController()
    // returns null from here on. It also leaves its parent's children, so it is not deleted twice.
    delete m_scroll;
}

void BlogsController::scrolled()
{
    if (!m_scroll || m_loading || m_reloading || m_atEnd)
        return;
    if (m_scroll->maxPosition() - m_scroll->position() < kNextPageDistance) {
        // After a reload that failed, the list is still in the old language: the next page
        // would mix the two, so the reload is tried again instead.
        if (m_stale)
            reload();
        else
            getData();
    }
}

QCoro::Task<> BlogsController::getData()
{
    QPointer<BlogsController> self(this);
    setLoading(true);
    const int generation = m_generation;
    try {
        std::optional<QList<BlogModel>> page = co_await m_datasource.getBlogPage(int(m_blogs->count()));
        if (!self)
            co_return;
        // A failed page is asked again by the next scroll; a short one is the last. A page
        // asked before a language switch is dropped: the switch asks again from the start.
        if (page && generation == m_generation) {
            m_atEnd = page->size() < BlogRemoteDatasource::kPageSize;
            m_blogs->append(std::move(*page));
        }
    } catch (const std::exception &) {
        // Swallowed: the list stays as it was.
    }
    if (self)
        setLoading(false);
}

QCoro::Task<> BlogsController::reload()
{
    QPointer<BlogsController> self(this);
    const int generation = ++m_generation;
    m_reloading = true;
    m_stale = false;
    m_atEnd = false;
    // As many pages as were loaded (at least the first), one after another; the list is
    // replaced once, when all have come, so it never shows two languages or a gap.
    const int pages = std::max<int>(
        1, int((m_blogs->count() + BlogRemoteDatasource::kPageSize - 1) / BlogRemoteDatasource::kPageSize));
    const bool blank = m_blogs->count() == 0;
    if (blank)
        setLoading(true);
    QList<BlogModel> articles;
    bool complete = true;
    bool atEnd = false;
    try {
        for (int page = 0; page < pages && !atEnd; ++page) {
            std::optional<QList<BlogModel>> answer =
                co_await m_datasource.getBlogPage(page * BlogRemoteDatasource::kPageSize);
            if (!self || generation != self->m_generation)
                co_return; // closed, or overtaken by a further switch
            if (!answer) {
                complete = false;
                break;
            }
            atEnd = answer->size() < BlogRemoteDatasource::kPageSize;
            articles.append(std::move(*answer));
        }
    } catch (const std::exception &) {
        complete = false;
    }
    if (!self)
        co_return;
    // A failed page keeps the list as it was (in the old language) rather than cutting it short.
    if (complete || (blank && !articles.isEmpty())) {
        m_atEnd = complete && atEnd;
        m_blogs->refresh(std::move(articles));
        emit articlesReloaded();
    } else {
        m_stale = true;
    }
    m_reloading = false;
    if (blank)
        setLoading(false);
}

QCoro::Task<> BlogsController::getCategories()
{
    QPointer<BlogsController> self(this);
    try {
        QList<BasicModel> categories = co_await m_datasource.categories();
        // Replaces instead of appending, so calling this again does not double the categories.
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
