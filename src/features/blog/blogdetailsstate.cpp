#include "blogdetailsstate.h"

#include "blogscontroller.h"
#include "core/logger.h"
#include "core/serviceregistry.h"
#include "features/shared/currentusercontroller.h"
#include "models/recordroles.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

using RecordRoles::optionalValue;

// The workers that prepare articles run at idle priority (SCHED_IDLE on Linux): on a machine
// with few cores the page's own frames, drawn in software there, come first, and the
// preparation takes the time left between them.
class BackgroundPool : public QThreadPool {
public:
    BackgroundPool() { setThreadPriority(QThread::IdlePriority); }
};
Q_GLOBAL_STATIC(BackgroundPool, backgroundPool)

QVariantList replyRows(const std::optional<QList<Replies>> &replies)
{
    QVariantList rows;
    if (!replies)
        return rows;
    rows.reserve(replies->size());
    for (const Replies &reply : *replies) {
        rows.append(QVariantMap{{QStringLiteral("id"), optionalValue(reply.id)},
                                {QStringLiteral("comment"), optionalValue(reply.comment)},
                                {QStringLiteral("createAt"), optionalValue(reply.createAt)},
                                {QStringLiteral("user"), BlogDetailsState::person(reply.user)}});
    }
    return rows;
}

QList<RecordList<Comments>::Role> commentRoles()
{
    return {
        {"id", [](const Comments &c) { return optionalValue(c.id); }},
        {"comment", [](const Comments &c) { return optionalValue(c.comment); }},
        {"createAt", [](const Comments &c) { return optionalValue(c.createAt); }},
        {"user", [](const Comments &c) { return BlogDetailsState::person(c.user); }},
        {"replies", [](const Comments &c) { return replyRows(c.replies); }},
    };
}

} // namespace

BlogDetailsState::BlogDetailsState(QObject *parent)
    : QObject(parent), m_comments(new RecordList<Comments>(commentRoles(), this))
{}

void BlogDetailsState::setArticle(const QVariant &article)
{
    if (m_started)
        return; // the page keeps the article it was opened with
    m_argument = article;
    emit articleChanged();
}

QVariantMap BlogDetailsState::person(const std::optional<UserModel> &user)
{
    if (!user)
        return {};
    return {{QStringLiteral("fullName"), optionalValue(user->fullName)},
            {QStringLiteral("avatar"), optionalValue(user->avatar)},
            {QStringLiteral("roleName"), optionalValue(user->roleName)}};
}

QVariantMap BlogDetailsState::blog() const
{
    if (!m_shown)
        return {};
    const BlogModel &b = *m_shown;
    QVariantMap map{{QStringLiteral("id"), optionalValue(b.id)},
                    {QStringLiteral("title"), optionalValue(b.title)},
                    {QStringLiteral("image"), optionalValue(b.image)},
                    {QStringLiteral("content"), optionalValue(b.content)},
                    {QStringLiteral("createdAt"), optionalValue(b.createdAt)},
                    {QStringLiteral("category"), optionalValue(b.category)}};
    if (b.author)
        map.insert(QStringLiteral("author"), person(b.author));
    return map;
}

void BlogDetailsState::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_argument.canConvert<BlogModel>())
        m_blog = m_argument.value<BlogModel>();

    // Signed in: the desktop client keeps the student in desktopUser.
    auto *user = registry().isRegistered<CurrentUserController>() ? registry().find<CurrentUserController>() : nullptr;
    if (user && user->hasDesktopUser()) {
        m_loggedIn = true;
        emit isLoggedInChanged();
        // The comments wait for the prepared copy: unprepared, a reply would show twice.
        if (m_blog)
            show(*m_blog, false);
    }
    if (!m_blog)
        return;

    // A language switch reloads the list: the article is shown again as it came in the new
    // language, when the list still holds it.
    if (registry().isRegistered<BlogsController>()) {
        BlogsController *blogs = registry().find<BlogsController>();
        connect(blogs, &BlogsController::articlesReloaded, this, [this, blogs] {
            for (const BlogModel &fresh : blogs->blogs()) {
                if (m_blog && m_blog->id && fresh.id == m_blog->id) {
                    m_blog = fresh;
                    process(fresh);
                    return;
                }
            }
        });
    }
    process(*m_blog);
}

void BlogDetailsState::process(const BlogModel &article)
{
    // The worker gets its own copy and nothing of this object: a page closed meanwhile
    // takes the watcher with it and the result is dropped, and so is an earlier run's.
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
    }
    auto *watcher = new QFutureWatcher<Result>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            Result result = watcher->result();
            m_processingThread = result.thread;
            show(std::move(result.article), true);
            emit processed();
        } catch (const std::exception &error) {
            qCWarning(lcUi) << "The article's comments could not be prepared:" << error.what();
        }
    });
    QThreadPool *pool = backgroundPool();
    watcher->setFuture(QtConcurrent::run(pool, [article]() {
        return Result{blogCommentProcess(article), QThread::currentThread()};
    }));
}

void BlogDetailsState::show(BlogModel article, bool withComments)
{
    QList<Comments> comments = article.comments.value_or(QList<Comments>());
    article.comments.reset(); // the rows hold them
    m_shown = std::move(article);
    m_commentsReady = withComments;
    if (withComments)
        m_comments->replaceAll(std::move(comments));
    emit blogChanged();
}
