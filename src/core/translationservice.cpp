/*
 * Loads one language's table of keys and texts at a time and answers Qt's translation requests
 * from it. init() takes the saved language and installs the translator; it has to run before
 * useForThisRun(), because it would replace that choice with the saved language. Later switches go
 * through apply(), which swaps the table and then emits languageChanged. The QML object passes
 * that signal on to its bindings and makes its engine evaluate translated texts again.
 */
#include "translationservice.h"

#include "logger.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {
constexpr auto kLanguageSetting = "language";

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumeno"),
                     QStringLiteral("lumeno-desktop"));
}
} // namespace

const QStringList &TranslationService::supportedLanguages()
{
    static const QStringList languages{QStringLiteral("ar"), QStringLiteral("en")};
    return languages;
}

TranslationService::TranslationService(QObject *parent) : QTranslator(parent) {}

TranslationService *TranslationService::instance()
{
    // The application that exists at the first call becomes the parent and deletes the service
    // with itself.
    static TranslationService *service = new TranslationService(QCoreApplication::instance());
    return service;
}

// Returns an empty table when the resource cannot be opened or is not a JSON object, so texts then
// show as their keys. Values that are not strings, nested objects included, are skipped.
QHash<QString, QString> TranslationService::loadTable(const QString &language)
{
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/assets/translations/%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "No translation table for" << language;
        return table;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qCWarning(lcApp) << "The translation table for" << language << "is not a JSON object:" << error.errorString();
        return table;
    }
    const QJsonObject object = document.object();
    table.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

void TranslationService::init()
{
    QString saved = userSettings().value(kLanguageSetting).toString();
    // Covers a first run, when nothing is saved yet, as well as a stored code that is not in the
    // list.
    if (!supportedLanguages().contains(saved))
        saved = QString::fromLatin1(kStartLanguage);
    m_language = saved;
    m_table = loadTable(m_language);
    // A repeated init() reloads the table without installing the translator twice.
    if (!m_initialised && QCoreApplication::instance())
        QCoreApplication::installTranslator(this);
    m_initialised = true;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->setLayoutDirection(isRightToLeft(m_language) ? Qt::RightToLeft : Qt::LeftToRight);
}

void TranslationService::setLanguage(const QString &code)
{
    apply(code, true);
}

void TranslationService::useForThisRun(const QString &code)
{
    apply(code, false);
}

void TranslationService::apply(const QString &code, bool save)
{
    // Codes are normalised before the check: "EN" becomes "en" and is accepted, while "iw" becomes
    // "he", which is not supported and so gives "ar".
    const QString language = supportedLanguages().contains(canonicalLanguage(code))
        ? canonicalLanguage(code)
        : QString::fromLatin1(kStartLanguage);
    // Saving comes before the early return below. With "ar" saved and "en" set for this run,
    // setLanguage("en") changes nothing on screen but must still store "en".
    if (save)
        userSettings().setValue(kLanguageSetting, language);
    if (language == m_language && m_initialised)
        return;
    m_language = language;
    // The new table must be in place before languageChanged goes out, because listeners fetch
    // their texts during the signal.
    m_table = loadTable(language);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->setLayoutDirection(isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
    emit languageChanged(language);
}

// Scans from index 1, past the program name, and the last occurrence wins. For {"app",
// "--language", "en"} the match at 1 moves on to 2 and takes "en"; for "--language=en" the text
// after the 11-character prefix is taken.
QString TranslationService::languageArgument(const QStringList &arguments, QString *error)
{
    QString value;
    bool given = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--language")) {
            given = true;
            value = i + 1 < arguments.size() ? arguments.at(++i) : QString();
        } else if (argument.startsWith(QLatin1String("--language="))) {
            given = true;
            value = argument.mid(11);
        }
    }
    // A flag with no value leaves an empty string, which is refused here too. The match is exact,
    // so "EN" is an error on the command line although setLanguage() accepts it.
    if (given && !supportedLanguages().contains(value)) {
        if (error)
            *error = QStringLiteral("--language takes one of: %1").arg(supportedLanguages().join(QStringLiteral(", ")));
        return {};
    }
    return value;
}

QString TranslationService::text(const QString &key) const
{
    const auto it = m_table.constFind(key);
    return it == m_table.constEnd() ? key : *it;
}

// The context, disambiguation and plural count are ignored, so the same key gives the same text
// wherever it is used.
QString TranslationService::translate(const char *, const char *sourceText, const char *, int) const
{
    if (!sourceText)
        return {};
    const auto it = m_table.constFind(QString::fromUtf8(sourceText));
    // An empty answer makes Qt show the source text, i.e. the key itself.
    return it == m_table.constEnd() ? QString() : *it;
}

bool TranslationService::isRightToLeft(const QString &language)
{
    static const QStringList rtl{QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"), QStringLiteral("ps"),
                                 QStringLiteral("ur")};
    return rtl.contains(canonicalLanguage(language));
}

// Lowercases before the lookup, so "IW" gives "he"; a code without a replacement comes back in
// lower case.
QString TranslationService::canonicalLanguage(const QString &code)
{
    static const QHash<QString, QString> preferred{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    const QString lower = code.toLower();
    return preferred.value(lower, lower);
}

TranslationsQml::TranslationsQml(QObject *parent) : QObject(parent)
{
    // The signal's language argument is dropped; bindings read the new value from the service
    // through the property getters.
    connect(TranslationService::instance(), &TranslationService::languageChanged, this,
            &TranslationsQml::languageChanged);
}

// The engine is also the context object of the connection, so the lambda is disconnected when the
// engine is destroyed and cannot use a dangling pointer.
TranslationsQml *TranslationsQml::create(QQmlEngine *engine, QJSEngine *)
{
    auto *object = new TranslationsQml;
    // Every binding that calls qsTr() is evaluated again in the new language.
    QObject::connect(TranslationService::instance(), &TranslationService::languageChanged, engine,
                     [engine] { engine->retranslate(); });
    return object;
}
