import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Lumeno
import Lumeno.Core

// A navigation card of the course chooser: a picture above a title on a white panel. The
// pointer over it turns the border to the primary colour and adds a tinted shadow, over
// 200 ms; a click (Enter or Space from the keyboard) runs its action.
AbstractButton {
    id: card

    property string imagePath              // an image asset, "assets/..."
    property string title                  // text or translation key
    property var pressAction: null
    property real pictureHeight: 0         // the most the picture may take, in pixels

    readonly property bool isHovered: hovered
    readonly property string language: Translations.language
    // 0 at rest, 1 hovered; the look follows it.
    property real hoverProgress: isHovered ? 1 : 0
    Behavior on hoverProgress {
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }

    padding: Sizes.r(12)
    spacing: Sizes.h(12)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: qsTr(title)

    onClicked: {
        const action = pressAction // a function value, called as such
        if (typeof action === "function")
            action()
    }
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
            shadows: {
                const soft = ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.08), 12, 4)
                if (card.hoverProgress <= 0)
                    return [soft]
                const p = AppLightColors.primaryColor
                return [soft, ViewHelpers.boxShadow(Qt.rgba(p.r, p.g, p.b, 0.18 * card.hoverProgress), 32, 8)]
            }
        }
        Rectangle {
            id: face
            objectName: "courseCardFace"
            anchors.fill: parent
            radius: Sizes.r(18)
            color: "white"
            border.width: 1.5 + card.hoverProgress
            border.color: Qt.tint(AppLightColors.greyE7, Qt.rgba(AppLightColors.primaryColor.r, AppLightColors.primaryColor.g,
                                                                 AppLightColors.primaryColor.b, card.hoverProgress))
        }
        // The keyboard's focus ring, outside the border.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: face.radius + 4
            color: "transparent"
            border.width: 2
            border.color: AppThemes.colorScheme.primary
            visible: card.visualFocus
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        id: contentBox
        // The picture fits inside the room the title leaves, never cropped.
        readonly property real room: Math.max(0, height - label.implicitHeight - card.spacing)
        readonly property real ratio: picture.implicitHeight > 0 ? picture.implicitWidth / picture.implicitHeight : 4 / 3
        readonly property real boxHeight: Math.min(card.pictureHeight, room, width / ratio)

        Column {
            anchors.centerIn: parent
            spacing: card.spacing

            Item {
                id: pictureBox
                objectName: "courseCardPicture"
                anchors.horizontalCenter: parent.horizontalCenter
                width: height * contentBox.ratio
                height: contentBox.boxHeight

                Image {
                    id: picture
                    anchors.fill: parent
                    source: ViewHelpers.assetUrl(card.imagePath)
                    sourceSize.width: 960
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    visible: false
                }
                Rectangle {
                    id: corners
                    anchors.fill: parent
                    radius: Sizes.r(14)
                    visible: false
                }
                OpacityMask {
                    anchors.fill: parent
                    source: picture
                    maskSource: corners
                }
            }
            CustomTextWidget {
                id: label
                objectName: "courseCardTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, card.availableWidth)
                label: card.title
                fontSize: 8
                fontWeight: Font.Bold
                color: AppThemes.colorScheme.primary
                textAlign: Text.AlignHCenter
                Accessible.ignored: true
            }
        }
    }
}
