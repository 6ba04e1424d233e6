#pragma once

#include <QObject>
#include <QQmlEngine>

// Names a text style of the current theme.
namespace TextThemeStyleEnum {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    none = -1,
    labelSmall,
    labelMedium,
    labelLarge,
    bodySmall,
    bodyMedium,
    bodyLarge,
    titleSmall,
    titleMedium,
    titleLarge,
    headlineSmall,
    headlineMedium,
    headlineLarge,
    displayLarge,
};
Q_ENUM_NS(Value)
} // namespace TextThemeStyleEnum
