import QtQuick
import Lumeno

PlainPage {
    objectName: "AuthScreenD"
    routeName: "/dektop-login"
}
