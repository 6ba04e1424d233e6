import QtQuick
import Lumeno
import Lumeno.Core

// The student's bought courses. Opened with an empty list it asks for the purchases;
// otherwise it shows what the home controller holds, without a refresh.
CourseGridScreen {
    id: page
    objectName: "DesktopCourseScreen"

    readonly property DHomeController home: Services.find("DHomeController") as DHomeController

    title: "دوراتي"
    model: home ? home.purchasedCourses : null
    loading: home ? home.isPurchasesLoading : false

    Component.onCompleted: if (home && home.purchasedCourses.count === 0) home.requestPurchasedCourses()

    // No purchases: say so, and lead to the free courses.
    Column {
        objectName: "myCoursesEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * UIConstants.horizontalPaddingValue, 560)
        spacing: Sizes.h(16)
        visible: !page.loading && page.home !== null && page.home.purchasedCourses.count === 0
        EmptyState {
            width: parent.width
            image: "assets/svgs/search_off.svg"
            title: "noCoursesYet"
            subtitle: "noCoursesYetHint"
        }
        CustomButton {
            objectName: "browseFreeCoursesButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 360)
            height: Math.max(Sizes.h(46), 44)
            label: "browseFreeCourses"
            activeFocusOnTab: true
            pressAction: () => Navigator.push("qrc:/Lumeno/DesktopFreeCoursesScreen.qml")
        }
    }
}
