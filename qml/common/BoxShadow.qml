import QtQuick
import Lumeno.Core

// The shadows of the box this item covers: fill the box with it and draw it below the
// box (as the box's child with z: -1, or as a sibling before it).
//     BoxShadow { anchors.fill: parent; z: -1; radius: parent.radius
//                 shadows: [ViewHelpers.boxShadow("#2E762D51", 32, 8)] }
Item {
    id: root

    property var shadows: []        // values of ViewHelpers.boxShadow
    property real radius: 0         // corner radius of the box

    ShadowPainter {
        id: painter
        x: -reach
        y: -reach
        width: root.width + 2 * reach
        height: root.height + 2 * reach
        margin: reach
        radius: root.radius
        shadows: root.shadows
    }
}
