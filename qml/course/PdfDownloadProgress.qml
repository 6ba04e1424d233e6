import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// A PDF download in progress: the loading animation, the bytes received (and the share
// when the size is known), and a button that cancels it. Esc cancels too. Narrow enough
// for the course's side column: its texts wrap.
FocusScope {
    id: root
    objectName: "pdfDownloadProgress"

    property real received: 0
    property real total: -1
    property bool running: true
    // What a broken download waits for before it goes on (a translation key), or nothing.
    property string note: ""

    signal cancelRequested()

    readonly property string language: Translations.language
    readonly property bool sizeKnown: total > 0
    readonly property real textSize: Math.max(14, Math.min(22, Sizes.sp(4.6)))
    readonly property int percent: sizeKnown ? Math.min(100, Math.floor(100 * received / total)) : 0

    // Below a megabyte the sizes read in kilobytes (a few kilobytes read 0.0 MB); megabytes
    // have two decimals below ten. The total, when known, chooses the unit of both.
    readonly property bool inKilobytes: (sizeKnown ? total : received) < 1024 * 1024
    function amount(bytes) {
        const value = bytes / (inKilobytes ? 1024 : 1024 * 1024)
        return value.toLocaleString(Qt.locale(language), "f", value < 10 ? 2 : 1)
    }
    readonly property string progressText: {
        language
        const done = amount(received)
        if (!sizeKnown)
            return qsTr(inKilobytes ? "downloadReceivedKb" : "downloadReceived").replace("%1", done)
        return qsTr(inKilobytes ? "downloadReceivedOfKb" : "downloadReceivedOf").replace("%1", done)
            .replace("%2", amount(total)).replace("%3", percent.toLocaleString(Qt.locale(language), "f", 0))
    }

    Keys.onPressed: (event) => {
        if (running && KeyBindings.action("download", event.key, event.modifiers) === "cancel") {
            root.cancelRequested()
            event.accepted = true
        }
    }
    KeyContext {
        name: "download"
    }

    Column {
        anchors.centerIn: parent
        spacing: 14
        width: Math.min(parent.width - 32, Math.max(420, parent.width * 0.3))

        LoadingAnimation {
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            objectName: "downloadTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: { root.language; return qsTr("downloadingPdf") }
            wrapMode: Text.Wrap
            color: AppLightColors.primaryColor
            font.family: AppThemes.fontFamily
            font.pixelSize: root.textSize + 2
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ProgressBar {
            id: bar
            objectName: "downloadBar"
            width: parent.width
            from: 0
            to: 100
            value: root.percent
            indeterminate: !root.sizeKnown
            Accessible.role: Accessible.ProgressBar
            Accessible.name: progressLabel.text
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: "#E7E7E7"
            }
            contentItem: Item { // qmllint disable deferred-property-id
                implicitHeight: 6
                Rectangle {
                    objectName: "downloadBarFill"
                    // The share done fills from the line's start: the right in Arabic.
                    width: bar.indeterminate ? parent.width * 0.3 : bar.position * parent.width
                    height: parent.height
                    radius: 3
                    color: AppLightColors.primaryColor
                    x: bar.indeterminate ? slide.position * (parent.width - width) : bar.mirrored ? parent.width - width : 0
                    QtObject {
                        id: slide
                        property real position: 0
                    }
                    SequentialAnimation {
                        running: bar.indeterminate && bar.visible
                        loops: Animation.Infinite
                        NumberAnimation { target: slide; property: "position"; from: 0; to: 1; duration: 900; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: slide; property: "position"; from: 1; to: 0; duration: 900; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
        Text {
            id: progressLabel
            objectName: "downloadProgressText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.progressText
            wrapMode: Text.Wrap
            color: "#555555"
            font.family: AppThemes.fontFamily
            font.pixelSize: root.textSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "downloadNote"
            width: parent.width
            visible: root.note !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: { root.language; return root.note !== "" ? qsTr(root.note) : "" }
            color: "#8A5A00"
            font.family: AppThemes.fontFamily
            font.pixelSize: root.textSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        CustomButton {
            id: cancelButton
            objectName: "cancelDownload"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.running
            width: Math.max(140, implicitWidth)
            height: Math.max(44, root.textSize * 2.6)
            label: "cancel"
            labelFontSize: root.textSize / Sizes.sp(1)
            labelColor: "white"
            focus: true
            pressAction: function() { root.cancelRequested() }
        }
    }
}
