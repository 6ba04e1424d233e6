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
}
