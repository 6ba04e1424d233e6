import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The student's notifications, unread first. A click on a card marks an unread one read
// (the controller turns it back if the server refuses) and opens it in the details sheet.
Item {
    id: page

    readonly property DHomeController home: Services.find("DHomeController") as DHomeController
    readonly property bool loading: home ? home.isNotificationsLoading : false
    readonly property string language: Translations.language

    // Opens one notification as the card shows it now.
    function open(notification) {
        const id = notification.notificationId
        if (notification.status !== "read" && id !== undefined && id !== null && home)
            home.markAsRead(id)
        return NotificationWidget.showDetailsSheet(notification, page)
    }

    LoadingAnimation {
        objectName: "notificationsLoading"
        anchors.centerIn: parent
        visible: page.loading
    }

    ListView {
        id: list
        objectName: "notificationList"
        anchors.fill: parent
        anchors.leftMargin: UIConstants.mobileBodyPadding.left
        anchors.rightMargin: UIConstants.mobileBodyPadding.right
        topMargin: UIConstants.mobileBodyPadding.top
        bottomMargin: UIConstants.mobileBodyPadding.bottom
        visible: !page.loading
        model: page.home ? page.home.notificationList : null
        spacing: Sizes.h(10)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: { page.language; return qsTr("notifications") }
        // The list holds the keyboard (the cards take no focus of their own), so Enter always
        // opens the card with the ring. Up and Down are the list's own; Enter and Space open
        // the current notification.
        Keys.onPressed: (event) => {
            event.accepted = KeyBindings.action("lists", event.key, event.modifiers) === "open" && !!currentItem
            if (event.accepted)
                currentItem.clicked()
        }
        KeyContext {
            name: "lists"
        }
        ScrollBar.vertical: ScrollBar {
            policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        delegate: AbstractButton {
            id: card
            required property int index
            required property var model
            readonly property var notificationId: model.notificationId
            readonly property string title: model.title
            readonly property string message: model.message
            readonly property var status: model.status
            readonly property var createdAt: model.createdAt
            readonly property bool unread: status === "unread"
            readonly property string dateText: DateUtils.timeStampToDateHour((createdAt || 0) * 1000)

            objectName: "notificationCard" + index
            width: ListView.view.width
            padding: Sizes.r(12)
            spacing: Sizes.w(8)
            focusPolicy: Qt.NoFocus
            text: qsTr(title)

            onClicked: {
                // The keyboard goes on from the card last opened.
                list.currentIndex = index
                page.open({ notificationId: notificationId, title: title, message: message,
                            status: status, createdAt: createdAt })
            }

            Accessible.role: Accessible.Button
            Accessible.name: card.text + ", " + card.dateText + (card.unread ? ", " + qsTr("unread") : "")
            Accessible.onPressAction: card.clicked()

            HoverHandler { cursorShape: Qt.PointingHandCursor }

            background: Rectangle {
                radius: Sizes.r(14)
                color: card.down ? "#E9E9EC" : card.hovered ? "#EFEFF2" : "#F4F4F6"
                border.width: card.ListView.isCurrentItem && list.activeFocus ? 2 : 0
                border.color: AppThemes.colorScheme.primary
            }

            contentItem: Item { // qmllint disable deferred-property-id
                implicitHeight: Math.max(badge.height, texts.implicitHeight)

                Rectangle {
                    id: badge
                    objectName: "notificationBadge"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: Sizes.r(46)
                    height: width
                    radius: Sizes.r(12)
                    color: AppThemes.colorScheme.primary

                    IconImage {
                        anchors.centerIn: parent
                        width: parent.width * 0.52
                        height: width
                        sourceSize.width: Math.ceil(width)
                        sourceSize.height: Math.ceil(height)
                        source: "qrc:/assets/svgs/notification.svg"
                        color: AppThemes.colorScheme.onPrimary
                    }
                    // The unread dot, near the top-right corner in both directions.
                    Rectangle {
                        objectName: "unreadDot"
                        visible: card.unread
                        x: parent.width - width - parent.width * 0.14
                        y: parent.width * 0.14
                        width: Math.max(6, parent.width * 0.16)
                        height: width
                        radius: width / 2
                        color: "white"
                        border.color: AppThemes.colorScheme.primary
                        border.width: 1
                    }
                }

                Column {
                    id: texts
                    anchors.left: badge.right
                    anchors.leftMargin: card.spacing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    CustomTextWidget {
                        objectName: "notificationTitle"
                        width: parent.width
                        label: card.title
                        fontSize: 5.8
                        fontWeight: card.unread ? Font.Bold : Font.DemiBold
                        color: AppLightColors.grey33
                        Accessible.ignored: true
                    }
                    CustomTextWidget {
                        objectName: "notificationDate"
                        width: parent.width
                        label: card.dateText
                        fontSize: 4.8
                        fontWeight: Font.Normal
                        color: "#7A7A7A"
                        Accessible.ignored: true
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
