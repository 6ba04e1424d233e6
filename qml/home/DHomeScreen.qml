import QtQuick
import Lumeno

PlainPage {
    objectName: "DHomeScreen"
    routeName: "/dektop-nav"
}
