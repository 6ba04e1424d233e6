import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core

// A pop-up menu in the house style: a white panel with rounded corners, a light border and a
// soft shadow. Its items are ThemedMenuItems, laid out in the language's direction.
Menu {
    id: menu

    // The text size of the items, in logical pixels.
    property real fontSize: 14

    padding: 4

    background: Rectangle {
        implicitWidth: menu.fontSize * 7
        color: "white"
        radius: 10
        border.color: "#E1E1E1"
        BoxShadow {
            anchors.fill: parent
            z: -1
            radius: parent.radius
            shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.18), 16, 4)]
        }
    }
}
