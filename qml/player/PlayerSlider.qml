import QtQuick
import QtQuick.Controls.Basic

// A bar of the player's controls (the seek bar, the volume): the played or filled part in
// the primary colour, the rest a light track, and a white round handle that grows under the
// pointer.
Slider {
    id: slider

    property real unit: 16

    hoverEnabled: true
    padding: 0
    implicitHeight: unit * 1.4

    background: Item {
        x: slider.leftPadding
        width: slider.availableWidth
        height: slider.height
        Rectangle {
            objectName: "sliderTrack"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: Math.max(4, slider.unit * 0.3)
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.45)
            Rectangle {
                objectName: "sliderFill"
                // From the start: the left, or the right in a mirrored layout.
                x: slider.mirrored ? parent.width - width : 0
                width: slider.visualPosition * parent.width * (slider.mirrored ? -1 : 1)
                       + (slider.mirrored ? parent.width : 0)
                height: parent.height
                radius: parent.radius
                color: AppThemes.colorScheme.primary
            }
        }
    }
    handle: Rectangle {
        readonly property real size: slider.pressed || slider.hovered ? slider.unit * 0.9 : slider.unit * 0.7
        x: slider.leftPadding + slider.visualPosition * slider.availableWidth - width / 2
        y: (slider.height - height) / 2
        width: size
        height: size
        radius: size / 2
        color: "white"
        border.width: Math.max(2, slider.unit * 0.12)
        border.color: AppThemes.colorScheme.primary
        opacity: slider.enabled ? 1 : 0.6
        Behavior on width { NumberAnimation { duration: 100 } }
        Behavior on height { NumberAnimation { duration: 100 } }
    }
}
