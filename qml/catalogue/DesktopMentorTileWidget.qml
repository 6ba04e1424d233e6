import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// One teacher's tile: the picture, the name and, when there is one, the short biography,
// centred on a white card. A click runs its action.
AbstractButton {
    id: tile

    property var user: ({ fullName: "", bio: "", avatar: "" })
    property var pressAction: null
    property real pictureSize: 20          // edge of the square picture, in width units
    property bool focusRing: false

    readonly property string fullName: user && user.fullName ? user.fullName : ""
    readonly property string bio: user && user.bio ? user.bio : ""

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: Sizes.r(8)
    spacing: Sizes.h(6)
    text: fullName

    onClicked: {
        const action = pressAction // a function value, called as such
        if (typeof action === "function")
            action()
    }

    Accessible.role: Accessible.Button
    Accessible.name: tile.fullName
    Accessible.description: tile.bio
    Accessible.onPressAction: tile.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Item { // qmllint disable deferred-property-id
        BoxShadow {
            anchors.fill: parent
            radius: face.radius
            shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, tile.hovered ? 0.12 : 0.06), tile.hovered ? 18 : 10, 3)]
        }
        Rectangle {
            id: face
            anchors.fill: parent
            radius: Sizes.r(14)
            color: "white"
            border.width: 1
            border.color: AppLightColors.greyE7
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: face.radius + 3
            color: "transparent"
            border.width: 2
            border.color: AppThemes.colorScheme.primary
            visible: tile.focusRing
        }
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: tile.spacing

            CustomCachedImage {
                objectName: "mentorPicture"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(Sizes.w(tile.pictureSize), parent.width)
                height: width
                imageUrl: tile.user && tile.user.avatar ? tile.user.avatar : ""
                fit: Image.PreserveAspectCrop
            }
            CustomTextWidget {
                objectName: "mentorName"
                width: parent.width
                label: tile.fullName
                isTranslated: false
                fontSize: 5.6
                fontWeight: Font.Bold
                color: AppThemes.colorScheme.inverseSurface !== undefined
                       ? AppThemes.colorScheme.inverseSurface : AppThemes.colorScheme.onSurface
                textAlign: Text.AlignHCenter
                maxLines: 2
                Accessible.ignored: true
            }
            CustomTextWidget {
                objectName: "mentorBio"
                width: parent.width
                visible: tile.bio !== ""
                label: tile.bio
                isTranslated: false
                fontSize: 4.6
                fontWeight: Font.Normal
                color: AppThemes.colorScheme.tertiaryContainer
                textAlign: Text.AlignHCenter
                maxLines: 2
                Accessible.ignored: true
            }
        }
    }
}
