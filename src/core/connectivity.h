#pragma once

#include "controller.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// One kind of connection the host reports.
enum class ConnectivityResult { wifi, ethernet, mobile, vpn, bluetooth, other, none };
QString connectivityName(ConnectivityResult result);
QString connectivityNames(const QList<ConnectivityResult> &results);

// The host's connectivity: the current connection kinds, and a signal when they change.
// It reads Qt's network information where a backend is available (NetworkManager, or the
// glib backend that tells a default route); where none is, or it answers "unknown", any
// running network interface other than loopback counts as a connection, so a machine
// without NetworkManager is not taken for offline. One instance serves the whole process.
class ConnectivityService : public QObject {
    Q_OBJECT
public:
    static ConnectivityService &instance();

    QCoro::Task<QList<ConnectivityResult>> checkConnectivity();
    QList<ConnectivityResult> current() const;

    // Replaces the host's report (nullopt gives it back): for hosts whose report cannot be
    // trusted, and for tests that take the host offline.
    void setOverride(std::optional<QList<ConnectivityResult>> results);

signals:
    void connectivityChanged(const QList<ConnectivityResult> &results);

private:
    ConnectivityService();
    QList<ConnectivityResult> fromHost() const;
    void hostChanged();

    static constexpr int kPollMs = 3000;
    bool m_backend = false;
    QTimer m_poll;
    std::optional<QList<ConnectivityResult>> m_override;
    QList<ConnectivityResult> m_last;
};

// What every remote data source can ask before it sends.
class NetworkMixin {
public:
    explicit NetworkMixin(ConnectivityService &connectivity = ConnectivityService::instance())
        : m_connectivity(&connectivity)
    {}
    // True unless the host reports the kind none.
    QCoro::Task<bool> isConnected() const;

protected:
    ConnectivityService *m_connectivity;
};

// Watches the connectivity for the whole run and shows an error toast whenever the host
// loses its connection while a route is shown.
class NetworkController : public Controller {
    Q_OBJECT
public:
    // Shows an error to the user: the text, or the translation of the key it names (the
    // application's toasts).
    using ShowError = std::function<void(const QString &)>;

    explicit NetworkController(ConnectivityService &connectivity, ShowError showError, QObject *parent = nullptr);
    void onInit() override;
    void onClose() override;

private:
    QCoro::Task<> initConnectivity();
    void updateConnectionStatus(const QList<ConnectivityResult> &results);
    void connectivityDialog(const QList<ConnectivityResult> &results);

    ConnectivityService *m_connectivity;
    ShowError m_showError;
    QMetaObject::Connection m_connectivitySubscription;
};
