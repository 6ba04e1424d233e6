import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// A grid of course cards under the app bar, three columns, each cell 1.4 times as wide as
// it is high, with a scroll bar that is always shown. While `loading` is set the loading
// animation stands in the grid's place. The model's rows carry the role "purchase".
// Arrow keys move between cards, Enter or Space opens one.
Rectangle {
    id: page

    property string title
    property var model: null
    property bool loading: false

    readonly property real gap: Sizes.w(8)

    color: AppThemes.current.scaffoldBackgroundColor

    StackView.onActivated: grid.forceActiveFocus()
    // Esc goes back (the key table's "back").
    Keys.onPressed: (event) => {
        if (KeyBindings.action("page", event.key, event.modifiers) === "back") {
            Navigator.back()
            event.accepted = true
        }
    }
    KeyContext {
        name: "page"
    }

    CustomAppBar {
        id: appBar
        width: parent.width
        title: page.title
        centerTitle: true
    }

    LoadingAnimation {
        objectName: "courseGridLoading"
        anchors.centerIn: grid
        visible: page.loading
    }

    GridView {
        id: grid
        objectName: "courseGrid"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: UIConstants.horizontalPaddingValue - page.gap / 2
        anchors.rightMargin: UIConstants.horizontalPaddingValue - page.gap / 2
        topMargin: page.gap / 2
        bottomMargin: page.gap / 2
        visible: !page.loading
        model: page.model
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        Accessible.role: Accessible.List
        Accessible.name: qsTr(page.title)
        activeFocusOnTab: true
        currentIndex: 0
        // The cell holds the panel and half a gap on each side.
        cellWidth: Math.floor(width / 3)
        cellHeight: (cellWidth - page.gap) / 1.4 + page.gap

        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "courseGridScrollBar"
            policy: ScrollBar.AlwaysOn
            interactive: true
            background: null
            contentItem: Rectangle {
                implicitWidth: 8
                radius: width / 2
                color: scrollBar.pressed ? "#7A7A7A" : "#A5A5A5"
            }
        }

        // The ring around the current card shows once the keyboard is in use: not when the
        // screen opens with the grid focused for the arrows, nor for the pointer.
        property bool showFocus: false
        onActiveFocusChanged: if (!activeFocus) showFocus = true
        // The arrows are the grid's own; Enter and Space open the current card.
        Keys.onPressed: (event) => {
            showFocus = true
            event.accepted = KeyBindings.action("lists", event.key, event.modifiers) === "open" && !!currentItem
            if (event.accepted)
                currentItem.open()
        }
        KeyContext {
            name: "lists"
        }

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        delegate: Item {
            id: cell
            required property int index
            required property var purchase
            readonly property bool isCurrent: GridView.isCurrentItem
            objectName: "courseCell" + index
            width: grid.cellWidth
            height: grid.cellHeight

            function open() { card.clicked() }

            Rectangle {
                objectName: "coursePanel"
                anchors.fill: parent
                anchors.margins: page.gap / 2
                radius: Sizes.r(12)
                color: "white"

                DPurchasedCourseWidget {
                    id: card
                    objectName: "courseCard" + cell.index
                    anchors.fill: parent
                    purchase: cell.purchase
                    focusRing: cell.isCurrent && grid.activeFocus && grid.showFocus
                    onPressed: grid.currentIndex = cell.index
                }
            }
        }
        // qmllint enable unqualified
    }
}
