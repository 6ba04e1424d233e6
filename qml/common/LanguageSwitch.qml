import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The student's choice of language: names the other language in its own words ("English"
// while the interface is Arabic, "العربية" while it is English) and switches to it at
// once, on every screen that is open. The choice is saved for the next start.
AbstractButton {
    id: control
    objectName: "languageSwitch"

    property real fontSize: 6

    text: Translations.otherLanguageName
    focusPolicy: Qt.StrongFocus
    padding: Sizes.h(6)
    leftPadding: Sizes.w(3)
    rightPadding: Sizes.w(3)
    onClicked: Translations.switchLanguage()

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("changeLanguage") + ": " + text
    Accessible.onPressAction: control.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    // Ctrl+Shift+L does the same while the switch shows (the window's shortcut).
    KeyContext {
        name: "language"
    }

    contentItem: Row {
        spacing: Sizes.w(1.5)
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: Sizes.sp(control.fontSize * 1.2)
            height: width
            // Drawn at both sides at once (each change of the size draws it again).
            sourceSize: ViewHelpers.pictureSize(width, height)
            source: width > 0 ? "qrc:/assets/svgs/language.svg" : ""
            color: AppThemes.colorScheme.primary
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font.pixelSize: Sizes.sp(control.fontSize)
            font.weight: Font.DemiBold
            color: AppThemes.colorScheme.primary
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        radius: height / 2
        color: control.down ? Qt.rgba(0, 0, 0, 0.10) : control.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
        // The ring shows while the keyboard has brought focus here.
        border.width: control.visualFocus ? 2 : 0
        border.color: AppThemes.colorScheme.primary
    }
}
