/*
 * Chooses one JSON configuration file and copies its values into a process-wide object shared by
 * C++ and QML. Failures come back as text, which Startup::run prints before ending with code 2. It
 * has to be loaded before anything reads an address or the key.
 */
#include "appconfig.h"

#include "logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

AppConfig &AppConfig::instance()
{
    // Never deleted, so it stays valid while other static objects are destroyed at exit.
    static AppConfig *config = new AppConfig;
    return *config;
}

AppConfig *AppConfig::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could take ownership and delete an object that C++ still uses.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QString AppConfig::shippedPath()
{
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString installed = dir.filePath(QStringLiteral("../share/lumeno-desktop/") + kFileName);
    if (QFile::exists(installed))
        return QDir::cleanPath(installed);
    return dir.filePath(QString::fromLatin1(kFileName));
}

QString AppConfig::loadFromArguments(const QStringList &arguments)
{
    QString path;
    // Starts at 1 to skip the program's name. The last option wins: "--config a --config=b" reads
    // b. A final "--config" without a value is ignored.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--config") && i + 1 < arguments.size())
            path = arguments.at(++i);
        else if (argument.startsWith(QLatin1String("--config=")))
            path = argument.mid(9);
    }
    if (path.isEmpty())
        path = qEnvironmentVariable("LUMENO_CONFIG");
    if (path.isEmpty())
        path = shippedPath();
    return load(path);
}

QString AppConfig::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read the configuration %1: %2").arg(path, file.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        return QStringLiteral("The configuration %1 is not a JSON object: %2").arg(path, error.errorString());
    const QJsonObject object = document.object();
    // A missing key or a value that is not a string reads as empty.
    const auto text = [&object](const char *key) { return object.value(QLatin1String(key)).toString(); };
    m_path = path;
    m_apiBaseUrl = text("apiBaseUrl");
    // Guarantees a trailing slash: a base ending in "/v1" becomes "/v1/".
    if (!m_apiBaseUrl.isEmpty() && !m_apiBaseUrl.endsWith(QLatin1Char('/')))
        m_apiBaseUrl += QLatin1Char('/');
    setApiKey(text("apiKey"));
    m_webOrigin = text("webOrigin");
    m_speedTestUrl = text("speedTestUrl");
    m_badgeIconOrigin = text("badgeIconOrigin");
    m_supportPhone = text("supportPhone");
    m_supportEmail = text("supportEmail");
    if (m_apiBaseUrl.isEmpty())
        return QStringLiteral("The configuration %1 names no apiBaseUrl").arg(path);
    qCDebug(lcApp).noquote() << "Configuration read from" << path << "- API at" << m_apiBaseUrl;
    return {};
}

void AppConfig::setApiKey(const QString &key)
{
    // The logger drops the previous key before it learns the new one, so repeated loads leave no
    // old keys registered.
    if (!m_apiKey.isEmpty())
        logger().removeSecret(m_apiKey);
    m_apiKey = key;
    logger().addSecret(key);
}
