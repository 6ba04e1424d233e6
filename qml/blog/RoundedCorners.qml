import QtQuick

// Rounds the corners of the item it fills (a picture, say) by covering them in the colour
// behind it: far cheaper than a mask for pictures that sit on a plain card.
//     RoundedCorners { anchors.fill: picture; cornerRadius: 12; coverColor: "white" }
Rectangle {
    id: root

    property real cornerRadius: 12
    property color coverColor: "white"
    // Wide enough to cover a corner's square outside the rounded edge.
    readonly property real cover: Math.ceil(cornerRadius * 0.5) + 2

    anchors.margins: -cover
    radius: cornerRadius + cover
    color: "transparent"
    border.width: cover
    border.color: coverColor
    Accessible.ignored: true
}
