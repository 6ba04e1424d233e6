/*
 * Chooses, for a URL, between going straight and going through a proxy. The environment's
 * variables are asked first, and once one of them names a proxy their verdict stands, even when it
 * is to go straight; otherwise the desktop's settings are read through Qt and remembered for a
 * minute. The one choice is then handed out in two forms: as a Qt proxy through the factory, and
 * as an encoded address for the streams. The remembered answers are shared between threads under a
 * mutex.
 */
#include "systemproxy.h"

#include "core/logger.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

#include <cstdlib>

namespace {

QByteArray environment(const char *name)
{
    return qgetenv(name);
}

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

// The environment's variable in lower case, else in upper case.
QByteArray eitherCase(const std::function<QByteArray(const char *)> &variable, const char *lower)
{
    // A variable holding only spaces counts as unset, so the upper-case name is still tried.
    const QByteArray value = variable(lower).trimmed();
    if (!value.isEmpty())
        return value;
    return variable(QByteArray(lower).toUpper().constData()).trimmed();
}

// Kinds other than HTTP and SOCKS5 come back as the default choice, which means going straight.
ProxyChoice fromQt(const QNetworkProxy &proxy)
{
    QString scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy: scheme = QStringLiteral("http"); break;
    case QNetworkProxy::Socks5Proxy: scheme = QStringLiteral("socks5h"); break;
    default: return {};
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    if (!proxy.user().isEmpty()) {
        url.setUserName(proxy.user());
        url.setPassword(proxy.password());
    }
    return {url};
}

QNetworkProxy toQt(const ProxyChoice &choice)
{
    if (choice.isDirect())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QString scheme = choice.proxy.scheme();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme.startsWith(QLatin1String("socks5")))
        type = QNetworkProxy::Socks5Proxy;
    else if (scheme != QLatin1String("http")) {
        // Qt reaches neither a proxy over TLS nor a SOCKS4 one.
        qCWarning(lcNet).noquote() << "The proxy" << choice.displayName() << "is of a kind Qt cannot use:" << scheme;
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    // A proxy URL without a port gets 1080, the same fallback as in displayName() and address().
    // The credentials are decoded because Qt wants them plain: "p%40ss" in the URL is the password
    // "p@ss".
    return QNetworkProxy(type, choice.proxy.host(), quint16(choice.proxy.port(1080)),
                         choice.proxy.userName(QUrl::FullyDecoded), choice.proxy.password(QUrl::FullyDecoded));
}

// What the desktop's settings said, per scheme, host and port, for a minute.
struct Remembered {
    ProxyChoice choice;
    QDeadlineTimer until;
};
// Guards g_desktop: Qt asks a proxy factory on whichever thread makes the request.
QMutex g_mutex;
QHash<QString, Remembered> g_desktop;

ProxyChoice fromDesktop(const QUrl &url)
{
    const QString key = url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':')
        + QString::number(url.port(defaultPort(url.scheme())));
    {
        // The lock ends with this block, so a slow system query does not hold up other threads.
        // Two threads may then ask for the same key at once; the later answer replaces the
        // earlier.
        QMutexLocker lock(&g_mutex);
        const auto found = g_desktop.constFind(key);
        if (found != g_desktop.constEnd() && !found->until.hasExpired())
            return found->choice;
    }
    ProxyChoice choice;
    // The proxies come in order of preference. "No proxy" ends the search, while a kind that
    // fromQt() cannot express is passed over for the next one.
    for (const QNetworkProxy &proxy : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url))) {
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
        choice = fromQt(proxy);
        if (!choice.isDirect())
            break;
    }
    QMutexLocker lock(&g_mutex);
    g_desktop.insert(key, {choice, QDeadlineTimer(60000)});
    return choice;
}

// Answers Qt's queries through SystemProxy::forUrl(). That asks the system's settings and not the
// application's factory, so the factory never ends up calling itself.
class DesktopProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (query.queryType() != QNetworkProxyQuery::UrlRequest || !query.url().isValid())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {toQt(SystemProxy::forUrl(query.url()))};
    }
};

// Expects the host in lower case, as bypasses() passes it; only the entry is lowered here.
bool matchesEntry(QString entry, const QString &host, int port)
{
    entry = entry.trimmed().toLower();
    if (entry.isEmpty())
        return false;
    if (entry == QLatin1String("*"))
        return true;
    // An optional port: "host:port", "[v6]:port"; a bare IPv6 address has colons of its own.
    int entryPort = -1;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // "[::1]:8080" gives port 8080 and the entry "::1".
        if (entry.mid(close + 1).startsWith(QLatin1Char(':')))
            entryPort = entry.mid(close + 2).toInt();
        entry = entry.mid(1, close - 1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        entryPort = entry.mid(colon + 1).toInt();
        entry = entry.left(colon);
    }
    // An entry without a port, or whose port does not read as a number (toInt() gives 0), holds
    // for every port.
    if (entryPort > 0 && entryPort != port)
        return false;
    const QHostAddress address(host);
    if (!address.isNull()) {
        if (entry.contains(QLatin1Char('/'))) {
            const auto subnet = QHostAddress::parseSubnet(entry);
            return subnet.second >= 0 && address.isInSubnet(subnet);
        }
        const QHostAddress named(entry);
        return !named.isNull() && named.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
    }
    if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    return host == entry || host.endsWith(QLatin1Char('.') + entry);
}

} // namespace

// Leaves out the user name and password, as the result is written to the log; address() keeps
// them.
QString ProxyChoice::displayName() const
{
    if (isDirect())
        return {};
    const QString host =
        proxy.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + proxy.host() + QLatin1Char(']') : proxy.host();
    return host + QLatin1Char(':') + QString::number(proxy.port(1080));
}

QByteArray ProxyChoice::address() const
{
    if (isDirect())
        return {};
    QUrl url = proxy;
    if (url.port() < 0)
        url.setPort(1080);
    return url.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QUrl SystemProxy::parseProxy(const QString &text)
{
    QString value = text.trimmed();
    if (value.isEmpty())
        return {};
    // Without a scheme, "proxy.lan:3128" would be read as a URL whose scheme is "proxy.lan".
    if (!value.contains(QLatin1String("://")))
        value.prepend(QLatin1String("http://"));
    QUrl url(value, QUrl::StrictMode);
    static const QStringList schemes{QStringLiteral("http"),    QStringLiteral("https"),  QStringLiteral("socks4"),
                                     QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    if (!url.isValid() || url.host().isEmpty() || !schemes.contains(url.scheme().toLower()))
        return {};
    url.setScheme(url.scheme().toLower());
    url.setPath({});
    return url;
}

bool SystemProxy::bypasses(const QString &noProxy, const QUrl &url)
{
    const QString host = url.host().toLower();
    const int port = url.port(defaultPort(url.scheme()));
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString &entry : noProxy.split(separators, Qt::SkipEmptyParts)) {
        if (matchesEntry(entry, host, port))
            return true;
    }
    return false;
}

// No value means the environment names no proxy and the desktop is to be asked; a default choice
// means going straight. With only https_proxy set, an http URL therefore goes straight without a
// look at the desktop's settings. A no_proxy on its own does not count as a setting.
std::optional<ProxyChoice> SystemProxy::fromEnvironment(const QUrl &url,
                                                        const std::function<QByteArray(const char *)> &variable)
{
    const QByteArray http = eitherCase(variable, "http_proxy");
    const QByteArray https = eitherCase(variable, "https_proxy");
    const QByteArray all = eitherCase(variable, "all_proxy");
    if (http.isEmpty() && https.isEmpty() && all.isEmpty())
        return std::nullopt;
    const QByteArray named = url.scheme() == QLatin1String("https") ? https : http;
    const QByteArray chosen = named.isEmpty() ? all : named;
    if (chosen.isEmpty() || bypasses(QString::fromUtf8(eitherCase(variable, "no_proxy")), url))
        return ProxyChoice{};
    const QUrl proxy = parseProxy(QString::fromUtf8(chosen));
    // The warning leaves out the text itself, which may hold a password.
    if (proxy.isEmpty())
        qCWarning(lcNet) << "The environment names a proxy that does not read as one: it is not used";
    return ProxyChoice{proxy};
}

ProxyChoice SystemProxy::forUrl(const QUrl &url)
{
    if (std::optional<ProxyChoice> choice = fromEnvironment(url, environment))
        return *choice;
    return fromDesktop(url);
}

// Only a plain http proxy is passed on to the streams; with any other kind they go straight, after
// a warning.
QByteArray SystemProxy::forStreams(const QUrl &url)
{
    const ProxyChoice choice = forUrl(url);
    if (choice.isDirect())
        return QByteArrayLiteral("");
    if (choice.proxy.scheme() != QLatin1String("http")) {
        qCWarning(lcNet).noquote() << "The lesson streams cannot go through the proxy" << choice.displayName()
                                   << "(" + choice.proxy.scheme() + "): they go straight";
        return QByteArrayLiteral("");
    }
    return choice.address();
}

void SystemProxy::install()
{
    // Qt takes ownership of the factory and deletes the one set before.
    QNetworkProxyFactory::setApplicationProxyFactory(new DesktopProxyFactory);
}

void SystemProxy::apply(QNetworkAccessManager *manager)
{
    // The manager owns its factory, so each call needs a new one.
    manager->setProxyFactory(new DesktopProxyFactory);
}
