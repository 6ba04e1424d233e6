import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The bar of the navigation shell: the two page items on the start side, the account
// menu on the end side.
Rectangle {
    id: bar
    objectName: "DNavbar"

    readonly property DNavController nav: Services.find("DNavController") as DNavController
    readonly property DHomeController home: Services.find("DHomeController") as DHomeController
    // The unread notifications, shown as a badge on their tab.
    readonly property int unread: home ? home.unreadCount : 0
    readonly property int selectedIndex: nav ? nav.selectedIndex : 0
    readonly property var items: [
        { icon: "qrc:/assets/svgs/home/home_outlined.svg", label: "home" },
        { icon: "qrc:/assets/svgs/home/notifications_outlined.svg", label: "notifications" }
    ]
    // Read when the bar is drawn; the bar is drawn anew with each visit of the shell.
    readonly property string userName: HomeShell.currentUserName
    readonly property string language: Translations.language
    readonly property color selectedColor: AppThemes.colorScheme.onSurface
    readonly property color idleColor: "#BDBDBD"
    readonly property int animationMs: 300
    readonly property real labelSize: 5.2

    implicitHeight: Sizes.h(70)
    height: implicitHeight
    color: AppThemes.colorScheme.primary

    Row {
        id: navItems
        objectName: "navItems"
        anchors.left: parent.left
        anchors.leftMargin: UIConstants.horizontalPaddingValue / 2
        height: parent.height
        spacing: Sizes.w(4)

        Repeater {
            model: bar.items

            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            delegate: AbstractButton {
                id: item
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.selectedIndex
                property color tint: selected ? bar.selectedColor : bar.idleColor

                objectName: "navItem" + index
                height: navItems.height
                leftPadding: Sizes.w(6)
                rightPadding: Sizes.w(6)
                focusPolicy: Qt.StrongFocus
                text: qsTr(modelData.label)

                Behavior on tint {
                    ColorAnimation { duration: bar.animationMs; easing.type: Easing.InOutCubic }
                }

                onClicked: if (bar.nav) bar.nav.selectItem(index)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                Accessible.role: Accessible.PageTab
                readonly property int badge: index === 1 ? bar.unread : 0
                Accessible.name: badge > 0 ? item.text + ", " + qsTr("unreadBadge").replace("%1", badge.toLocaleString(Qt.locale(bar.language), "f", 0))
                                           : item.text
                Accessible.selected: item.selected
                Accessible.onPressAction: item.clicked()

                HoverHandler { cursorShape: Qt.PointingHandCursor }

                contentItem: Item { // qmllint disable deferred-property-id
                    implicitWidth: itemRow.implicitWidth
                    implicitHeight: itemRow.implicitHeight
                    Row {
                        id: itemRow
                        anchors.centerIn: parent
                        spacing: Sizes.w(3)
                        IconImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Sizes.sp(bar.labelSize * 1.35)
                            height: width
                            sourceSize.width: Math.ceil(width)
                            sourceSize.height: Math.ceil(height)
                            source: item.modelData.icon
                            color: item.tint
                        }
                        CustomTextWidget {
                            objectName: "navLabel" + item.index
                            anchors.verticalCenter: parent.verticalCenter
                            label: item.modelData.label
                            fontSize: bar.labelSize
                            fontWeight: item.selected ? Font.DemiBold : Font.Medium
                            color: item.tint
                            Accessible.ignored: true
                        }
                        Rectangle {
                            objectName: "navBadge" + item.index
                            anchors.verticalCenter: parent.verticalCenter
                            visible: item.badge > 0
                            height: Math.max(18, Sizes.sp(bar.labelSize * 1.1))
                            width: Math.max(height, badgeText.implicitWidth + height * 0.6)
                            radius: height / 2
                            color: "#C94127"
                            Text {
                                id: badgeText
                                objectName: "navBadgeText" + item.index
                                anchors.centerIn: parent
                                text: item.badge > 99 ? "99+" : item.badge.toLocaleString(Qt.locale(bar.language), "f", 0)
                                color: "white"
                                font.family: AppThemes.fontFamily
                                font.pixelSize: parent.height * 0.62
                                font.bold: true
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                background: Item {
                    // The thin border under the selected item.
                    Rectangle {
                        objectName: "navBorder" + item.index
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width
                        height: Math.max(2, Sizes.h(3))
                        radius: height / 2
                        color: bar.selectedColor
                        opacity: item.selected ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation { duration: bar.animationMs; easing.type: Easing.InOutCubic }
                        }
                    }
                    // The hover tint is the fill's alpha alone, so the focus ring shows
                    // without a hover.
                    Rectangle {
                        objectName: "navItemHighlight"
                        anchors.fill: parent
                        anchors.margins: Sizes.h(6)
                        radius: Sizes.r(8)
                        color: Qt.rgba(1, 1, 1, item.down ? 0.16 : item.hovered ? 0.08 : 0)
                        border.width: item.visualFocus ? 2 : 0
                        border.color: "white"
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // The account menu: the user's name, and the logout under it.
    AbstractButton {
        id: accountButton
        objectName: "accountButton"
        anchors.right: parent.right
        anchors.rightMargin: UIConstants.horizontalPaddingValue / 2
        anchors.verticalCenter: parent.verticalCenter
        readonly property real maxWidth: Math.max(0, bar.width - navItems.width - UIConstants.horizontalPaddingValue * 2)
        height: parent.height - Sizes.h(16)
        // The name takes the room the bar has; only a longer one is elided (whole in the tooltip).
        readonly property real nameWidth: Math.ceil(nameMetrics.advanceWidth) + 1
        width: Math.min(maxWidth, accountIcon.width + accountRow.spacing + nameWidth + leftPadding + rightPadding)
        leftPadding: Sizes.w(5)
        rightPadding: Sizes.w(5)
        focusPolicy: Qt.StrongFocus
        text: bar.userName !== "" ? bar.userName : qsTr("username")
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        onClicked: accountMenu.opened ? accountMenu.close() : accountMenu.open()
        // The account menu holds the language choice: Ctrl+Shift+L works while the bar shows.
        KeyContext {
            name: "language"
        }

        Accessible.role: Accessible.ButtonMenu
        Accessible.name: qsTr("accountMenu") + ": " + accountButton.text
        Accessible.onPressAction: accountButton.clicked()

        HoverHandler { cursorShape: Qt.PointingHandCursor }
        ToolTip.visible: hovered && nameText.truncated && !accountMenu.opened
        ToolTip.text: accountButton.text
        ToolTip.delay: 500

        // The name's own width, measured apart: an eliding text's implicit width can follow
        // the width it was once given.
        TextMetrics {
            id: nameMetrics
            font: nameText.font
            text: nameText.text
        }

        background: Rectangle {
            objectName: "accountHighlight"
            radius: Sizes.r(8)
            color: Qt.rgba(1, 1, 1, accountButton.down || accountMenu.opened ? 0.16 : accountButton.hovered ? 0.08 : 0)
            border.width: accountButton.visualFocus ? 2 : 0
            border.color: "white"
        }

        contentItem: Row { // qmllint disable deferred-property-id
            id: accountRow
            spacing: Sizes.w(3)
            IconImage {
                id: accountIcon
                anchors.verticalCenter: parent.verticalCenter
                width: Sizes.sp(bar.labelSize * 1.5)
                height: width
                sourceSize.width: Math.ceil(width)
                sourceSize.height: Math.ceil(height)
                source: "qrc:/assets/svgs/home/account_circle.svg"
                color: bar.selectedColor
            }
            CustomTextWidget {
                id: nameText
                objectName: "userName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(accountButton.nameWidth, accountButton.availableWidth - accountIcon.width - accountRow.spacing))
                label: bar.userName !== "" ? bar.userName : "username"
                fontSize: bar.labelSize
                fontWeight: Font.DemiBold
                color: bar.selectedColor
                Accessible.ignored: true
            }
        }

        Menu {
            id: accountMenu
            objectName: "accountMenu"
            y: accountButton.height
            x: Translations.rightToLeft ? 0 : accountButton.width - width
            padding: Sizes.h(4)
            modal: false

            onAboutToShow: Navigator.overlayOpened(accountMenu)
            onAboutToHide: Navigator.overlayClosed(accountMenu)

            background: Rectangle {
                implicitWidth: Math.max(Sizes.w(70), accountButton.width)
                color: "white"
                radius: Sizes.r(8)
                border.color: "#E1E1E1"
                BoxShadow {
                    anchors.fill: parent
                    z: -1
                    radius: parent.radius
                    shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.12), 16, 4)]
                }
            }

            MenuItem {
                id: languageItem
                objectName: "languageItem"
                text: Translations.otherLanguageName
                LayoutMirroring.enabled: Translations.rightToLeft
                LayoutMirroring.childrenInherit: true
                implicitHeight: Math.max(Sizes.h(44), languageLabel.implicitHeight + Sizes.h(8))
                onTriggered: Translations.switchLanguage()

                Accessible.role: Accessible.MenuItem
                Accessible.name: qsTr("changeLanguage") + ": " + languageItem.text
                Accessible.onPressAction: languageItem.triggered()

                HoverHandler { cursorShape: Qt.PointingHandCursor }

                background: Rectangle {
                    color: languageItem.highlighted || languageItem.hovered ? "#EEF3FB" : "transparent"
                    radius: Sizes.r(6)
                }
                contentItem: Row { // qmllint disable deferred-property-id
                    spacing: Sizes.w(3)
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Sizes.sp(bar.labelSize * 1.3)
                        height: width
                        sourceSize.width: Math.ceil(width)
                        sourceSize.height: Math.ceil(height)
                        source: "qrc:/assets/svgs/language.svg"
                        color: AppThemes.colorScheme.primary
                    }
                    Text {
                        id: languageLabel
                        anchors.verticalCenter: parent.verticalCenter
                        text: languageItem.text
                        font.pixelSize: Sizes.sp(bar.labelSize)
                        font.weight: Font.DemiBold
                        color: "#1F1F1F"
                    }
                }
            }

            MenuItem {
                id: logoutItem
                objectName: "logoutItem"
                text: qsTr("logout")
                LayoutMirroring.enabled: Translations.rightToLeft
                LayoutMirroring.childrenInherit: true
                implicitHeight: Math.max(Sizes.h(44), logoutLabel.implicitHeight + Sizes.h(8))
                onTriggered: HomeShell.logout()

                Accessible.role: Accessible.MenuItem
                Accessible.name: logoutItem.text
                Accessible.onPressAction: logoutItem.triggered()

                HoverHandler { cursorShape: Qt.PointingHandCursor }

                background: Rectangle {
                    color: logoutItem.highlighted || logoutItem.hovered ? "#FDECEC" : "transparent"
                    radius: Sizes.r(6)
                }
                contentItem: Row { // qmllint disable deferred-property-id
                    spacing: Sizes.w(3)
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Sizes.sp(bar.labelSize * 1.3)
                        height: width
                        sourceSize.width: Math.ceil(width)
                        sourceSize.height: Math.ceil(height)
                        source: "qrc:/assets/svgs/home/logout.svg"
                        color: "#E53935"
                        mirror: Translations.rightToLeft
                    }
                    CustomTextWidget {
                        id: logoutLabel
                        anchors.verticalCenter: parent.verticalCenter
                        label: "logout"
                        fontSize: bar.labelSize
                        fontWeight: Font.DemiBold
                        color: "#E53935"
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
