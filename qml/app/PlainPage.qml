import QtQuick
import QtQuick.Controls.Basic
import Lumeno

// A plain page for a route whose screen is still to come: its title and a way back.
Rectangle {
    id: page
    property string routeName
    property var routeArgument
    property string title: routeName
    color: AppThemes.current.scaffoldBackgroundColor

    Column {
        anchors.centerIn: parent
        spacing: Sizes.h(12)
        CustomTextWidget {
            anchors.horizontalCenter: parent.horizontalCenter
            label: page.title
            textThemeStyle: TextThemeStyleEnum.headlineSmall
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: Navigator.routes.length > 1
            text: qsTr("back")
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: Navigator.back()
        }
    }
}
