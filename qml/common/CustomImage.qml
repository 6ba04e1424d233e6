import QtQuick
import Lumeno.Core

// A network picture covering its box, downloaded afresh each time (no disk cache). While
// the bytes arrive: a grey box with a ring showing the share received (full from the first
// byte when the server does not say how long the picture is). When it fails: the profile
// picture.
//     CustomImage { width: 120; height: 80; imageUrl: article.image }
Item {
    id: root

    property string imageUrl: ""

    readonly property bool loading: download.status === ImageDownload.Loading
                                    || (download.status === ImageDownload.Ready && picture.status === Image.Loading)
    readonly property bool failed: download.status === ImageDownload.Error || download.status === ImageDownload.Null
                                   || picture.status === Image.Error

    clip: true

    ImageDownload {
        id: download
        url: root.imageUrl
    }

    Image {
        id: picture
        objectName: "imagePicture"
        anchors.fill: parent
        source: download.status === ImageDownload.Ready ? download.source : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        visible: status === Image.Ready
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "imageLoading"
        anchors.fill: parent
        color: "#B4B4B4"
        visible: root.loading

        ProgressRing {
            objectName: "imageProgress"
            anchors.centerIn: parent
            lineWidth: 4
            progress: download.progress
        }
    }

    Image {
        objectName: "imageFallback"
        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width
        sourceSize.width: Math.ceil(width)
        sourceSize.height: Math.ceil(width)
        source: "qrc:/assets/svgs/bottom_navbar/profile.svg"
        fillMode: Image.PreserveAspectFit
        visible: root.failed
        Accessible.ignored: true
    }
}
