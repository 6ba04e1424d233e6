import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Qt5Compat.GraphicalEffects
import Lumeno
import Lumeno.Core

// The card of one course in a grid: the course a purchase holds under "webinar", its
// picture over the upper three quarters and its title below. The pointer over it raises
// the card and blurs and darkens the picture behind a play icon; a click opens the course
// with the purchase record as the route's argument. When the server tells how far the
// student has got, a thin bar under the title shows it.
AbstractButton {
    id: card

    property var purchase
    // Drawn by the grid around its current card while the grid has the keyboard.
    property bool focusRing: false

    readonly property var course: CatalogueShell.purchasedCourse(purchase)
    readonly property bool isHovered: hovered
    readonly property string language: Translations.language
    readonly property real elevation: isHovered ? 8 : 2
    readonly property real cornerRadius: Sizes.r(10)
    // The share of the course done, 0 to 100, or -1 when the server sent none.
    readonly property int progressPercent: course.progressPercent
    readonly property bool showsProgress: course.hasCourse && progressPercent >= 0

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    text: qsTr(course.title)

    onClicked: CatalogueShell.openCourse(card.purchase)

    Accessible.role: Accessible.Button
    Accessible.name: card.text
    Accessible.description: showsProgress ? (language, qsTr("courseReadShare")
                                                            .replace("%1", ViewHelpers.wholeNumber(progressPercent, language)))
                                          : ""
    Accessible.onPressAction: card.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Item { // qmllint disable deferred-property-id
        BoxShadow {
            anchors.fill: parent
            radius: face.radius
            shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.22), card.elevation * 2, card.elevation / 2)]
        }
        Rectangle {
            id: face
            anchors.fill: parent
            radius: card.cornerRadius
            color: AppThemes.colorScheme.onSurface
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: face.radius + 3
            color: "transparent"
            border.width: 2
            border.color: AppThemes.colorScheme.primary
            visible: card.focusRing
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        // The picture, with the top corners rounded.
        Item {
            id: pictureArea
            objectName: "coursePicture"
            width: parent.width
            height: parent.height * 3 / 4
            visible: card.course.hasCourse
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: topCorners } // qmllint disable unqualified

            CustomCachedImage {
                id: picture
                anchors.fill: parent
                imageUrl: card.course.image
                fit: Image.PreserveAspectCrop
            }
            // Hovered: blurred, darkened, with the play icon in the middle.
            GaussianBlur {
                objectName: "coursePictureBlur"
                anchors.fill: parent
                source: picture
                radius: 12
                samples: 25
                deviation: 5
                visible: card.isHovered
            }
            Rectangle {
                objectName: "coursePictureShade"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.2)
                visible: card.isHovered
            }
            IconImage {
                objectName: "coursePlayIcon"
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height) * 0.32
                height: width
                sourceSize.width: Math.ceil(width)
                sourceSize.height: Math.ceil(height)
                source: "qrc:/assets/svgs/play_circle.svg"
                color: "white"
                visible: card.isHovered
                Accessible.ignored: true
            }
        }
        // The shape of the picture: rounded at the top only.
        Item {
            id: topCorners
            width: pictureArea.width
            height: pictureArea.height
            visible: false
            layer.enabled: true
            Rectangle {
                anchors.fill: parent
                radius: card.cornerRadius
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Math.min(parent.height, card.cornerRadius)
            }
        }
        Item {
            width: parent.width
            height: parent.height - pictureArea.height
            y: pictureArea.height
            CustomTextWidget {
                objectName: "courseTitle"
                anchors.fill: parent
                anchors.leftMargin: Sizes.w(4)
                anchors.rightMargin: Sizes.w(4)
                anchors.bottomMargin: card.showsProgress ? progressBar.height + 2 * progressBar.anchors.bottomMargin : 0
                label: card.course.title
                fontSize: 5
                fontWeight: Font.Normal
                color: AppLightColors.grey33
                textAlign: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                maxLines: 3
                Accessible.ignored: true
            }
            ThinProgressBar {
                id: progressBar
                objectName: "courseProgressBar"
                visible: card.showsProgress
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Math.max(6, Math.round(parent.height * 0.1))
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width * 0.6
                height: Math.max(4, Math.round(parent.height * 0.06))
                percent: Math.max(0, card.progressPercent)
            }
        }
    }
}
