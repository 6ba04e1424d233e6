import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// A raised white card with a picture above its caption; a click (or Enter, Space) sends
// tap().
AbstractButton {
    id: card

    property string imagePath              // an image asset, "assets/..."
    property string label                  // caption text or translation key
    property real size: 80                 // edge of the square picture, design size
    signal tap()

    readonly property real pictureEdge: Sizes.r(size)
    readonly property string language: Translations.language

    padding: Sizes.r(12)
    implicitWidth: Math.max(pictureEdge * 1.6, caption.implicitWidth) + leftPadding + rightPadding
    implicitHeight: pictureEdge + caption.implicitHeight + spacing + topPadding + bottomPadding
    spacing: Sizes.r(8)
    focusPolicy: Qt.StrongFocus
    text: qsTr(label)

    onClicked: card.tap()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    Accessible.role: Accessible.Button
    Accessible.name: card.text
    Accessible.onPressAction: card.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Item { // qmllint disable deferred-property-id
        BoxShadow {
            anchors.fill: parent
            radius: face.radius
            shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, card.hovered ? 0.16 : 0.10), card.hovered ? 22 : 14,
                                            card.hovered ? 6 : 3)]
        }
        Rectangle {
            id: face
            anchors.fill: parent
            radius: Sizes.r(14)
            color: "white"
            border.width: card.visualFocus ? 2 : 0
            border.color: AppThemes.colorScheme.primary
        }
        Rectangle {
            anchors.fill: parent
            radius: face.radius
            color: "black"
            opacity: card.down ? 0.06 : 0
        }
    }

    contentItem: Column { // qmllint disable deferred-property-id
        spacing: card.spacing
        Image {
            objectName: "cardPicture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: card.pictureEdge
            height: card.pictureEdge
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: ViewHelpers.assetUrl(card.imagePath)
            fillMode: Image.PreserveAspectCrop
            smooth: true
            mipmap: true
            Accessible.ignored: true
        }
        CustomTextWidget {
            id: caption
            anchors.horizontalCenter: parent.horizontalCenter
            label: card.label
            fontSize: 5.6
            fontWeight: Font.Bold
            color: AppLightColors.grey33
            textAlign: Text.AlignHCenter
            Accessible.ignored: true
        }
    }
}
