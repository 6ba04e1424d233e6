import QtQuick
import Qt5Compat.GraphicalEffects
import Lumeno.Core

// A network picture cut to a circle (the disk-cached picture view; the profile picture
// when it has no address or fails).
//     CircleImage { width: 40; height: 40; imageUrl: user.avatar }
Item {
    id: root

    property string imageUrl: ""

    CustomCachedImage {
        id: picture
        anchors.fill: parent
        imageUrl: root.imageUrl
        fit: Image.PreserveAspectCrop
        visible: false
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: mask
        Accessible.ignored: true
    }
}
