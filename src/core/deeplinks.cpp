/*
 * Keeps one client running and turns links into routes. At launch, claimInstance either takes the
 * channel and keeps its own links in m_pending, or passes them to the process serving the channel.
 * Once initDeepLinks has subscribed, kept links and those arriving over the channel take the same
 * path: linkReceived, then openAppLink, which pushes the route or refuses with a warning.
 */
#include "deeplinks.h"

#include "logger.h"
#include "navigator.h"

#include <QElapsedTimer>
#include <QJsonArray>

DeepLinkService &DeepLinkService::instance()
{
    static DeepLinkService *service = new DeepLinkService;
    return *service;
}

QList<QUrl> DeepLinkService::linksIn(const QStringList &arguments)
{
    QList<QUrl> links;
    // Argument 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments.at(i), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String(kScheme))
            links << url;
    }
    return links;
}

bool DeepLinkService::claimInstance(const QStringList &arguments)
{
    const QList<QUrl> links = linksIn(arguments);
    m_channel = new LocalChannel(QString::fromLatin1(kChannel), this);
    const bool primary = m_channel->listen([this](const QString &method, const QJsonValue &value) {
        if (method == QLatin1String("activate")) {
            emit activationRequested();
            return;
        }
        if (method != QLatin1String("openAppLink"))
            return;
        const QUrl link(value.toString(), QUrl::StrictMode);
        if (link.isValid())
            emit linkReceived(link);
    });
    if (primary) {
        // The links this process was started with open once the shell listens.
        m_pending = links;
        return true;
    }
    delete m_channel;
    m_channel = nullptr;
    // Launched again, the client comes to the front; the links then open in it.
    const QString raised = LocalChannel::call(QString::fromLatin1(kChannel), QStringLiteral("activate"));
    if (!raised.isEmpty())
        qCWarning(lcApp).noquote() << raised;
    for (const QUrl &link : links) {
        // Sent percent-encoded, since the receiving side parses the text in strict mode.
        const QString error = LocalChannel::call(QString::fromLatin1(kChannel), QStringLiteral("openAppLink"),
                                                 link.toString(QUrl::FullyEncoded));
        if (!error.isEmpty())
            qCWarning(lcApp).noquote() << error;
    }
    qCInfo(lcApp) << "The client is already running: links handed over:" << links.size();
    return false;
}

void DeepLinkService::initDeepLinks()
{
    // A second subscription would handle each link twice.
    if (m_subscription)
        return;
    m_subscription = connect(this, &DeepLinkService::linkReceived, this, [](const QUrl &link) { openAppLink(link); });
    // Emptied before the links are emitted, so subscribing again after cancel() does not replay
    // them. Several start links are emitted in one go, so openAppLink's interval normally lets
    // only the first valid one through.
    const QList<QUrl> pending = std::exchange(m_pending, {});
    for (const QUrl &link : pending)
        emit linkReceived(link);
}

void DeepLinkService::cancel()
{
    disconnect(m_subscription);
    m_subscription = {};
}

QString DeepLinkService::quoted(const QUrl &link)
{
    // Encoding comes before the cut, so the limit counts encoded characters: 250 of them become
    // the first 200 and an ellipsis.
    const QString text = link.toString(QUrl::FullyEncoded);
    return text.size() > kQuotedChars ? text.left(kQuotedChars) + QStringLiteral("…") : text;
}

bool DeepLinkService::openAppLink(const QUrl &link)
{
    const auto ignore = [&link](const char *why) {
        qCWarning(lcApp).noquote() << "A deep link" << why << "was ignored:" << quoted(link);
        return false;
    };
    if (link.scheme() != QLatin1String(kScheme))
        return ignore("of another scheme");
    const QString route = link.fragment(QUrl::FullyDecoded);
    if (route.isEmpty())
        return ignore("without a route");
    const RouteDefinition *definition = Navigator::instance().findRoute(route);
    if (!definition)
        return ignore("naming no route");
    if (definition->needsArgument)
        return ignore("to a route that needs an argument");
    // "/" is the sign-in gate, which runs once at the start: a second one above the screens
    // would wait there for good.
    if (route == QLatin1String("/"))
        return ignore("to the start");
    if (Navigator::instance().routes().contains(QLatin1String("/blankPage")))
        return ignore("while the screen-capture guard's page is up");
    // Shared by all calls and started only by a link that passes every check, so refused links do
    // not prolong the wait. With links at 0, 200 and 400 ms, the first opens, the second is
    // ignored, and the third opens because 400 ms have passed since the first.
    static QElapsedTimer lastOpened;
    if (lastOpened.isValid() && !lastOpened.hasExpired(kLinkIntervalMs))
        return ignore("right after another");
    lastOpened.start();
    qCDebug(lcApp).noquote() << "Deep link" << quoted(link) << "opens" << route;
    return Navigator::instance().toNamed(route);
}
