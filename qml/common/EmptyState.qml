import QtQuick
import Lumeno.Core

// What a list shows when it has nothing: a picture, a title and a subtitle, centred
// vertically in the space the block is given.
//     EmptyState { anchors.fill: parent; image: "assets/svgs/blog_empty_state.svg"
//                  title: "noComments"; subtitle: "noCommentsDesc" }
Item {
    id: root

    property string image: ""       // an SVG picture: "assets/..." or an address
    property string title: ""       // text or translation key
    property string subtitle: ""    // text or translation key

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width

        Image {
            objectName: "emptyStateImage"
            anchors.horizontalCenter: parent.horizontalCenter
            source: ViewHelpers.assetUrl(root.image)
            fillMode: Image.PreserveAspectFit
            Accessible.ignored: true
        }
        Item { width: 1; height: 20 }
        CustomTextWidget {
            objectName: "emptyStateTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, column.width)
            label: root.title
            fontSize: 7
            color: AppThemes.black87
            textAlign: Text.AlignHCenter
        }
        Item { width: 1; height: 4 }
        CustomTextWidget {
            objectName: "emptyStateSubtitle"
            x: 40
            width: Math.max(0, column.width - 80)
            label: root.subtitle
            fontSize: 5.5
            fontWeight: 400
            maxLines: 3
            textAlign: Text.AlignHCenter
        }
        Item { width: 1; height: Sizes.fh(0.1) }
    }
}
