import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// One article card: the picture band with its shade, the author and the first badge, then
// the title, the teaser, and the date with the comment count. A click anywhere runs its
// action.
AbstractButton {
    id: card

    // The article's fields, as the article list's rows give them.
    property var article: ({})
    property var pressAction: null
    property bool focusRing: false

    readonly property string language: Translations.language
    readonly property real inset: Sizes.r(12)
    readonly property int commentCount: article.commentCount !== undefined && article.commentCount !== null
                                        ? article.commentCount : 0
    readonly property string dateText: DateUtils.timeStampToDate(article.createdAt)
    readonly property string commentsText: commentCount + " " + qsTr("comments")

    implicitHeight: body.height + 2 * inset
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    onClicked: {
        const action = pressAction // a function value, called as such
        if (typeof action === "function")
            action()
    }

    Accessible.role: Accessible.Button
    Accessible.name: title.text
    Accessible.description: dateText + ", " + commentsText
    Accessible.onPressAction: card.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Item { // qmllint disable deferred-property-id
        BoxShadow {
            anchors.fill: parent
            radius: face.radius
            shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, card.hovered ? 0.10 : 0.05), card.hovered ? 16 : 10, 3)]
        }
        Rectangle {
            id: face
            anchors.fill: parent
            radius: Sizes.r(15)
            color: "white"
            border.width: 1
            border.color: AppLightColors.greyE7
        }
        Rectangle {
            objectName: "blogCardFocus"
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
        Column {
            id: body
            x: card.inset - card.leftPadding
            y: card.inset - card.topPadding
            width: card.width - 2 * card.inset
            spacing: Sizes.h(8)

            // The picture band.
            Item {
                id: band
                objectName: "blogCardPicture"
                width: parent.width
                height: Math.round(Math.min(Sizes.h(220), width * 0.5))

                CustomImage {
                    anchors.fill: parent
                    imageUrl: card.article.image ? card.article.image : ""
                }
                // Dark at the bottom, clear at the top.
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "#00000000" }
                        GradientStop { position: 1.0; color: "#B3000000" }
                    }
                }
                RoundedCorners {
                    anchors.fill: parent
                    cornerRadius: Sizes.r(12)
                }
                UserProfile {
                    objectName: "blogCardAuthor"
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: Sizes.r(10)
                    LayoutMirroring.enabled: false
                    width: Math.min(implicitWidth, parent.width * 0.6)
                    pictureSize: Sizes.r(40)
                    nameColor: "white"
                    backgroundColor: "white"
                    user: ({ fullName: card.article.authorName, avatar: card.article.authorAvatar })
                }
                // The first badge, at the middle of the start edge.
                Rectangle {
                    objectName: "blogCardBadge"
                    visible: !!card.article.hasBadge
                    anchors.left: parent.left
                    anchors.leftMargin: Sizes.r(10)
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeRow.width + Sizes.r(16)
                    height: badgeRow.height + Sizes.r(8)
                    radius: Sizes.r(8)
                    color: card.article.badgeBackground ? card.article.badgeBackground : "transparent"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: badgeTitle.text

                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: Sizes.r(4)
                        Image {
                            objectName: "blogCardBadgeIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: source != ""
                            source: card.article.badgeIcon ? card.article.badgeIcon : ""
                            sourceSize.width: Math.ceil(Sizes.r(16))
                            sourceSize.height: Math.ceil(Sizes.r(16))
                            width: Sizes.r(16)
                            height: width
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            Accessible.ignored: true
                        }
                        CustomTextWidget {
                            id: badgeTitle
                            objectName: "blogCardBadgeTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            label: card.article.badgeTitle ? card.article.badgeTitle : ""
                            fontSize: 4.8
                            fontWeight: Font.DemiBold
                            color: card.article.badgeColor ? card.article.badgeColor : AppThemes.colorScheme.primary
                            Accessible.ignored: true
                        }
                    }
                }
            }

            CustomTextWidget {
                id: title
                objectName: "blogCardTitle"
                width: parent.width
                label: card.article.title ? card.article.title : ""
                fontSize: 6.4
                fontWeight: Font.Bold
                color: AppThemes.black87
                Accessible.ignored: true
            }
            ServerHtmlText {
                objectName: "blogCardTeaser"
                width: parent.width
                html: card.article.description ? card.article.description : ""
                maximumLineCount: 3
                elide: Text.ElideRight
                clip: true
                color: "#868686"
                font.pixelSize: Sizes.sp(5.2)
                Accessible.ignored: true
            }
            Row {
                spacing: Sizes.w(4)
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "image://tinted/868686/calendar"
                    sourceSize.width: Math.ceil(Sizes.r(16))
                    sourceSize.height: Math.ceil(Sizes.r(16))
                    Accessible.ignored: true
                }
                CustomTextWidget {
                    objectName: "blogCardDate"
                    anchors.verticalCenter: parent.verticalCenter
                    label: card.dateText
                    fontSize: 4.8
                    Accessible.ignored: true
                }
                Item { width: Sizes.w(6); height: 1 }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "image://tinted/868686/comments"
                    sourceSize.width: Math.ceil(Sizes.r(16))
                    sourceSize.height: Math.ceil(Sizes.r(16))
                    Accessible.ignored: true
                }
                CustomTextWidget {
                    objectName: "blogCardComments"
                    anchors.verticalCenter: parent.verticalCenter
                    label: card.commentsText
                    fontSize: 4.8
                    Accessible.ignored: true
                }
            }
        }
    }
}
