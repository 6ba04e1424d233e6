/*
 * Connects the process to three desktop facilities: the proxy, the screen-saver service and the
 * documents directory. HTTP clients come from one function, used directly by C++ code and through
 * a factory by QML engines, so both get the same proxy and redirect rules. The display request is
 * state shared by the whole process: enable() records what disable() needs to withdraw it.
 */
#include "platformservices.h"

#include "logger.h"
#include "net/systemproxy.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QQmlNetworkAccessManagerFactory>
#include <QStandardPaths>

namespace {
bool g_httpInstalled = false;
uint g_inhibitCookie = 0;
bool g_inhibited = false;
QString g_inhibitService;
QString g_inhibitPath;
} // namespace

void MyHttpOverrides::install()
{
    g_httpInstalled = true;
    // Qt's network access takes the desktop's proxy, as the REST client and the streams do.
    SystemProxy::install();
}

bool MyHttpOverrides::installed()
{
    return g_httpInstalled;
}

// The parent deletes the client; without a parent that falls to the caller.
QNetworkAccessManager *MyHttpOverrides::createHttpClient(QObject *parent)
{
    auto *client = new QNetworkAccessManager(parent);
    SystemProxy::apply(client);
    // Redirects within the same security level only; certificate checks stay as Qt makes them.
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return client;
}

namespace {
class HttpClientFactory : public QQmlNetworkAccessManagerFactory {
public:
    // QML may call this from several threads, so it must stay reentrant and use no shared member.
    QNetworkAccessManager *create(QObject *parent) override { return MyHttpOverrides::createHttpClient(parent); }
};
} // namespace

// An engine does not own its factory, so the factory has to outlive it; the function's static
// object does.
void MyHttpOverrides::useFor(QQmlEngine &engine)
{
    // The factory keeps no state; one serves every engine. An engine given a factory of its
    // own (the image cache's) keeps that one.
    static HttpClientFactory factory;
    if (!engine.networkAccessManagerFactory())
        engine.setNetworkAccessManagerFactory(&factory);
}

bool KeepAwake::enable()
{
    // A second request would bring a second cookie and overwrite the first, which could then no
    // longer be withdrawn.
    if (g_inhibited)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcApp) << "No session bus: the display cannot be kept awake";
        return false;
    }
    const QStringList services{QStringLiteral("org.freedesktop.ScreenSaver")};
    // The object path differs between desktops; the first path that answers validly is used.
    const QStringList paths{QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};
    if (!bus.interface() || !bus.interface()->isServiceRegistered(services.first())) {
        qCDebug(lcApp) << "No screen-saver service on the session bus: the display cannot be kept awake";
        return false;
    }
    for (const QString &path : paths) {
        QDBusInterface saver(services.first(), path, QStringLiteral("org.freedesktop.ScreenSaver"), bus);
        // In milliseconds. The Inhibit call blocks, so a silent service holds the caller for up to
        // two seconds on each path.
        saver.setTimeout(2000);
        const QDBusReply<uint> reply =
            saver.call(QStringLiteral("Inhibit"), QStringLiteral("Lumeno"), QStringLiteral("Watching a lesson"));
        if (reply.isValid()) {
            g_inhibitCookie = reply.value();
            // A flag of its own marks the request as held, so no cookie value has to mean "none".
            g_inhibited = true;
            g_inhibitService = services.first();
            g_inhibitPath = path;
            qCDebug(lcApp) << "The display is kept awake";
            return true;
        }
    }
    qCDebug(lcApp) << "The screen-saver service refused to keep the display awake";
    return false;
}

void KeepAwake::disable()
{
    if (!g_inhibited)
        return;
    QDBusInterface saver(g_inhibitService, g_inhibitPath, QStringLiteral("org.freedesktop.ScreenSaver"),
                         QDBusConnection::sessionBus());
    // The cookie is valid only with the service that issued it, hence the remembered name and
    // path. The answer is not awaited, and the flag is cleared whatever it would be.
    saver.call(QDBus::NoBlock, QStringLiteral("UnInhibit"), g_inhibitCookie);
    g_inhibited = false;
}

bool KeepAwake::active()
{
    return g_inhibited;
}

// Falls back to Documents under the home directory when Qt names no location. The directory is not
// created here.
QString documentsDirectory()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        path = QDir::home().filePath(QStringLiteral("Documents"));
    return path;
}
