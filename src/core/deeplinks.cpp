#include "deeplinks.h"

#include "logger.h"
#include "navigator.h"

#include <QJsonArray>

DeepLinkService &DeepLinkService::instance()
{
    static DeepLinkService *service = new DeepLinkService;
    return *service;
}

QList<QUrl> DeepLinkService::linksIn(const QStringList &arguments)
{
    QList<QUrl> links;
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
    for (const QUrl &link : links) {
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
    if (m_subscription)
        return;
    m_subscription = connect(this, &DeepLinkService::linkReceived, this, [](const QUrl &link) { openAppLink(link); });
    const QList<QUrl> pending = std::exchange(m_pending, {});
    for (const QUrl &link : pending)
        emit linkReceived(link);
}

void DeepLinkService::cancel()
{
    disconnect(m_subscription);
    m_subscription = {};
}

bool DeepLinkService::openAppLink(const QUrl &link)
{
    const QString route = link.fragment(QUrl::FullyDecoded);
    qCDebug(lcApp).noquote() << "Deep link" << link.toString() << "opens" << route;
    if (route.isEmpty()) {
        qCWarning(lcApp).noquote() << "A deep link without a route was ignored:" << link.toString();
        return false;
    }
    return Navigator::instance().toNamed(route);
}
