pragma Singleton
import QtQuick

// Names a text style of the current theme; each value selects the style of the same name.
QtObject {
    readonly property string labelSmall: "labelSmall"
    readonly property string labelMedium: "labelMedium"
    readonly property string labelLarge: "labelLarge"
    readonly property string bodySmall: "bodySmall"
    readonly property string bodyMedium: "bodyMedium"
    readonly property string bodyLarge: "bodyLarge"
    readonly property string titleSmall: "titleSmall"
    readonly property string titleMedium: "titleMedium"
    readonly property string titleLarge: "titleLarge"
    readonly property string headlineSmall: "headlineSmall"
    readonly property string headlineMedium: "headlineMedium"
    readonly property string headlineLarge: "headlineLarge"
    readonly property string displayLarge: "displayLarge"
}
