import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The course chooser: two large cards side by side, the free courses first and the
// student's own courses second. Each pushes its grid; back returns here.
Rectangle {
    id: page
    objectName: "DesktopAllCoursesScreen"

    // The width available to the row of cards decides their look.
    readonly property real margin: 40
    readonly property real rowWidth: body.width
    readonly property bool wideRow: rowWidth > 1200
    readonly property real pictureHeight: Sizes.h(wideRow ? 800 : 560)
    readonly property real gap: wideRow ? 48 : 24

    color: AppThemes.current.scaffoldBackgroundColor

    StackView.onActivated: freeCard.forceActiveFocus()
    // Esc goes back (the key table's "back").
    Keys.onPressed: (event) => {
        if (KeyBindings.action("page", event.key, event.modifiers) === "back") {
            Navigator.back()
            event.accepted = true
        }
    }
    KeyContext {
        name: "page"
    }

    CustomAppBar {
        id: appBar
        width: parent.width
        title: "الدورات"
        centerTitle: true
    }

    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: page.margin

        Row {
            id: cards
            objectName: "courseChooserCards"
            anchors.centerIn: parent
            spacing: page.gap

            HoverableCourseCard {
                id: freeCard
                objectName: "freeCoursesCard"
                width: (body.width - page.gap) / 2
                height: body.height
                imagePath: "assets/images/free_courses.jpg"
                title: "الدورات المجانية"
                pictureHeight: page.pictureHeight
                pressAction: () => Navigator.push("qrc:/Lumeno/DesktopFreeCoursesScreen.qml")
                KeyNavigation.right: myCard
                KeyNavigation.tab: myCard
            }
            HoverableCourseCard {
                id: myCard
                objectName: "myCoursesCard"
                width: (body.width - page.gap) / 2
                height: body.height
                imagePath: "assets/images/my_courses.jpg"
                title: "دوراتي"
                pictureHeight: page.pictureHeight
                pressAction: () => Navigator.push("qrc:/Lumeno/DesktopCourseScreen.qml")
                KeyNavigation.left: freeCard
                KeyNavigation.backtab: freeCard
            }
        }
    }
}
