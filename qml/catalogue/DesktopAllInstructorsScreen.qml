import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The platform's teachers as tiles, in the order the controller holds them: four columns
// in a window wider than 1400 pixels, three otherwise. A tile opens the teacher's card.
// While the list is being fetched the loading animation stands in for heading and grid.
Rectangle {
    id: page
    objectName: "DesktopAllInstructorsScreen"

    readonly property HomeDataController home: Services.find("HomeDataController") as HomeDataController
    readonly property bool loading: home ? home.fetchingInstructorsLoading : false
    readonly property int columns: Sizes.windowWidth > 1400 ? 4 : 3
    readonly property real gap: Sizes.w(6)

    function openInstructor(user) {
        return InstructorUtils.showDesktopInstructorDialog(page, user)
    }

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
        title: "معلمونا"
        centerTitle: true
        backgroundColor: "transparent"
    }

    LoadingAnimation {
        objectName: "instructorsLoading"
        anchors.centerIn: parent
        color: AppThemes.colorScheme.primary
        visible: page.loading
    }

    CustomTextWidget {
        id: heading
        objectName: "instructorsHeading"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: UIConstants.horizontalPaddingValue
        anchors.rightMargin: UIConstants.horizontalPaddingValue
        visible: !page.loading
        label: "تعرف على معلمينا"
        fontSize: 8
        fontWeight: Font.Bold
        color: AppThemes.colorScheme.primary
        Accessible.role: Accessible.Heading
    }

    GridView {
        id: grid
        objectName: "instructorGrid"
        anchors.top: heading.bottom
        anchors.topMargin: Sizes.h(8)
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: UIConstants.horizontalPaddingValue - page.gap / 2
        anchors.rightMargin: UIConstants.horizontalPaddingValue - page.gap / 2
        bottomMargin: page.gap
        visible: !page.loading
        model: page.home ? page.home.instructors : null
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        Accessible.role: Accessible.List
        Accessible.name: qsTr("معلمونا")
        activeFocusOnTab: true
        // Every tile stays built, whether or not it is in view.
        cacheBuffer: 1000000000
        cellWidth: Math.floor(width / page.columns)
        cellHeight: (cellWidth - page.gap) / 0.95 + page.gap

        ScrollBar.vertical: ScrollBar {
            policy: grid.contentHeight > grid.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        // The ring around the current card shows once the keyboard is in use: not when the
        // screen opens with the grid focused for the arrows, nor for the pointer.
        property bool showFocus: false
        onActiveFocusChanged: if (!activeFocus) showFocus = true
        // The teachers often arrive after the grid has the keyboard: the first card is the
        // current one then too, so the first arrow moves from it (without a current card,
        // Down went to the end of the first row).
        onCountChanged: if (count > 0 && currentIndex < 0) currentIndex = 0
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
            required property string fullName
            required property string bio
            required property string avatar
            objectName: "instructorCell" + index
            width: grid.cellWidth
            height: grid.cellHeight

            function open() { tile.clicked() }

            DesktopMentorTileWidget {
                id: tile
                objectName: "instructorTile" + cell.index
                anchors.fill: parent
                anchors.margins: page.gap / 2
                user: ({ fullName: cell.fullName, bio: cell.bio, avatar: cell.avatar })
                pictureSize: 20
                focusRing: cell.GridView.isCurrentItem && grid.activeFocus && grid.showFocus
                pressAction: () => page.openInstructor(tile.user)
                onPressed: grid.currentIndex = cell.index
            }
        }
        // qmllint enable unqualified
    }
}
