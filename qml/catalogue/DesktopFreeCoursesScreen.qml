import QtQuick
import Lumeno
import Lumeno.Core

// The platform's free courses, each opened like a bought one. Opened with an empty list it
// asks for them again; otherwise it shows what the catalogue holds.
CourseGridScreen {
    id: page
    objectName: "DesktopFreeCoursesScreen"

    readonly property SharedCoursesController catalogue: Services.find("SharedCoursesController") as SharedCoursesController

    title: "دورات مجانيه"
    model: catalogue ? catalogue.freeClasses : null
    loading: catalogue ? catalogue.isCatalogueLoading : false

    Component.onCompleted: if (catalogue && catalogue.freeClasses.count === 0) catalogue.requestFreeClasses()
}
