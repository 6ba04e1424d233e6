import QtQuick
import Lumeno
import Lumeno.Core

// A short message at the bottom of a screen, shown for four seconds (a new one replaces it).
Rectangle {
    id: bar

    property string text: ""
    function show(message) {
        text = message
        shown = true
        hideTimer.restart()
    }
    property bool shown: false

    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200 } }
    width: Math.min(label.implicitWidth + 40, (parent ? parent.width : 400) - 32)
    height: label.implicitHeight + 24
    radius: 8
    color: "#323232"

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, bar.width - 40)
        text: bar.text
        color: "white"
        font.family: AppThemes.fontFamily
        font.pixelSize: Math.max(14, Math.min(22, Sizes.sp(4.6)))
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: bar.shown = false
    }
}
