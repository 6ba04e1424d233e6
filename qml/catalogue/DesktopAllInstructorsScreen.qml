import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The platform's teachers as tiles, in the order the controller holds them: four columns
// in a window wider than 1400 pixels, three otherwise. A tile opens the teacher's card.
// While the list is being fetched the loading animation stands in for heading and grid.
// Ctrl+F (or the search button) opens a field over the grid that keeps the teachers whose
// names hold the words typed; Esc closes it and brings back the whole grid as it was.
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

    // The search: the current teacher is kept to be current again when it closes.
    property int currentBeforeFind: -1
    function openFind() {
        if (!findField.visible) {
            currentBeforeFind = found.sourceRow(grid.currentIndex)
            findField.visible = true
        }
        findField.focusField()
    }
    function closeFind() {
        if (!findField.visible)
            return
        findField.visible = false
        findField.text = ""
        if (currentBeforeFind >= 0 && currentBeforeFind < grid.count) {
            grid.currentIndex = currentBeforeFind
            grid.positionViewAtIndex(currentBeforeFind, GridView.Contain)
        }
        grid.forceActiveFocus()
    }

    TextFilter {
        id: found
        source: page.home ? page.home.instructors : null
        roleName: "fullName"
        query: findField.text
        onQueryChanged: grid.currentIndex = count > 0 ? 0 : -1
    }

    color: AppThemes.current.scaffoldBackgroundColor

    StackView.onActivated: grid.forceActiveFocus()
    // Esc goes back (the key table's "back"); Ctrl+F opens the search.
    Keys.onPressed: (event) => {
        if (KeyBindings.action("find", event.key, event.modifiers) === "open") {
            page.openFind()
            event.accepted = true
        } else if (KeyBindings.action("page", event.key, event.modifiers) === "back") {
            Navigator.back()
            event.accepted = true
        }
    }
    KeyContext {
        name: "page"
    }
    KeyContext {
        name: "find"
    }

    CustomAppBar {
        id: appBar
        width: parent.width
        title: "معلمونا"
        centerTitle: true
        backgroundColor: "transparent"
    }

    CircleIconButton {
        id: findButton
        objectName: "findTeacherButton"
        anchors.right: appBar.right
        anchors.rightMargin: Sizes.w(10)
        anchors.verticalCenter: appBar.verticalCenter
        width: 40
        height: 40
        icon.source: "qrc:/assets/svgs/search.svg"
        icon.width: 22
        icon.height: 22
        iconColor: AppThemes.colorScheme.primary
        accessibleName: "findTeacher"
        pressAction: () => page.openFind()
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

    FindField {
        id: findField
        objectName: "teacherFindField"
        anchors.top: heading.bottom
        anchors.topMargin: Sizes.h(8)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: UIConstants.horizontalPaddingValue
        anchors.rightMargin: UIConstants.horizontalPaddingValue
        height: visible ? implicitHeight : 0
        visible: false
        accessibleName: "findTeacher"
        resultText: found.filtering ? qsTr("foundCount").arg(found.count) : ""
        // Up and Down step through the teachers found, in the grid's order.
        onMoved: (step) => {
            if (grid.count > 0)
                grid.currentIndex = Math.max(0, Math.min(grid.count - 1, grid.currentIndex + step))
        }
        onSubmitted: () => { if (grid.currentItem) grid.currentItem.open() }
        onClosed: page.closeFind()
    }

    CustomTextWidget {
        objectName: "noTeachersFound"
        anchors.top: findField.bottom
        anchors.topMargin: Sizes.h(16)
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !page.loading && found.filtering && found.count === 0
        label: "noTeachersFound"
        fontSize: 5
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    GridView {
        id: grid
        objectName: "instructorGrid"
        anchors.top: findField.bottom
        anchors.topMargin: Sizes.h(8)
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: UIConstants.horizontalPaddingValue - page.gap / 2
        anchors.rightMargin: UIConstants.horizontalPaddingValue - page.gap / 2
        bottomMargin: page.gap
        visible: !page.loading
        model: found.rows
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
                // The keyboard's ring; in the search, the teacher Enter opens.
                focusRing: cell.GridView.isCurrentItem
                           && (grid.activeFocus && grid.showFocus || findField.field.activeFocus && found.filtering)
                pressAction: () => page.openInstructor(tile.user)
                onPressed: grid.currentIndex = cell.index
            }
        }
        // qmllint enable unqualified
    }
}
