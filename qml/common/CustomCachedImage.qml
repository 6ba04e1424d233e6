import QtQuick
import Lumeno.Core

// A network picture kept in the disk cache (ImageCache), so a second showing needs no
// download. While it loads: a plain grey box; when it fails (or has no address): the
// profile picture, centred.
//     CustomCachedImage { width: 64; height: 64; imageUrl: user.avatar; fit: Image.PreserveAspectCrop }
Item {
    id: root

    property string imageUrl: ""
    property int fit: Image.PreserveAspectFit     // an Image.fillMode

    readonly property int status: picture.status

    clip: fit === Image.PreserveAspectCrop

    Image {
        id: picture
        objectName: "cachedPicture"
        anchors.fill: parent
        source: root.imageUrl
        fillMode: root.fit
        asynchronous: true
        visible: status === Image.Ready
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "cachedLoading"
        anchors.centerIn: parent
        width: root.width
        height: root.height
        color: "#9E9E9E"
        visible: picture.status === Image.Loading
    }

    Image {
        objectName: "cachedFallback"
        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width
        sourceSize.width: Math.ceil(width)
        sourceSize.height: Math.ceil(width)
        source: "qrc:/assets/svgs/bottom_navbar/profile.svg"
        fillMode: Image.PreserveAspectFit
        visible: picture.status === Image.Error || picture.status === Image.Null
        Accessible.ignored: true
    }
}
