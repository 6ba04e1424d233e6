/*
 * Tells what kind of connection the host has and reports an error when there is none. Qt's network
 * information backend answers first; without one, or when it answers Unknown, the running
 * interfaces do. Backend signals and a timer both lead to hostChanged, which compares a fresh
 * reading with m_last and emits connectivityChanged only when the two differ. An override replaces
 * the host's reading and silences hostChanged. NetworkController asks once at init and then
 * follows the signal; both ways end in connectivityDialog.
 */
#include "connectivity.h"

#include "logger.h"
#include "navigator.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>

QString connectivityName(ConnectivityResult result)
{
    // There is no default case, so a compiler can warn when a new kind has no name here.
    switch (result) {
    case ConnectivityResult::wifi: return QStringLiteral("wifi");
    case ConnectivityResult::ethernet: return QStringLiteral("ethernet");
    case ConnectivityResult::mobile: return QStringLiteral("mobile");
    case ConnectivityResult::vpn: return QStringLiteral("vpn");
    case ConnectivityResult::bluetooth: return QStringLiteral("bluetooth");
    case ConnectivityResult::other: return QStringLiteral("other");
    case ConnectivityResult::none: return QStringLiteral("none");
    }
    return {};
}

// For the log only: {wifi} gives "[ConnectivityResult.wifi]", an empty list "[]".
QString connectivityNames(const QList<ConnectivityResult> &results)
{
    QStringList names;
    for (ConnectivityResult result : results)
        names << QStringLiteral("ConnectivityResult.") + connectivityName(result);
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

ConnectivityService &ConnectivityService::instance()
{
    // Never deleted, so its timer and connections are not torn down during static destruction. The
    // first call creates the timer in the calling thread, whose event loop then drives the
    // polling.
    static ConnectivityService *service = new ConnectivityService;
    return *service;
}

ConnectivityService::ConnectivityService()
{
    // The second loader is tried only when the default one fails; it accepts a backend that can
    // tell reachability.
    m_backend = QNetworkInformation::loadDefaultBackend()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (m_backend) {
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivityService::hostChanged);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivityService::hostChanged);
        qCDebug(lcNet) << "Connectivity from the" << info->backendName() << "backend";
    } else {
        qCDebug(lcNet) << "No connectivity backend: the network interfaces are read instead";
    }
    // Seeds the comparison, so the state found at start is not announced as a change; a listener
    // has to ask for it.
    m_last = fromHost();
    // The interfaces tell no changes of their own: while they are what answers, they are
    // read again every few seconds, so losing the network still shows.
    m_poll.setInterval(kPollMs);
    // (With a backend that knows, the reading is the backend's and nothing changes.)
    connect(&m_poll, &QTimer::timeout, this, &ConnectivityService::hostChanged);
    m_poll.start();
}

QList<ConnectivityResult> ConnectivityService::fromHost() const
{
    if (m_backend) {
        auto *info = QNetworkInformation::instance();
        // Disconnected is the only backend answer read as offline. Site and Local count as
        // connected, even though the internet may be out of reach.
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected: return {ConnectivityResult::none};
        case QNetworkInformation::Reachability::Online:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Local:
            switch (info->transportMedium()) {
            case QNetworkInformation::TransportMedium::Ethernet: return {ConnectivityResult::ethernet};
            case QNetworkInformation::TransportMedium::WiFi: return {ConnectivityResult::wifi};
            case QNetworkInformation::TransportMedium::Cellular: return {ConnectivityResult::mobile};
            case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectivityResult::bluetooth};
            default: return {ConnectivityResult::other};
            }
        // Leaves the switch and goes on to the interfaces, as without a backend.
        case QNetworkInformation::Reachability::Unknown: break;
        }
    }
    // The first running interface decides, so the list holds one kind even when several are up.
    // Whatever is not Wi-Fi is reported as ethernet, a tunnel or bridge included.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return {interface.type() == QNetworkInterface::Wifi ? ConnectivityResult::wifi
                                                                : ConnectivityResult::ethernet};
    }
    return {ConnectivityResult::none};
}

QList<ConnectivityResult> ConnectivityService::current() const
{
    return m_override ? *m_override : fromHost();
}

QCoro::Task<QList<ConnectivityResult>> ConnectivityService::checkConnectivity()
{
    co_return current();
}

void ConnectivityService::hostChanged()
{
    // While an override stands, neither the poll nor the backend may change m_last, which then
    // holds the overridden state last announced.
    if (m_override)
        return;
    const auto results = fromHost();
    if (results == m_last)
        return;
    m_last = results;
    emit connectivityChanged(results);
}

// Setting and clearing share one path, because current() already reflects the new m_override. With
// the host on wifi, setting {none} emits {none}; clearing it reads the host again, finds wifi
// against the remembered none, and emits {wifi}.
void ConnectivityService::setOverride(std::optional<QList<ConnectivityResult>> results)
{
    m_override = std::move(results);
    const auto now = current();
    if (now == m_last)
        return;
    m_last = now;
    emit connectivityChanged(now);
}

QCoro::Task<bool> NetworkMixin::isConnected() const
{
    const QList<ConnectivityResult> results = co_await m_connectivity->checkConnectivity();
    co_return !results.contains(ConnectivityResult::none);
}

NetworkController::NetworkController(ConnectivityService &connectivity, ShowError showError, QObject *parent)
    : Controller(parent), m_connectivity(&connectivity), m_showError(std::move(showError))
{}

void NetworkController::onInit()
{
    // The signal tells only changes, so a client started offline learns of it through this first
    // check.
    initConnectivity();
    m_connectivitySubscription = connect(m_connectivity, &ConnectivityService::connectivityChanged, this,
                                         &NetworkController::updateConnectionStatus);
}

void NetworkController::onClose()
{
    disconnect(m_connectivitySubscription);
}

QCoro::Task<> NetworkController::initConnectivity()
{
    // The task is not kept by onInit, so the controller's lifetime is not tied to it; the pointer
    // tells after the await whether the controller still exists.
    QPointer<NetworkController> self(this);
    QList<ConnectivityResult> results;
    try {
        results = co_await m_connectivity->checkConnectivity();
    } catch (const std::exception &error) {
        // A failed check is only logged: it does not count as being offline, and no error is
        // shown.
        qCDebug(lcNet).noquote() << "Couldn't check connectivity status: " << error.what();
        co_return;
    }
    if (self)
        self->updateConnectionStatus(results);
}

void NetworkController::updateConnectionStatus(const QList<ConnectivityResult> &results)
{
    qCDebug(lcNet).noquote() << "Connectivity Status: " + connectivityNames(results);
    connectivityDialog(results);
}

void NetworkController::connectivityDialog(const QList<ConnectivityResult> &results)
{
    QStringList names;
    for (ConnectivityResult result : results)
        names << connectivityName(result);
    qCDebug(lcNet).noquote() << QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    if (!results.contains(ConnectivityResult::none))
        return;
    qCDebug(lcNet).noquote() << "No internet connection";
    // During start-up no route is shown yet, and no toast either; over a pushed screen
    // (the country list, the reset screen), which has no route name, it shows.
    if (Navigator::instance().isShowingAScreen() && m_showError)
        m_showError(QStringLiteral("noInternet"));
}
