import QtQuick
import QtQuick.Controls.impl
import Lumeno

// One of each kind of thing the login screen draws (text in the weights it uses, as its
// fields' text is drawn too, a text cursor, an underline, rounded and bordered boxes,
// pictures from files, tinted and from the image providers, a painted shadow), opaque and
// half transparent as the screen is while it fades in, each also inside a clip as the
// screen's scrolling card is, drawn under a cover of the window's colour. The gate shows it
// while it waits its second, so the renderer prepares the programs these need then, and the
// login screen's first frames do not wait for them (with a software renderer, about a tenth
// of a second). Nothing of it can be seen, reached or read out.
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
            model: [Font.Normal, Font.Medium, Font.DemiBold]
            Text {
                required property int modelData
                text: "تسجيل الدخول Login 7XXXXXXXX"
                font.family: AppThemes.fontFamily
                font.pixelSize: 18
                font.weight: modelData
                color: AppThemes.colorScheme.primary
            }
        }
        TextInput {
            text: "7XXXXXXX"
            font.family: AppThemes.fontFamily
            font.pixelSize: 16
            readOnly: true
            cursorVisible: true
            Accessible.ignored: true
        }
        Text {
            text: "نسيت كلمة المرور"
            font.family: AppThemes.fontFamily
            font.pixelSize: 16
            font.underline: true
        }
        Rectangle { width: 120; height: 36; radius: 10; color: "white"; border.width: 1; border.color: "#E0E0E0" }
        Rectangle { width: 120; height: 36; radius: 10; color: AppThemes.colorScheme.primary }
        Rectangle { width: 120; height: 36; color: "#E0E0E0" }
        Row {
            spacing: 2
            Image { width: 48; height: 48; sourceSize.width: 48; sourceSize.height: 48; source: ViewHelpers.appLogo(48) }
            IconImage {
                width: 19
                height: 19
                sourceSize.width: 19
                sourceSize.height: 19
                source: "qrc:/assets/svgs/language.svg"
                color: AppThemes.colorScheme.primary
            }
            Image { width: 24; height: 24; sourceSize.width: 24; sourceSize.height: 24; source: "image://tinted/868686/visibility" }
            Image { width: 32; height: 24; sourceSize.width: 32; sourceSize.height: 24; source: "image://rounded/20/flags/jo.svg" }
        }
        BoxShadow {
            width: 120
            height: 36
            radius: 12
            shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.08), 24, 6)]
        }
    }
    // Room enough for a sample.
    component Clipped: Item {
        width: 320
        height: 420
        clip: true
    }

    Row {
        spacing: 24
        Sample {}
        Sample { opacity: 0.5 }
        Clipped { Sample {} }
        Clipped { Sample { opacity: 0.5 } }
    }

    Rectangle {
        anchors.fill: parent
        color: root.coverColor
    }
}
