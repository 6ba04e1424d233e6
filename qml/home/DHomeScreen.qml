import QtQuick
import QtQuick.Layouts
import Lumeno
import Lumeno.Core

// The navigation shell of a signed-in student: the bar on top and, below it, the page the
// navigation index selects (0 the home page, 1 the notifications). The index lives in the
// navigation controller, so a new login opens the page selected last.
Rectangle {
    id: page
    objectName: "DHomeScreen"

    property string routeName: "/dektop-nav"
    property var routeArgument

    readonly property DNavController nav: Services.find("DNavController") as DNavController

    color: AppThemes.current.scaffoldBackgroundColor

    DNavbar {
        id: navbar
        width: parent.width
        z: 1
    }

    StackLayout {
        id: pages
        objectName: "homePages"
        anchors.top: navbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        currentIndex: page.nav ? page.nav.selectedIndex : 0

        HomeScreen {
            objectName: "HomeScreen"
        }
        DNotificationsWidget {
            objectName: "DNotificationsWidget"
        }
    }
}
