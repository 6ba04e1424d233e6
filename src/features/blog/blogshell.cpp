/*
 * Opens the blog's screens and sends comment reports for them. The list and article pages share
 * one BlogsController from the registry, and an article is picked by its row in that controller's
 * list. Reports bypass the controller and run as a detached task.
 */
#include "blogshell.h"

#include "blogremotedatasource.h"
#include "blogscontroller.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "features/catalogue/catalogueshell.h"

#include <exception>

namespace {

// The text is taken by value because the caller returns while the request is still waiting.
QCoro::Task<> sendReport(qint64 commentId, QString text)
{
    try {
        // The temporary datasource lives until this whole co_await expression ends, so it outlasts
        // the request.
        co_await BlogRemoteDatasource().reportComments(commentId, std::move(text));
    } catch (const std::exception &) {
        // A failed report shows nothing, like any other refusal.
    }
}

} // namespace

void BlogShell::registerBlogs()
{
    constexpr bool permanent = false;
    if (!registry().isRegistered<BlogsController>())
        registry().put(new BlogsController(), permanent, CatalogueShell::kShellRoute);
}

void BlogShell::openBlogs()
{
    registerBlogs();
    Navigator::instance().push(QStringLiteral("qrc:/Lumeno/BlogScreen.qml"));
}

bool BlogShell::openArticle(int row)
{
    if (!registry().isRegistered<BlogsController>())
        return false;
    const auto &blogs = registry().find<BlogsController>()->blogs();
    if (row < 0 || row >= blogs.size())
        return false;
    // The page receives its own copy of the article, so a later reload of the list does not change
    // it.
    Navigator::instance().push(QStringLiteral("qrc:/Lumeno/BlogDetailsScreen.qml"),
                               {{QStringLiteral("article"), QVariant::fromValue(blogs.at(row))}});
    return true;
}

bool BlogShell::isReportable(const QVariant &commentId) const
{
    bool isNumber = false;
    commentId.toLongLong(&isNumber);
    return isNumber;
}

bool BlogShell::report(const QVariant &commentId, const QString &text)
{
    bool isNumber = false;
    const qint64 id = commentId.toLongLong(&isNumber);
    const QString reason = text.trimmed();
    if (!isNumber || reason.isEmpty())
        return false;
    // The task is not awaited: true means the report was started, not that the server took it.
    sendReport(id, reason);
    return true;
}
