import QtQuick
import Lumeno.Core

// A thin bar that fills from the line's start (the right in Arabic) by a share of 0 to 100.
// It draws only: the view that shows it gives the read-out its accessible text.
//     ThinProgressBar { width: 160; percent: 40 }
Rectangle {
    id: bar

    property real percent: 0
    property color fillColor: AppLightColors.primaryColor

    implicitHeight: 4
    radius: height / 2
    color: AppLightColors.greyE7

    Rectangle {
        objectName: "thinBarFill"
        // Anchors follow the reading direction.
        anchors.left: parent.left
        height: parent.height
        width: parent.width * Math.max(0, Math.min(100, bar.percent)) / 100
        radius: parent.radius
        color: bar.fillColor
        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }
}
