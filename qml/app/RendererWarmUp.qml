import QtQuick
import Lumeno

// One of each kind of thing the login screen draws (text in the typeface's weights, as its
// fields' text is drawn too, rounded and bordered boxes, pictures from files and from the image providers, a
// painted shadow), opaque and half transparent as the screen is while it fades in, drawn
// under a cover of the window's colour. The gate shows it while it waits its second, so the
// renderer prepares the programs these need then, and the login screen's first frames do
// not wait for them (with a software renderer that is about a tenth of a second).
// Nothing of it can be seen, reached or read out.
Item {
    id: root
    objectName: "rendererWarmUp"

    // The colour the cover takes: the window's, so the gate looks the same with it.
    property color coverColor: "white"

    Accessible.ignored: true
    enabled: false

    component Sample: Column {
        spacing: 2
        Repeater {
            model: [Font.Normal, Font.Medium, Font.DemiBold, Font.Bold]
            Text {
                required property int modelData
                text: "تسجيل الدخول Login 7XXXXXXXX"
                font.family: AppThemes.fontFamily
                font.pixelSize: 18
                font.weight: modelData
                color: AppThemes.colorScheme.primary
            }
        }
        Rectangle { width: 120; height: 36; radius: 10; color: "white"; border.width: 1; border.color: "#E0E0E0" }
        Rectangle { width: 120; height: 36; radius: 10; color: AppThemes.colorScheme.primary }
        Rectangle { width: 120; height: 36; color: "#E0E0E0" }
        Row {
            spacing: 2
            Image { width: 48; height: 48; sourceSize.width: 48; sourceSize.height: 48; source: ViewHelpers.appLogo(48) }
            Image { width: 24; height: 24; sourceSize.width: 24; sourceSize.height: 24; source: "qrc:/assets/svgs/language.svg" }
            Image { width: 24; height: 24; sourceSize.width: 24; sourceSize.height: 24; source: "image://tinted/868686/visibility" }
            Image { width: 32; height: 24; sourceSize.width: 32; sourceSize.height: 24; source: "image://rounded/20/flags/jo.svg" }
        }
        Item {
            width: 120
            height: 36
            clip: true
            BoxShadow {
                anchors.fill: parent
                anchors.margins: 8
                radius: 12
                shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.08), 24, 6)]
            }
        }
    }

    Row {
        Sample {}
        Sample { opacity: 0.5 }
    }

    Rectangle {
        anchors.fill: parent
        color: root.coverColor
    }
}
