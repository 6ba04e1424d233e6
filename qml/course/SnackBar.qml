import QtQuick
import Lumeno
import Lumeno.Core

// A short message at the bottom of a screen, shown for four seconds (a new one replaces it).
// With an action (a translation key), the bar carries a button for it, takes the keyboard
// focus and stays ten seconds; `dismissed` tells that it went without the action.
Rectangle {
    id: bar

    property string text: ""
    property string actionLabel: ""
    property bool shown: false
    readonly property string language: Translations.language
    // Its action has the keyboard focus.
    readonly property bool holdsFocus: shown && actionButton.visible && actionButton.activeFocus
    readonly property real textSize: Math.max(14, Math.min(22, Sizes.sp(4.6)))

    signal actionTriggered()
    signal dismissed()

    function show(message, action) {
        const hadAction = shown && actionLabel !== ""
        text = message
        actionLabel = action === undefined ? "" : action
        shown = true
        hideTimer.interval = actionLabel !== "" ? 10000 : 4000
        hideTimer.restart()
        if (hadAction)
            dismissed()
        if (actionLabel !== "")
            actionButton.forceActiveFocus()
    }

    visible: shown || opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200 } }
    // The room the action takes beside the text.
    readonly property real actionRoom: actionButton.visible ? actionButton.width + row.spacing : 0
    width: Math.min(label.implicitWidth + actionRoom + 40, (parent ? parent.width : 400) - 32)
    height: Math.max(label.height, actionButton.visible ? actionButton.height : 0) + 24
    radius: 8
    color: "#323232"

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 16
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bar.width - 40 - bar.actionRoom)
            text: bar.text
            color: "white"
            font.family: AppThemes.fontFamily
            font.pixelSize: bar.textSize
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        CustomButton {
            id: actionButton
            objectName: "snackBarAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.actionLabel !== ""
            height: Math.max(40, bar.textSize * 2.2)
            label: bar.actionLabel
            labelFontSize: bar.textSize / Sizes.sp(1)
            labelColor: "white"
            pressAction: function() {
                bar.shown = false
                hideTimer.stop()
                bar.actionTriggered()
            }
        }
    }
    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: {
            bar.shown = false
            if (bar.actionLabel !== "")
                bar.dismissed()
        }
    }
}
