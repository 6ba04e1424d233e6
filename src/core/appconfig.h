#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The settings fixed by the shipped configuration file (the platform's addresses, the
// API key, the support contacts). The client reads the file named by --config (or by the
// LUMENO_CONFIG variable); without either, the file installed beside the client.
class AppConfig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString webOrigin READ webOrigin CONSTANT)
    Q_PROPERTY(QString badgeIconOrigin READ badgeIconOrigin CONSTANT)
    Q_PROPERTY(QString supportPhone READ supportPhone CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
public:
    static constexpr const char *kFileName = "lumeno.json";

    static AppConfig &instance();
    static AppConfig *create(QQmlEngine *, QJSEngine *);

    // Reads a configuration file; returns an error text, empty when it was read.
    QString load(const QString &path);
    // Finds the configuration named by the arguments or the environment, else the shipped one.
    QString loadFromArguments(const QStringList &arguments);
    static QString shippedPath();

    QString path() const { return m_path; }
    QString apiBaseUrl() const { return m_apiBaseUrl; }
    QString apiKey() const { return m_apiKey; }
    QString webOrigin() const { return m_webOrigin; }
    QString speedTestUrl() const { return m_speedTestUrl; }
    QString badgeIconOrigin() const { return m_badgeIconOrigin; }
    QString supportPhone() const { return m_supportPhone; }
    QString supportEmail() const { return m_supportEmail; }

    // For tests that point the client at their own server.
    void setApiBaseUrl(const QString &url) { m_apiBaseUrl = url; }
    void setApiKey(const QString &key);
    void setBadgeIconOrigin(const QString &origin) { m_badgeIconOrigin = origin; }

private:
    AppConfig() = default;
    QString m_path;
    QString m_apiBaseUrl;
    QString m_apiKey;
    QString m_webOrigin;
    QString m_speedTestUrl;
    QString m_badgeIconOrigin;
    QString m_supportPhone;
    QString m_supportEmail;
};
