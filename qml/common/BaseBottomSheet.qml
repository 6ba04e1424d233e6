import QtQuick
import QtQuick as Q
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumeno.Core

// A modal sheet from the bottom of the window, usually opened by
// ViewHelpers.baseBottomSheet(content). Over a dimmed window: a white panel with rounded
// top corners, as wide as the window up to 720 pixels and centred, holding the close
// button in its top end corner above the content. A click on the
// space above the panel closes the sheet; a click on the panel only takes the keyboard
// focus away. Escape, the close button and the navigator's "close the top" close it too.
// A content item that declares `property var sheet` gets the sheet and can close it with a
// result through sheet.done(result).
Popup {
    id: sheet

    property Component content: null
    // Set on the content item when it is made, before its `sheet`.
    property var contentProperties: ({})
    property var result: undefined
    // Destroys itself once closed (set for sheets opened through ViewHelpers).
    property bool destroyOnClose: false

    // Sent once the sheet has closed, with its result.
    signal finished(var result)

    function done(value) {
        result = value
        close()
    }

    // A route pushed while the sheet is open (the country screen from a flag in the sheet,
    // say) goes above it: the sheet steps aside, keeping its state, until that route closes.
    property int openedAtDepth: -1

    // A desktop sheet: no wider than this (logical pixels), centred in a wider window.
    readonly property real maximumWidth: 720
    // The close button's margin from the panel's top and end edges.
    readonly property real closeInset: 14
    // The dimmed space kept above the tallest panel: a click there closes the sheet.
    readonly property real topGap: 52 + Sizes.h(16)
    // How far the panel reaches up from the window's bottom edge, once it has slid in.
    readonly property real panelHeight: panel.height
    readonly property bool covered: opened && openedAtDepth >= 0 && Navigator.routes.length > openedAtDepth

    parent: T.Overlay.overlay
    x: 0
    // Moved below the window while covered: the overlay keeps every click that falls inside
    // an open sheet's area, whatever the sheet's state.
    y: covered ? (parent ? parent.height : 0) + 100 : 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: !covered
    dim: !covered
    focus: true
    enabled: !covered
    opacity: covered ? 0 : 1
    closePolicy: covered ? Popup.NoAutoClose : Popup.CloseOnEscape
    background: null

    T.Overlay.modal: Rectangle {
        color: "#8A000000"
    }

    // While open, the navigator's "close the top" closes the sheet before any route.
    onAboutToShow: {
        openedAtDepth = Navigator.routes.length
        Navigator.overlayOpened(sheet)
        ViewHelpers.sheetOpened(sheet)
    }
    Component.onDestruction: ViewHelpers.sheetClosed(sheet)
    // Back from the route above: the keyboard returns to the sheet.
    onCoveredChanged: if (!covered && opened) area.forceActiveFocus()
    onAboutToHide: {
        Navigator.overlayClosed(sheet)
        ViewHelpers.sheetClosed(sheet)
    }
    onClosed: {
        sheet.finished(sheet.result)
        if (destroyOnClose)
            sheet.destroy()
    }

    enter: Transition {
        NumberAnimation { target: slide; property: "y"; from: sheet.height; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { target: slide; property: "y"; from: 0; to: sheet.height; duration: 200; easing.type: Easing.InCubic }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        id: area
        objectName: "bottomSheet"
        LayoutMirroring.enabled: Translations.rightToLeft
        LayoutMirroring.childrenInherit: true
        // The sheet's node in the accessibility tree, named by its content's "sheetTitle". The
        // pop-up's own node around it, a second dialog without a name, stays out of the tree.
        Accessible.role: Accessible.Dialog
        Accessible.name: loadedContent && loadedContent.sheetTitle !== undefined ? loadedContent.sheetTitle : ""
        // The content, any view: its "sheetTitle" is read when it has one.
        readonly property var loadedContent: contentLoader.item
        Component.onCompleted: if (parent) parent.Accessible.ignored = true
        // Esc closes the sheet (listed by the keyboard sheet; the pop-up's close policy does it).
        KeyContext {
            name: "sheet"
        }

        // The transparent space around the panel.
        MouseArea {
            objectName: "bottomSheetBarrier"
            anchors.fill: parent
            onClicked: sheet.close()
        }

        Column {
            id: body
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            // As wide as the window up to a desktop line's length, centred.
            width: Math.min(parent.width, sheet.maximumWidth)
            transform: Translate { id: slide }

            // The space above the panel, left clickable to close the sheet.
            Item {
                width: parent.width
                height: sheet.topGap
            }
            Rectangle {
                id: panel
                objectName: "bottomSheetPanel"
                width: parent.width
                height: Math.min(header.height + contentLoader.implicitHeight, area.height - sheet.topGap)
                radius: 30
                color: "white"

                // Square bottom corners: only the top ones are rounded.
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: Math.min(parent.height, parent.radius)
                    color: parent.color
                }
                MouseArea {
                    anchors.fill: parent
                    onPressed: area.forceActiveFocus()
                }
                // The close button, in the panel's top end corner.
                Item {
                    id: header
                    width: parent.width
                    height: closeButton.height + sheet.closeInset
                    CloseButton {
                        id: closeButton
                        fill: "#F3F3F5"
                        anchors.right: parent.right
                        anchors.rightMargin: sheet.closeInset
                        anchors.bottom: parent.bottom
                    }
                }
                Q.Loader {
                    id: contentLoader
                    anchors.top: header.bottom
                    width: parent.width
                    height: parent.height - header.height
                    sourceComponent: sheet.content
                    onLoaded: {
                        for (const name in sheet.contentProperties)
                            item[name] = sheet.contentProperties[name]
                        if ("sheet" in item)
                            item.sheet = sheet
                    }
                }
            }
        }
    }
}
