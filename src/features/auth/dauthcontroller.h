/*
 * Exposes the login to QML through properties and invokable methods. login() returns at once, and
 * its progress is seen through loginLoading. The selected country goes into each login request and
 * is also read by the password reset.
 */
#pragma once

#include "core/controller.h"
#include "country.h"

#include <QPointer>

#include <QPointer>
#include <qcoro/qcorotask.h>

class DAuthRemoteDatasource;
class CurrentUserController;
class DHomeController;

// The login state and the selected country.
class DAuthController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(bool loginLoading READ loginLoading NOTIFY loginLoadingChanged)
    Q_PROPERTY(AuthStatus authStatus READ authStatus NOTIFY authStatusChanged)
    Q_PROPERTY(Country selectedCountry READ selectedCountry NOTIFY selectedCountryChanged)
public:
    enum class AuthStatus { login };
    Q_ENUM(AuthStatus)

    DAuthController(DAuthRemoteDatasource *datasource, CurrentUserController *currentUser, DHomeController *home,
                    QObject *parent = nullptr);

    bool loginLoading() const { return m_loginLoading; }
    AuthStatus authStatus() const { return m_authStatus; }
    Country selectedCountry() const { return m_selectedCountry; }

    // Sends the phone exactly as typed with the selected country's dialling code.
    Q_INVOKABLE void login(const QString &phone, const QString &password);
    // Takes its strings by value: the coroutine outlives the call to login(), so references to the
    // caller's strings could dangle after the first suspension.
    QCoro::Task<> loginTask(QString phone, QString password);
    Q_INVOKABLE void updateLoginLoading(bool loading);
    Q_INVOKABLE void updateSelectedCountry(const Country &country);
    Q_INVOKABLE void updateSelectedCountryByIso(const QString &isoCode);

signals:
    void loginLoadingChanged();
    void authStatusChanged();
    void selectedCountryChanged();

private:
    // Plain pointers that this class does not delete; both must outlive the logins that use them.
    DAuthRemoteDatasource *m_datasource;
    CurrentUserController *m_currentUser;
    // Guarded because home may be absent or deleted before a login finishes; its lists are then
    // not loaded.
    QPointer<DHomeController> m_home;
    bool m_loginLoading = false;
    AuthStatus m_authStatus = AuthStatus::login;
    Country m_selectedCountry = defaultCountry();
};
