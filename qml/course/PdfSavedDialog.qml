import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumeno
import Lumeno.Core

// Tells where a downloaded PDF was saved: "فتح" closes the dialog and opens the file with
// the desktop's PDF viewer, "الغاء" (or Esc) just closes it. Destroys itself once closed.
Popup {
    id: dialog
    objectName: "pdfSavedDialog"

    property string path: ""
    signal openRequested(string path)
    signal finished()

    readonly property string language: Translations.language
    property bool openChosen: false
    // Text grows with the window like the rest of the client, within readable bounds.
    readonly property real textSize: Math.max(14, Math.min(22, Sizes.sp(4.6)))

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Math.max(520, (parent ? parent.width : 0) * 0.36), (parent ? parent.width : 0) - 48)
    padding: 20
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: Navigator.overlayOpened(dialog)
    onAboutToHide: Navigator.overlayClosed(dialog)
    onOpened: openButton.forceActiveFocus()
    onClosed: {
        if (openChosen)
            dialog.openRequested(path)
        dialog.finished()
        dialog.destroy()
    }

    background: Rectangle {
        radius: 14
        color: "white"
    }

    contentItem: Column { // qmllint disable deferred-property-id
        spacing: 14
        Accessible.role: Accessible.Dialog
        Accessible.name: "تم تحميل الملف"
        // The pop-up's own node around it, a second dialog without a name, stays out of the tree.
        Component.onCompleted: if (parent) parent.Accessible.ignored = true
        Text {
            objectName: "pdfSavedTitle"
            width: parent.width
            text: "تم تحميل الملف"
            color: AppLightColors.primaryColor
            font.family: AppThemes.fontFamily
            font.pixelSize: dialog.textSize + 4
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Column {
            width: parent.width
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: savedText.text + dialog.path
            Text {
                id: savedText
                objectName: "pdfSavedText"
                width: parent.width
                text: { dialog.language; return qsTr("pdfDownloadedTo") }
                color: "#333333"
                font.family: AppThemes.fontFamily
                font.pixelSize: dialog.textSize
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            // The path on its own line: it reads left to right in either language (the mark
            // keeps its leading "/" in front in Arabic too, where the line starts right to left).
            Text {
                objectName: "pdfSavedPath"
                width: parent.width
                text: "\u200E" + dialog.path
                textFormat: Text.PlainText
                color: "#333333"
                font.family: AppThemes.fontFamily
                font.pixelSize: dialog.textSize
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignLeft
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            CustomButton {
                id: cancelButton
                objectName: "pdfCancelButton"
                width: Math.max(110, implicitWidth)
                height: Math.max(44, dialog.textSize * 2.6)
                label: "الغاء"
                labelFontSize: dialog.textSize / Sizes.sp(1)
                backgroundColor: "white"
                borderColor: AppLightColors.primaryColor
                labelColor: AppLightColors.primaryColor
                KeyNavigation.right: openButton
                pressAction: function() { dialog.close() }
            }
            CustomButton {
                id: openButton
                objectName: "pdfOpenButton"
                width: Math.max(110, implicitWidth)
                height: Math.max(44, dialog.textSize * 2.6)
                label: "فتح"
                labelFontSize: dialog.textSize / Sizes.sp(1)
                labelColor: "white"
                KeyNavigation.left: cancelButton
                pressAction: function() { dialog.openChosen = true; dialog.close() }
            }
        }
    }
}
