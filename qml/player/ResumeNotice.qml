import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core

// "Resumed at 12:34" with a "Start over" action, over the picture of a lesson that opened
// where the student had left it. Shown for a few seconds once the picture is up; the key
// table's "startOver" (Home) does what the button does while it shows.
Rectangle {
    id: notice
    objectName: "resumeNotice"

    // Where the lesson went on, as the player shows times ("12:34").
    property string timeText: ""
    property real unit: 14
    readonly property bool shown: hideTimer.running
    // How long it stays.
    property int duration: 6000

    signal startOverRequested()

    function show() { hideTimer.restart() }
    function hide() { hideTimer.stop() }

    visible: shown
    width: content.implicitWidth + unit * 1.4
    height: content.implicitHeight + unit * 0.8
    radius: unit * 0.5
    color: "#d9000000"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text

    Timer {
        id: hideTimer
        interval: notice.duration
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: notice.unit
        // Read in the interface's direction, whatever the player's own layout.
        LayoutMirroring.enabled: Translations.rightToLeft
        LayoutMirroring.childrenInherit: true

        Text {
            id: message
            objectName: "resumeNoticeText"
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            font.family: AppThemes.fontFamily
            font.pixelSize: notice.unit
            text: qsTr("resumedAt").arg(notice.timeText)
        }
        Button {
            id: startOver
            objectName: "startOverButton"
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            text: qsTr("startOver")
            padding: notice.unit * 0.35
            leftPadding: notice.unit * 0.7
            rightPadding: notice.unit * 0.7
            Accessible.name: text
            Accessible.onPressAction: clicked()
            background: Rectangle {
                radius: notice.unit * 0.4
                color: startOver.down ? "#66ffffff" : startOver.hovered ? "#44ffffff" : "#26ffffff"
                border.color: "#99ffffff"
                border.width: 1
            }
            contentItem: Text {
                objectName: "startOverText"
                text: startOver.text
                color: "white"
                font.family: AppThemes.fontFamily
                font.pixelSize: notice.unit
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: notice.startOverRequested()
        }
    }
}
