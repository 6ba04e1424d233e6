#pragma once

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

// Formatting helpers shared by the screens: dates of records and colours sent as rgb texts.
namespace Formatting {

// A count of seconds since 1970-01-01 UTC as "d MMM y" (14 Nov 2023), taken in UTC whatever
// the host's time zone, with the month names of the language ("ar", "en"; the system's
// locale when the language is empty). Arabic dates keep Western digits, like the phone
// numbers and codes elsewhere in the interface.
QString timeStampToDate(qint64 seconds, const QString &language);

// Milliseconds since 1970-01-01 UTC as "d MMM y  hh:mm" in UTC: the date as above, two
// blanks, the hour on the 12-hour clock (01 to 12) and the minutes, without AM or PM.
QString timeStampToDateHour(qint64 milliseconds, const QString &language);

// Reads "rgb(118, 45, 81)" or "118,45,81": every "rgb(" and ")" removed, the rest split at
// commas, the first three parts read as decimal integers (blanks around them ignored) of
// which only the lowest 8 bits count; later parts are ignored. Fewer than three parts, or
// a part that is no integer, is an error (its text in `error`). The empty text is no error
// here: callers decide what it stands for.
std::optional<QColor> colorFromRgbString(const QString &text, QString *error = nullptr);

} // namespace Formatting

// QML face of the colour helper. The empty text gives the theme's primary colour; an
// unreadable text throws a JavaScript error.
class ColorUtils : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ColorUtils *create(QQmlEngine *engine, QJSEngine *);
    Q_INVOKABLE QColor getColorFromRGBString(const QJSValue &text) const;

private:
    explicit ColorUtils(QQmlEngine *engine);
    QColor themePrimary() const;
    QQmlEngine *m_engine;
};

// QML face of the date helper; the `DateUtils` singleton passes the interface language.
class DateFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DateFormat *create(QQmlEngine *, QJSEngine *) { return new DateFormat; }
    Q_INVOKABLE QString timeStampToDate(double seconds, const QString &language) const;
    Q_INVOKABLE QString timeStampToDateHour(double milliseconds, const QString &language) const;

private:
    DateFormat() = default;
};
