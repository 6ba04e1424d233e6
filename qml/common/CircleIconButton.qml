import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core

// A circular icon button: a circle (fill and 1-pixel border) of the box's smaller side,
// centred in a box of width x height, with the icon in the middle. Without `pressAction`
// it is disabled.
//     CircleIconButton { icon.source: "qrc:/assets/svgs/arrow_back.svg"; iconSize: 6
//                        accessibleName: "back"; pressAction: () => Navigator.back() }
Button {
    id: root

    property real iconSize: 6               // design size, by the font rule
    property bool useContainerBorder: false
    property color iconColor: AppThemes.colorScheme.primary
    property color backgroundColor: AppThemes.colorScheme.onSurface
    property color borderColor: useContainerBorder ? AppThemes.colorScheme.onSecondaryContainer
                                                   : AppThemes.colorScheme.onSurface
    property var pressAction: null
    property string accessibleName: ""      // text or translation key
    // Icons that point (arrows) turn round in right-to-left layouts.
    property bool matchTextDirection: false

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language
    readonly property bool hasAction: typeof pressAction === "function"
    readonly property real diameter: Math.min(width, height)

    implicitWidth: Sizes.w(40)
    implicitHeight: Sizes.h(40)
    padding: 0
    display: AbstractButton.IconOnly
    icon.width: Sizes.sp(iconSize)
    icon.height: Sizes.sp(iconSize)
    icon.color: iconColor
    enabled: hasAction

    onClicked: {
        const action = pressAction // a function value, called as such
        if (typeof action === "function")
            action()
    }
    // Enter presses it too, not only Space.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName !== "" ? qsTr(accessibleName) : ""
    Accessible.onPressAction: if (root.enabled) root.clicked()

    HoverHandler {
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    // The circle is symmetric, so turning the whole button round turns only the icon.
    transform: Scale {
        origin.x: root.width / 2
        xScale: root.matchTextDirection && root.mirrored ? -1 : 1
    }

    background: Item {
        Rectangle {
            anchors.centerIn: parent
            width: root.diameter
            height: root.diameter
            radius: root.diameter / 2
            color: root.backgroundColor
            border.width: 1
            border.color: root.borderColor
        }
        Rectangle {
            anchors.centerIn: parent
            width: root.diameter
            height: root.diameter
            radius: root.diameter / 2
            color: "black"
            opacity: root.down ? 0.12 : root.hovered ? 0.06 : 0
        }
        Rectangle {
            anchors.centerIn: parent
            width: root.diameter + 4
            height: root.diameter + 4
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: AppThemes.colorScheme.secondary
            visible: root.visualFocus
        }
    }
}
