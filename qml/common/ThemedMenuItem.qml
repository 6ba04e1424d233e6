import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core
import QtQuick.Controls.impl

// An item of a ThemedMenu, one of a set of choices: the check mark in the primary colour
// beside the current choice (an empty space of its width beside the others), the text in
// the typeface, a light primary tint under the pointer or the keyboard.
MenuItem {
    id: item

    property bool current: false
    property real fontSize: 14

    implicitHeight: Math.max(fontSize * 2.6, label.implicitHeight + fontSize)
    leftPadding: fontSize * 0.7
    rightPadding: fontSize * 1.2
    LayoutMirroring.enabled: Translations.rightToLeft
    LayoutMirroring.childrenInherit: true

    Accessible.name: text
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: current
    Accessible.onPressAction: triggered()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        color: item.down ? Qt.rgba(0.463, 0.176, 0.318, 0.16)
             : item.highlighted || item.hovered ? Qt.rgba(0.463, 0.176, 0.318, 0.08) : "transparent"
        radius: 7
    }
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: check.width + item.fontSize * 0.6 + label.implicitWidth
        implicitHeight: label.implicitHeight
        IconImage {
            id: check
            objectName: "checkMark"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: Math.round(item.fontSize * 1.2)
            height: width
            sourceSize.width: width
            sourceSize.height: height
            source: "qrc:/assets/svgs/check.svg"
            color: AppThemes.colorScheme.primary
            opacity: item.current ? 1 : 0
        }
        Text {
            id: label
            anchors.left: check.right
            anchors.leftMargin: item.fontSize * 0.6
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            color: item.current ? AppThemes.colorScheme.primary : AppLightColors.grey33
            font.family: AppThemes.fontFamily
            font.pixelSize: item.fontSize
            font.weight: item.current ? Font.Bold : Font.Normal
        }
    }
}
