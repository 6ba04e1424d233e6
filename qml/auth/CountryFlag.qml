import QtQuick
import Lumeno.Core

// The flag of a country, with slightly rounded corners. A click, or Enter while it has the
// keyboard, opens the country screen.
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

    // The corners' radius, an eighth of the height and at least 2, as a share (per cent) of
    // the height: the picture provider draws at its own pixel size.
    readonly property int cornerPercent: Math.min(50, Math.round(100 * Math.max(2, height / 8) / Math.max(1, height)))

    // Rounded by the picture provider: one texture, no mask layer.
    Image {
        id: flag
        objectName: "countryFlag"
        anchors.fill: parent
        // Drawn once the flag has its size, at both sides at once (each change of the size or
        // the corners draws it again).
        source: width > 0 && height > 0
                ? "image://rounded/" + root.cornerPercent + "/flags/" + root.isoCode.toLowerCase() + ".svg" : ""
        sourceSize: ViewHelpers.pictureSize(width * 2, height * 2)
        fillMode: Image.Stretch
        smooth: true
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }

    // The keyboard reaches it after the number it belongs to: Enter or Space opens the
    // country screen.
    activeFocusOnTab: opensCountryScreen && enabled
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    Keys.onSpacePressed: root.activate()
    Rectangle {
        objectName: "countryFlagFocusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: AppThemes.colorScheme.primary
        visible: root.activeFocus
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.countryName !== "" ? root.countryName : root.isoCode
    Accessible.description: qsTr("countryList")
    Accessible.onPressAction: root.activate()
}
