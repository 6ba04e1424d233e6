import QtQuick
import Lumeno

PlainPage {
    objectName: "DCourseVideosListScreen"
    routeName: "/dektop-course-videos"
}
