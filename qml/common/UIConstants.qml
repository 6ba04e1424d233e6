pragma Singleton
import QtQuick
import Lumeno.Core

// Spacing shared by the screens.
QtObject {
    readonly property real horizontalPaddingValue: Sizes.w(18)
    // The same inside a sheet, whose panel stops at a desktop width: no wider than 48.
    readonly property real sheetPaddingValue: Math.min(horizontalPaddingValue, 48)
    // Insets left and right only.
    readonly property var horizontalPadding: ({
        left: horizontalPaddingValue, right: horizontalPaddingValue, top: 0, bottom: 0
    })
    readonly property var mobileBodyPadding: ({
        left: horizontalPaddingValue, right: horizontalPaddingValue, top: Sizes.h(20), bottom: Sizes.h(40)
    })
    readonly property color style16RegularColor: AppLightColors.grey33
    // Shared text styles, used at their sizes unconverted.
    readonly property var style16Regular: ({ size: 16, weight: 400, color: AppLightColors.grey33 })
    readonly property var style14Regular: ({ size: 14, weight: 400, color: AppLightColors.grey33 })
}
