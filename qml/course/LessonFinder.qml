import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The side column's header and its search: the heading with a search button, which (like
// Ctrl+F) gives way to the search field. As the student types, the lessons whose titles
// hold the words stand in the tree's place, each with its chapter's title and the words
// marked. Enter (or a click) opens the first lesson found or the one chosen with the arrows,
// and shows it in the tree with the way to it open; Esc closes the field and brings back
// the tree as it was: the same tiles open, the same row current, the same place.
Item {
    id: finder

    property DCourseVideosScreenState screenState: null
    // The tree's list, which gives way to the lessons found and comes back after.
    property ListView tree: null
    property var selectedLessonId: null

    readonly property bool opened: field.visible
    readonly property bool showsResults: opened && search.filtering
    readonly property real headerHeight: header.height
    readonly property alias search: search
    readonly property string language: Translations.language
    readonly property real textSize: Math.max(13, Math.min(20, Sizes.sp(5.2)))
    readonly property color primary: AppLightColors.primaryColor

    // Opens the field (or, open already, selects its text) and gives it the keyboard.
    function open() {
        field.visible = true
        field.focusField()
    }
    // Closes the field; the tree is shown as it was and takes the keyboard.
    function close() {
        const hadFocus = field.field.activeFocus || results.activeFocus
        field.visible = false
        field.text = ""
        if (hadFocus && tree)
            tree.forceActiveFocus()
    }
    // Opens a lesson found: the tree shows it, current, with the way to it open.
    function openFound(row) {
        if (row < 0 || row >= search.count || !screenState)
            return
        const treeRow = search.reveal(row)
        close()
        if (treeRow < 0 || !tree)
            return
        tree.currentIndex = treeRow
        tree.positionViewAtIndex(treeRow, ListView.Contain)
        tree.forceActiveFocus()
        screenState.activate(treeRow)
    }

    LessonSearch {
        id: search
        screen: finder.screenState
        query: field.text
        onSearched: results.currentIndex = count > 0 ? 0 : -1
    }

    Item {
        id: header
        objectName: "lessonsHeader"
        width: parent.width
        height: Math.round(finder.textSize * 3.4)

        Accessible.role: Accessible.ToolBar
        Accessible.name: heading.text

        Text {
            id: heading
            objectName: "lessonsHeading"
            visible: !finder.opened
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: findButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: (finder.language, qsTr("lessonsHeading"))
            color: finder.primary
            font.family: AppThemes.fontFamily
            font.pixelSize: finder.textSize + 1
            font.weight: Font.Bold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        CircleIconButton {
            id: findButton
            objectName: "findLessonButton"
            visible: !finder.opened
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: Math.round(finder.textSize * 2.5)
            height: width
            icon.source: "qrc:/assets/svgs/search.svg"
            icon.width: Math.round(finder.textSize * 1.3)
            icon.height: Math.round(finder.textSize * 1.3)
            iconColor: finder.primary
            backgroundColor: "white"
            borderColor: "#E4E4E4"
            accessibleName: "findLesson"
            pressAction: () => finder.open()
        }
        FindField {
            id: field
            objectName: "lessonFindField"
            visible: false
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            textSize: finder.textSize - 1
            accessibleName: "findLesson"
            resultText: search.filtering ? (finder.language, qsTr("foundCount").arg(search.count)) : ""
            onMoved: (step) => {
                if (search.count > 0)
                    results.currentIndex = Math.max(0, Math.min(search.count - 1, results.currentIndex + step))
            }
            onSubmitted: finder.openFound(results.currentIndex)
            onClosed: finder.close()
        }
    }

    CustomTextWidget {
        objectName: "noLessonsFound"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: header.bottom
        anchors.topMargin: 24
        width: parent.width - 32
        visible: finder.showsResults && search.count === 0
        label: "noLessonsFound"
        fontSize: 5
        maxLines: 3
        textAlign: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: (finder.language, qsTr(label))
    }

    ListView {
        id: results
        objectName: "foundLessons"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: finder.showsResults && count > 0
        model: search.results
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false
        // The choice moves with the arrows in the field, which keeps the keyboard.
        activeFocusOnTab: false
        keyNavigationEnabled: false
        bottomMargin: 12
        onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
        Accessible.role: Accessible.List
        Accessible.name: (finder.language, qsTr("searchResults"))

        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        delegate: LessonFoundRow {
            width: ListView.view.width
            textSize: finder.textSize
            selectedLessonId: finder.selectedLessonId
            isCurrent: ListView.isCurrentItem
            onActivated: finder.openFound(index)
        }
        // qmllint enable unqualified
    }
}
