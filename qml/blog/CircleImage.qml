import QtQuick
import Lumeno.Core

// A network picture shown as a circle (the disk-cached picture view; the profile picture
// when it has no address or fails). The square picture sits inside a ring of `ringColor`
// that covers its corners: no mask layer per picture, so long lists stay cheap. On a
// background of the ring's colour the ring does not show; elsewhere it frames the picture.
//     CircleImage { width: 40; height: 40; imageUrl: user.avatar; ringColor: "white" }
Item {
    id: root

    property string imageUrl: ""
    property color ringColor: "white"
    // The picture's share of the box: its corners reach the box's edge, the ring fills the rest.
    readonly property real pictureShare: 0.7

    CustomCachedImage {
        id: picture
        anchors.centerIn: parent
        width: Math.round(root.width * root.pictureShare)
        height: width
        imageUrl: root.imageUrl
        fit: Image.PreserveAspectCrop
    }
    // Inner edge on the picture's inscribed circle, outer edge past its corners.
    Rectangle {
        anchors.centerIn: parent
        width: Math.ceil(picture.width * Math.SQRT2) + 2
        height: width
        radius: width / 2
        color: "transparent"
        border.width: (width - picture.width) / 2
        border.color: root.ringColor
        Accessible.ignored: true
    }
}
