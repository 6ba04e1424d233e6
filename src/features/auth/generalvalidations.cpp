/*
 * Checks form texts and returns either nothing or an error text. The functions in the namespace
 * hold the rules; the class methods pass the text to them and convert the optional for QML. No
 * result is kept between calls, so the checks can run in any order.
 */
#include "generalvalidations.h"

#include "core/translationservice.h"

#include <QRegularExpression>

namespace {
QString tr(const char *key)
{
    return TranslationService::instance()->text(QString::fromLatin1(key));
}

QVariant forQml(const std::optional<QString> &error)
{
    // An error with an empty text still becomes a valid QVariant holding a string, so QML can tell
    // it from undefined.
    return error ? QVariant(*error) : QVariant();
}
} // namespace

namespace general_validations {

std::optional<QString> isNotEmpty(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return tr("cantBeEmpty");
    return std::nullopt;
}

std::optional<QString> passwordValidator(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return tr("PasswordIsRequired");
    // Counts UTF-16 units without trimming: "1234567" has 7 and fails, "1234567 " has 8 and
    // passes.
    if (value->size() < 8)
        return tr("PasswordMustbeAtLeast8Characters");
    return std::nullopt;
}

std::optional<QString> emailValidator(const std::optional<QString> &value)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"RX((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))RX"));
    if (value && pattern.match(*value).hasMatch())
        return std::nullopt;
    return tr("invalidEmail");
}

std::optional<QString> confirmPasswordValidator(const std::optional<QString> &confirmation, const QString &password)
{
    // An empty QString is an error without words, not the same as nullopt: the field is invalid
    // but has no text to show.
    if (!confirmation || confirmation->isEmpty())
        return QString();
    if (confirmation->trimmed() == password.trimmed())
        return std::nullopt;
    return tr("passwordDoesntMatch");
}

} // namespace general_validations

QVariant GeneralValidations::isNotEmpty(const QString &value) const
{
    return forQml(general_validations::isNotEmpty(value));
}

QVariant GeneralValidations::passwordValidator(const QString &value) const
{
    return forQml(general_validations::passwordValidator(value));
}

QVariant GeneralValidations::emailValidator(const QString &value) const
{
    return forQml(general_validations::emailValidator(value));
}

QVariant GeneralValidations::confirmPasswordValidator(const QString &confirmation, const QString &password) const
{
    return forQml(general_validations::confirmPasswordValidator(confirmation, password));
}
