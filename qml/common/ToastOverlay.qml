import QtQuick
import QtQuick.Templates as T
import Lumeno.Core

// Draws the toasts (the Toasts model) at the bottom of the window, over the routes and
// below the screen-capture cover: floating bars 10 pixels from the window's edges, sliding
// in and out over a second. While a bottom sheet is open they float above its panel, so
// they never hide the sheet's buttons. A click, or a swipe sideways, dismisses one.
Item {
    id: root
    objectName: "toastOverlay"

    readonly property int slideDuration: 1000
    // The window's overlay, once this item is in a window.
    readonly property Item overlay: Window.window ? T.Overlay.overlay : null
    // The height of the tallest panel of the open, uncovered bottom sheets: the toasts sit
    // above it.
    readonly property real sheetFloor: {
        let floor = 0
        for (const sheet of ViewHelpers.openSheets) {
            if (sheet && !sheet.covered)
                floor = Math.max(floor, sheet.panelHeight)
        }
        return floor
    }

    Item {
        id: layer
        parent: root.overlay ? root.overlay : root
        anchors.fill: parent
        z: 900000
        // The layer spans the window but is no target of its own: the wheel goes to every
        // item under the pointer, and over an open sheet the overlay refuses it to anything
        // outside the sheet, this layer included, so the sheet's list would never scroll.
        containmentMask: QtObject {
            function contains(point: point): bool { return false }
        }
        LayoutMirroring.enabled: Translations.rightToLeft
        LayoutMirroring.childrenInherit: true

        ListView {
            id: list
            // Filled from the bottom, and only as tall as its toasts: above a modal sheet, a
            // layer over the whole window would take the sheet's clicks.
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            anchors.bottomMargin: 10 + root.sheetFloor
            height: Math.min(Math.max(parent.height - 20 - root.sheetFloor, 0), contentHeight)
            visible: count > 0
            interactive: false
            spacing: 8
            verticalLayoutDirection: ListView.BottomToTop
            model: Toasts

            displaced: Transition {
                NumberAnimation { properties: "y"; duration: 300; easing.type: Easing.OutCubic }
            }

            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            delegate: Item {
                id: toast
                objectName: "toast"

                required property int index
                required property string text
                required property color color
                required property int toastId

                // How far down the toast travels to be out of the window, and how much of the
                // way back it has come (0 out of sight, 1 in place).
                readonly property real outside: list.height - y + list.anchors.bottomMargin
                property real shown: 0
                property bool leaving: false

                width: list.width
                height: label.implicitHeight + 32

                function dismiss() { Toasts.dismiss(toastId) }

                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.description: qsTr("close")
                Accessible.onPressAction: toast.dismiss()

                Component.onCompleted: slideIn.start()
                NumberAnimation {
                    id: slideIn
                    target: toast
                    property: "shown"
                    to: 1
                    duration: root.slideDuration
                    easing.type: Easing.OutCubic
                }
                // The view keeps a removed toast until it has slid out.
                ListView.onRemove: {
                    toast.ListView.delayRemove = true
                    toast.leaving = true
                    slideIn.stop()
                    slideOut.start()
                }
                NumberAnimation {
                    id: slideOut
                    target: toast
                    property: "shown"
                    to: 0
                    duration: root.slideDuration
                    easing.type: Easing.InCubic
                    onFinished: toast.ListView.delayRemove = false
                }

                Rectangle {
                    id: bar
                    objectName: "toastBar"
                    width: parent.width
                    height: parent.height
                    radius: 8
                    color: toast.color
                    transform: Translate {
                        x: swipe.active ? swipe.translation.x : 0
                        y: (1 - toast.shown) * toast.outside
                        Behavior on x { enabled: !swipe.active; NumberAnimation { duration: 150 } }
                    }

                    CustomTextWidget {
                        id: label
                        objectName: "toastText"
                        anchors.fill: parent
                        anchors.margins: 16
                        label: toast.text
                        isTranslated: false
                        fontSize: 6
                        fontWeight: 600
                        color: "white"
                        maxLines: 4
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }

                    TapHandler {
                        enabled: !toast.leaving
                        onTapped: toast.dismiss()
                    }
                    DragHandler {
                        id: swipe
                        enabled: !toast.leaving
                        target: null
                        yAxis.enabled: false
                        onActiveChanged: {
                            if (!active && Math.abs(translation.x) > bar.width / 4)
                                toast.dismiss()
                        }
                    }
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
