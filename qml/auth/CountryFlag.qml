import QtQuick
import Qt5Compat.GraphicalEffects
import Lumeno.Core

// The flag of a country, with slightly rounded corners. A click opens the country screen.
Item {
    id: root

    property string isoCode: "JO"
    property string countryName: ""
    // Whether a click pushes the country screen.
    property bool opensCountryScreen: true

    readonly property string language: Translations.language

    signal clicked()

    implicitWidth: Sizes.w(12)
    implicitHeight: implicitWidth * 3 / 4

    function activate() {
        root.clicked()
        if (opensCountryScreen)
            Navigator.push("qrc:/Lumeno/DCountryScreen.qml")
    }

    Image {
        id: flag
        objectName: "countryFlag"
        anchors.fill: parent
        source: "qrc:/assets/svgs/flags/" + root.isoCode.toLowerCase() + ".svg"
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        fillMode: Image.Stretch
        smooth: true
        visible: false
    }
    Rectangle {
        id: corners
        anchors.fill: parent
        radius: Math.max(2, height / 8)
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: flag
        maskSource: corners
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.countryName !== "" ? root.countryName : root.isoCode
    Accessible.description: qsTr("countryList")
    Accessible.onPressAction: root.activate()
}
