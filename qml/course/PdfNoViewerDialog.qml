import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumeno
import Lumeno.Core

// "فتح" found no application for PDF files: says so, names the folder the file is in, and
// offers to open that folder in the file manager or to copy its path. Esc or "إغلاق" closes
// it; it destroys itself once closed.
Popup {
    id: dialog
    objectName: "pdfNoViewerDialog"

    property string path: ""
    readonly property string folder: opener.folderOf(path)
    readonly property string fileName: path.substring(path.lastIndexOf("/") + 1)
    signal finished()

    readonly property string language: Translations.language
    // What the dialog says under the folder after a button: a translation key, or nothing.
    property string note: ""
    readonly property real textSize: Math.max(14, Math.min(22, Sizes.sp(4.6)))

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Math.max(560, (parent ? parent.width : 0) * 0.4), (parent ? parent.width : 0) - 48)
    padding: 20
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: Navigator.overlayOpened(dialog)
    onAboutToHide: Navigator.overlayClosed(dialog)
    onOpened: openFolderButton.forceActiveFocus()
    onClosed: {
        dialog.finished()
        dialog.destroy()
    }

    FileOpener {
        id: opener
        onFinished: (path, outcome) => {
            if (outcome === FileOpener.Opened)
                dialog.close()
            else
                dialog.note = "folderOpenFailed"
        }
    }

    background: Rectangle {
        radius: 14
        color: "white"
    }

    contentItem: Column { // qmllint disable deferred-property-id
        spacing: 14
        Accessible.role: Accessible.Dialog
        Accessible.name: titleText.text
        // The pop-up's own node around it, a second dialog without a name, stays out of the tree.
        Component.onCompleted: if (parent) parent.Accessible.ignored = true
        // Esc closes it (listed by the keyboard sheet; the pop-up's close policy does it).
        KeyContext {
            name: "sheet"
        }
        Text {
            id: titleText
            objectName: "pdfNoViewerTitle"
            width: parent.width
            text: { dialog.language; return qsTr("pdfNoViewerTitle") }
            color: AppLightColors.primaryColor
            font.family: AppThemes.fontFamily
            font.pixelSize: dialog.textSize + 4
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            id: messageText
            objectName: "pdfNoViewerText"
            width: parent.width
            text: { dialog.language; return qsTr("pdfNoViewerText").replace("%1", dialog.fileName) }
            textFormat: Text.PlainText
            color: "#333333"
            font.family: AppThemes.fontFamily
            font.pixelSize: dialog.textSize
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // The folder on its own line, left to right in either language (the mark keeps a
        // leading "/" at its start in an Arabic paragraph).
        Text {
            objectName: "pdfFolderPath"
            width: parent.width
            text: "\u200E" + dialog.folder
            textFormat: Text.PlainText
            color: "#333333"
            font.family: AppThemes.fontFamily
            font.pixelSize: dialog.textSize
            font.weight: Font.DemiBold
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: dialog.folder
        }
        // What "copy the path" puts on the clipboard.
        TextEdit {
            id: folderText
            visible: false
            text: dialog.folder
            textFormat: TextEdit.PlainText
            readOnly: true
        }
        Text {
            objectName: "pdfNoViewerNote"
            width: parent.width
            visible: dialog.note !== ""
            text: { dialog.language; return dialog.note !== "" ? qsTr(dialog.note) : "" }
            color: "#8A5A00"
            font.family: AppThemes.fontFamily
            font.pixelSize: dialog.textSize
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Flow {
            width: parent.width
            spacing: 10
            CustomButton {
                id: openFolderButton
                objectName: "pdfOpenFolderButton"
                width: Math.max(130, implicitWidth)
                height: Math.max(44, dialog.textSize * 2.6)
                label: "openFolder"
                labelFontSize: dialog.textSize / Sizes.sp(1)
                labelColor: "white"
                pressAction: function() { opener.openPath(dialog.folder) }
            }
            CustomButton {
                id: copyButton
                objectName: "pdfCopyPathButton"
                width: Math.max(130, implicitWidth)
                height: Math.max(44, dialog.textSize * 2.6)
                label: "copyPath"
                labelFontSize: dialog.textSize / Sizes.sp(1)
                backgroundColor: "white"
                borderColor: AppLightColors.primaryColor
                labelColor: AppLightColors.primaryColor
                pressAction: function() {
                    folderText.selectAll()
                    folderText.copy()
                    folderText.deselect()
                    dialog.note = "pathCopied"
                }
            }
            CustomButton {
                id: closeButton
                objectName: "pdfNoViewerClose"
                width: Math.max(110, implicitWidth)
                height: Math.max(44, dialog.textSize * 2.6)
                label: "close"
                labelFontSize: dialog.textSize / Sizes.sp(1)
                backgroundColor: "white"
                borderColor: AppLightColors.primaryColor
                labelColor: AppLightColors.primaryColor
                pressAction: function() { dialog.close() }
            }
        }
    }
}
