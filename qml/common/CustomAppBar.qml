import QtQuick
import Lumeno.Core

// The app bar of a screen: a back button in a circle and the title.
//     CustomAppBar { width: parent.width; title: "countryList"; centerTitle: true }
Item {
    id: root

    property string title: ""               // text or translation key
    property bool centerTitle: false
    property var backAction: null           // closes the top route when none is given
    property color backgroundColor: "transparent"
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
            width: root.centerTitle ? Math.max(0, Math.min(implicitWidth, bar.width - 2 * (leading.width + 16)))
                                    : Math.max(0, bar.width - leading.width - 16)
            textAlign: root.centerTitle ? Text.AlignHCenter : Text.AlignLeft
        }
    }
}
