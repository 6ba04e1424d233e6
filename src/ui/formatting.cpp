#include "formatting.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace Formatting {

QString timeStampToDate(qint64 seconds, const QString &language)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).date();
    const QLocale locale = language.isEmpty() ? QLocale::system() : QLocale(language);
    const QString month = locale.monthName(date.month(), QLocale::ShortFormat);
    // The integer overloads of arg() write Western digits, so for "ar" only the month name is
    // localised.
    if (language == QLatin1String("ar") || language == QLatin1String("en"))
        return QStringLiteral("%1 %2 %3").arg(date.day()).arg(month).arg(date.year());
    // Any other locale writes its numbers its own way.
    return QStringLiteral("%1 %2 %3").arg(locale.toString(date.day()), month, locale.toString(date.year()));
}

QString timeStampToDateHour(qint64 milliseconds, const QString &language)
{
    // The host's own time: a notice of 18:55 reads 06:55 PM where the student is.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    const QTime time = moment.time();
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const bool morning = time.hour() < 12;
    const QDate day = moment.date();
    const QLocale locale = language.isEmpty() ? QLocale::system() : QLocale(language);
    const QString month = locale.monthName(day.month(), QLocale::ShortFormat);
    if (language == QLatin1String("ar") || language == QLatin1String("en")) {
        const QString marker = language == QLatin1String("ar")
            ? (morning ? QStringLiteral("ص") : QStringLiteral("م"))
            : (morning ? QStringLiteral("AM") : QStringLiteral("PM"));
        return QStringLiteral("%1 %2 %3  %4:%5 %6")
            .arg(day.day())
            .arg(month)
            .arg(day.year())
            .arg(hour, 2, 10, QLatin1Char('0'))
            .arg(time.minute(), 2, 10, QLatin1Char('0'))
            .arg(marker);
    }
    return QStringLiteral("%1 %2 %3  %4:%5 %6")
        .arg(locale.toString(day.day()), month, locale.toString(day.year()),
             locale.toString(hour).rightJustified(2, locale.zeroDigit().at(0)),
             locale.toString(time.minute()).rightJustified(2, locale.zeroDigit().at(0)),
             morning ? locale.amText() : locale.pmText());
}

std::optional<QColor> colorFromRgbString(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QColor> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString rest = text;
    // The match is exact and case-sensitive: "RGB(1,2,3)" or "rgba(1,2,3,1)" keeps its prefix, so
    // its first part fails as an integer.
    rest.remove(QStringLiteral("rgb("));
    rest.remove(QLatin1Char(')'));
    const QStringList parts = rest.split(QLatin1Char(','));
    if (parts.size() < 3)
        return fail(QStringLiteral("Invalid RGB string: %1 (three components expected)").arg(text));

    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    int components[3];
    for (int i = 0; i < 3; ++i) {
        const QString part = parts.at(i).trimmed();
        bool ok = integer.match(part).hasMatch();
        // toLongLong() sets ok again, so digits that match the pattern but overflow 64 bits are
        // refused as well.
        const qint64 value = ok ? part.toLongLong(&ok, 10) : 0;
        if (!ok)
            return fail(QStringLiteral("Invalid RGB string: %1 (\"%2\" is not an integer)").arg(text, part));
        // Only the lowest 8 bits count: 256 is 0, 300 is 44, -1 is 255.
        components[i] = int(quint64(value) & 0xFF);
    }
    return QColor(components[0], components[1], components[2]);
}

} // namespace Formatting

ColorUtils::ColorUtils(QQmlEngine *engine) : m_engine(engine) {}

ColorUtils *ColorUtils::create(QQmlEngine *engine, QJSEngine *)
{
    return new ColorUtils(engine);
}

QColor ColorUtils::themePrimary() const
{
    // The theme lives in QML; the shell always draws the light theme.
    const int type = qmlTypeId("Lumeno", 1, 0, "AppThemes");
    // qmlTypeId() answers a negative number for a type it cannot find. Then, or without an engine,
    // the fixed colour at the end is used.
    QObject *themes = type >= 0 && m_engine ? m_engine->singletonInstance<QObject *>(type) : nullptr;
    if (themes) {
        // The scheme may arrive as a JavaScript object or as something that converts to a map; the
        // first form is tried first, and falls through unless its primary is a string.
        QVariant scheme = themes->property("colorScheme");
        if (scheme.canConvert<QJSValue>()) {
            const QJSValue primary = scheme.value<QJSValue>().property(QStringLiteral("primary"));
            if (primary.isString())
                return QColor(primary.toString());
        }
        const QVariant primary = scheme.toMap().value(QStringLiteral("primary"));
        if (primary.isValid())
            return primary.value<QColor>().isValid() ? primary.value<QColor>() : QColor(primary.toString());
    }
    return QColor(0x76, 0x2D, 0x51);
}

QColor ColorUtils::getColorFromRGBString(const QJSValue &text) const
{
    // An absent value counts as the empty text.
    const QString string = text.isUndefined() || text.isNull() ? QString() : text.toString();
    if (string.isEmpty())
        return themePrimary();
    QString error;
    const auto color = Formatting::colorFromRgbString(string, &error);
    if (!color) {
        // throwError() does not unwind C++ code, so the method still has to return; the value is
        // an invalid colour.
        if (m_engine)
            m_engine->throwError(error);
        return {};
    }
    return *color;
}

QString DateFormat::timeStampToDate(double seconds, const QString &language) const
{
    // Floor, not a plain cast, keeps moments before 1970 in order: -0.5 becomes -1, not 0. NaN and
    // the infinities have no integer value and count as 0.
    const qint64 whole = std::isfinite(seconds) ? qint64(std::floor(seconds)) : 0;
    return Formatting::timeStampToDate(whole, language);
}

QString DateFormat::timeStampToDateHour(double milliseconds, const QString &language) const
{
    const qint64 whole = std::isfinite(milliseconds) ? qint64(std::floor(milliseconds)) : 0;
    return Formatting::timeStampToDateHour(whole, language);
}
