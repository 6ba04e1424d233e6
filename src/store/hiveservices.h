#pragma once

#include "settingsstore.h"
#include "tokenvault.h"

#include <QObject>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The accessor of the settings store: the access token and the three flags.
// The token is a secret and lives in the credential store (TokenVault); the flags live in
// the settings file. Read and write errors of the file are raised, not caught.
class HiveServices : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kToken = "x-auth-token";
    static constexpr const char *kDarkMode = "is-dark-mode";
    static constexpr const char *kOnBoardingShown = "is-onboarding-shown";
    static constexpr const char *kAllowNotification = "allow-notification-to-app";

    // Opens the store in `directory` and starts reading the token.
    explicit HiveServices(const QString &directory, QObject *parent = nullptr);
    HiveServices(std::shared_ptr<SettingsStore> store, std::shared_ptr<TokenVault> vault, QObject *parent = nullptr);

    std::shared_ptr<SettingsStore> store() const { return m_store; }
    TokenVault &vault() const { return *m_vault; }

    std::optional<QString> getToken() const;
    // Whether a token is stored, once the credential store has answered (at start-up it may
    // not have yet). The accessor is permanent: it outlives whoever awaits this.
    QCoro::Task<bool> hasToken() const;
    void setToken(const std::optional<QString> &token);
    QString getLanguage() const;
    std::optional<bool> getThemeMode() const;
    bool getIsOnBoardingShown() const;
    void setIsOnBoardingShown();
    bool getAllowNotificationToApp() const;
    void setAllowNotificationToApp(bool allow);
    // Clears the store but keeps the on-boarding flag (when true) and the notification flag.
    void clearPreferences();

private:
    std::optional<bool> readBool(const char *key) const;

    std::shared_ptr<SettingsStore> m_store;
    std::shared_ptr<TokenVault> m_vault;
};

// Sits beside HiveServices over the same store; it has no operations of its own.
class CardsManager : public QObject {
    Q_OBJECT
public:
    explicit CardsManager(std::shared_ptr<SettingsStore> store, QObject *parent = nullptr)
        : QObject(parent), m_store(std::move(store))
    {}
    std::shared_ptr<SettingsStore> store() const { return m_store; }

private:
    std::shared_ptr<SettingsStore> m_store;
};
