#pragma once

#include <QObject>
#include <QQmlEngine>
#include <optional>

// The form validators. Each takes the field's text and returns nothing when it is valid,
// or the error text shown under the field (the translation of its key).
namespace general_validations {
std::optional<QString> isNotEmpty(const std::optional<QString> &value);
std::optional<QString> passwordValidator(const std::optional<QString> &value);
// Valid when the address pattern matches anywhere in the text (not anchored, case-sensitive).
std::optional<QString> emailValidator(const std::optional<QString> &value);
// Compares both texts trimmed; no confirmation at all is invalid with an empty error text.
std::optional<QString> confirmPasswordValidator(const std::optional<QString> &confirmation, const QString &password);
} // namespace general_validations

// The validators for QML: undefined when the text is valid, else the error text (which
// may be empty).
class GeneralValidations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariant isNotEmpty(const QString &value) const;
    Q_INVOKABLE QVariant passwordValidator(const QString &value) const;
    Q_INVOKABLE QVariant emailValidator(const QString &value) const;
    Q_INVOKABLE QVariant confirmPasswordValidator(const QString &confirmation, const QString &password) const;
};
