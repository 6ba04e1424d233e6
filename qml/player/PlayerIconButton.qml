import QtQuick
import QtQuick.Controls.Basic

// A round, white icon button of the player's control bar.
Button {
    id: control
    property string iconName
    property string accessibleName
    property real size: 32

    implicitWidth: size
    implicitHeight: size
    padding: size * 0.15
    flat: true
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    display: AbstractButton.IconOnly
    icon.source: "qrc:/assets/svgs/player/" + iconName + ".svg"
    icon.color: "white"
    icon.width: size * 0.7
    icon.height: size * 0.7
    opacity: enabled ? 1 : 0.5
    text: accessibleName
    ThemedToolTip {
        text: control.accessibleName
        shown: control.hovered
        delay: 800
        fontSize: Math.max(12, control.size * 0.4)
    }
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: clicked()
    background: Rectangle {
        radius: width / 2
        color: control.down ? "#55ffffff" : control.hovered || control.checked ? "#33ffffff" : "transparent"
    }
}
