#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QTranslator>

// The translation tables of the interface, one per language, read from
// assets/translations/<code>.json. Installed as the application's translator, so every
// qsTr() in QML and tr() in C++ goes through it; a key that the current table lacks shows
// as the key itself (it is never looked up in the other table). The chosen language is
// remembered across runs in the user's configuration, outside the settings store, so a
// logout that clears the store keeps it.
class TranslationService : public QTranslator {
    Q_OBJECT
public:
    static const QStringList &supportedLanguages(); // "ar", "en", in this order
    static constexpr const char *kStartLanguage = "ar";

    static TranslationService *instance();

    // Loads the saved language (or "ar") and its table, and installs the translator.
    void init();
    bool isInitialised() const { return m_initialised; }

    QString language() const { return m_language; }
    // Switches the language, saves it, and tells every view to draw its texts again.
    // An unsupported code falls back to "ar".
    void setLanguage(const QString &code);
    // The same for this run only: the saved language stays as it was (--language).
    void useForThisRun(const QString &code);
    // The value of --language CODE (or --language=CODE) among the arguments: empty when
    // absent; an error text when it names no supported language.
    static QString languageArgument(const QStringList &arguments, QString *error);

    // The text of a key in the current language, or the key itself.
    QString text(const QString &key) const;
    bool hasKey(const QString &key) const { return m_table.contains(key); }

    static bool isRightToLeft(const QString &language);
    // Deprecated ISO 639 codes replaced by their preferred forms ("iw" becomes "he").
    static QString canonicalLanguage(const QString &code);
    static QHash<QString, QString> loadTable(const QString &language);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

signals:
    void languageChanged(const QString &language);

private:
    explicit TranslationService(QObject *parent = nullptr);
    void apply(const QString &code, bool save);
    QString m_language;
    QHash<QString, QString> m_table;
    bool m_initialised = false;
};

// QML face of the translation service: the current language, its direction and the switch.
class TranslationsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Translations)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)
    // What the language switches offer: the language not in use, and its name in its own words.
    Q_PROPERTY(QString otherLanguage READ otherLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString otherLanguageName READ otherLanguageName NOTIFY languageChanged)
public:
    static TranslationsQml *create(QQmlEngine *engine, QJSEngine *);
    QString language() const { return TranslationService::instance()->language(); }
    void setLanguage(const QString &code) { TranslationService::instance()->setLanguage(code); }
    bool rightToLeft() const { return TranslationService::isRightToLeft(language()); }
    QStringList supportedLanguages() const { return TranslationService::supportedLanguages(); }
    Q_INVOKABLE QString text(const QString &key) const { return TranslationService::instance()->text(key); }
    QString otherLanguage() const
    {
        return language() == QLatin1String("ar") ? QStringLiteral("en") : QStringLiteral("ar");
    }
    QString otherLanguageName() const
    {
        return otherLanguage() == QLatin1String("en") ? QStringLiteral("English") : QStringLiteral("العربية");
    }
    // Switches to the other language, saving the choice.
    Q_INVOKABLE void switchLanguage() { setLanguage(otherLanguage()); }

signals:
    void languageChanged();

private:
    explicit TranslationsQml(QObject *parent = nullptr);
};
