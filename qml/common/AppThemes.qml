pragma Singleton
import QtQuick

// The two themes of the client. Only the light theme is ever drawn.
QtObject {
    id: themes

    readonly property string fontFamily: "Cairo"
    readonly property color black87: "#DE000000"

    readonly property var lightTheme: ({
        brightness: "light",
        fontFamily: "Cairo",
        colorScheme: {
            primary: "#762D51", onPrimary: "#FFFFFF",
            secondary: "#191552", onSecondary: "#000000",
            error: "#FF0000", onError: "#FFFFFF",
            surface: "#EEF1FF", onSurface: "#FFFFFF",
            primaryContainer: "#E1E1E1",
            secondaryContainer: "#A5A5A5", onSecondaryContainer: "#F3F3F3",
            tertiary: "#71C31F", tertiaryContainer: "#868686", onTertiaryContainer: "#FFFFFF",
            shadow: "#0FFF4F4F",
            inverseSurface: "#242424", inversePrimary: "#F5F5F5",
            background: "#FFFFFF", onBackground: "#000000"
        },
        primaryColor: "#762D51",
        unselectedWidgetColor: "#762D51",
        scaffoldBackgroundColor: "#FFFFFF",
        shadowColor: "#E1E1E1",
        textTheme: {
            displayLarge:   { size: 18, weight: 600, color: "#DE000000" },
            displayMedium:  { size: 16, weight: 700, color: "#868686" },
            headlineLarge:  { size: 28, weight: 600, color: "#DE000000" },
            headlineMedium: { size: 22, weight: 700, color: "#DE000000" },
            headlineSmall:  { size: 17, weight: 600, color: "#DE000000" },
            titleLarge:     { size: 16, weight: 500, color: "#DE000000" },
            titleMedium:    { size: 15, weight: 400, color: "#868686" },
            titleSmall:     { size: 14, weight: 400, color: "#868686" },
            bodyLarge:      { size: 13, weight: 400, color: "#DE000000" },
            bodyMedium:     { size: 12, weight: 400, color: "#DE000000" },
            bodySmall:      { size: 11, weight: 400, color: "#868686" },
            labelLarge:     { size: 10, weight: 400, color: "#868686" },
            labelMedium:    { size: 9,  weight: 400, color: "#868686" },
            labelSmall:     { size: 6,  weight: 400, color: "#868686" }
        }
    })

    readonly property var darkTheme: ({
        brightness: "dark",
        fontFamily: "",
        colorScheme: {
            primary: "#6949FF", secondary: "#191552", tertiary: "#1AAF1A",
            surface: "#0F0F17", background: "#121212"
        },
        primaryColor: "#6949FF",
        iconColor: "#6949FF",
        scaffoldBackgroundColor: "#0F0F17",
        shadowColor: "#DCDCDC",
        textTheme: {
            displayLarge:   { size: 18, weight: 800, color: "#B8B9FE" },
            displayMedium:  { size: 16, weight: 700, color: "#DCDCDC" },
            displaySmall:   { size: 14, weight: 600, color: "#4F4F4F" },
            headlineLarge:  { size: 28, weight: 600, color: "#E1E1E1" },
            headlineMedium: { size: 22, weight: 700, color: "#E1E1E1" },
            bodySmall:      { size: 12, weight: 400, color: "#4F4F4F" }
        }
    })

    // The shell uses the light theme whatever the stored theme mode says.
    readonly property var current: lightTheme
    readonly property var colorScheme: current.colorScheme

    // What a style missing from the theme falls back to.
    readonly property var emptyTextStyle: ({ size: 14, weight: 400, color: "#DE000000" })

    // The base style of a text: displayMedium whenever a size is given, else the named
    // style, else displayMedium.
    function baseTextStyle(fontSize, style) {
        const theme = current.textTheme
        if (fontSize !== undefined && fontSize !== null)
            return theme.displayMedium
        if (!style)
            return theme.displayMedium
        return theme[style] || emptyTextStyle
    }
}
