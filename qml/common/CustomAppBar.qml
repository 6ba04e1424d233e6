import QtQuick
import Lumeno.Core

// The app bar of a screen: a back button in a circle, the title, and what the screen puts
// at the bar's end (`trailing`), which the title keeps clear of.
//     CustomAppBar { width: parent.width; title: "countryList"; centerTitle: true }
Item {
    id: root

    property string title: ""               // text or translation key
    property bool centerTitle: false
    property var backAction: null           // closes the top route when none is given
    property color backgroundColor: "transparent"
    // Items at the bar's end, centred on its height.
    property alias trailing: trailingSlot.data
    // Space the host's system bars take at the top of the window; none on the desktop.
    readonly property real topInset: 0

    implicitWidth: Sizes.fw(1)
    implicitHeight: 56 + topInset

    Accessible.role: Accessible.ToolBar
    Accessible.name: titleText.text

    Rectangle {
        anchors.fill: parent
        color: root.backgroundColor
    }

    Item {
        id: bar
        anchors.fill: parent
        anchors.leftMargin: Sizes.w(10)
        anchors.rightMargin: Sizes.w(10)
        anchors.topMargin: 10 + root.topInset
        anchors.bottomMargin: 10 + root.topInset

        Item {
            id: leading
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Sizes.w(40)

            CircleIconButton {
                objectName: "appBarBack"
                anchors.centerIn: parent
                width: parent.width
                height: Math.min(implicitHeight, parent.height)
                icon.source: "qrc:/assets/svgs/arrow_back.svg"
                iconSize: Sizes.w(2.4)
                useContainerBorder: true
                iconColor: AppThemes.colorScheme.inverseSurface !== undefined
                           ? AppThemes.colorScheme.inverseSurface : AppThemes.colorScheme.onSurface
                matchTextDirection: true
                accessibleName: "back"
                pressAction: () => root.backAction ? root.backAction() : Navigator.back()
            }
        }

        Item {
            id: trailingSlot
            objectName: "appBarTrailing"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            // As wide as its widest shown item.
            width: {
                let widest = 0
                for (let i = 0; i < children.length; ++i) {
                    if (children[i].visible)
                        widest = Math.max(widest, children[i].width)
                }
                return widest
            }
            // The space the title leaves on each side when it is centred.
            readonly property real reserved: Math.max(leading.width, width)
        }

        CustomTextWidget {
            id: titleText
            objectName: "appBarTitle"
            label: root.title
            textThemeStyle: TextThemeStyleEnum.titleLarge
            fontSize: Responsive.isTablet ? 6 : 16
            anchors.verticalCenter: parent.verticalCenter
            // Beside the back button, or centred in the bar while it fits between the ends.
            anchors.left: root.centerTitle ? undefined : leading.right
            anchors.leftMargin: 16
            anchors.horizontalCenter: root.centerTitle ? parent.horizontalCenter : undefined
            width: root.centerTitle ? Math.max(0, Math.min(implicitWidth, bar.width - 2 * (trailingSlot.reserved + 16)))
                                    : Math.max(0, bar.width - leading.width - 16 - (trailingSlot.width > 0 ? trailingSlot.width + 16 : 0))
            textAlign: root.centerTitle ? Text.AlignHCenter : Text.AlignLeft
        }
    }
}
