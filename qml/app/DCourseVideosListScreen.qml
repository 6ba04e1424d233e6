import QtQuick
import Lumeno
import Lumeno.Core

// The course content route: the purchase record arrives as the route's argument; until
// the course screen is built its title stands on a plain page.
PlainPage {
    objectName: "DCourseVideosListScreen"
    routeName: "/dektop-course-videos"
    readonly property var course: CatalogueShell.purchasedCourse(routeArgument)
    title: course.title !== "" ? course.title : "Course Content"
}
