import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The article list of the blog. While the first page loads: three placeholder cards;
// with no articles and nothing loading: the empty state. Every card held is laid out.
// Nearing the end (by pointer or keyboard) loads the next page through the controller's
// scroll tracker. Up and Down move between cards, Page Up and Down by a screen, Enter
// opens the current card. Ctrl+F (or the search button) opens a field over the list that
// keeps the loaded articles whose titles hold the words typed (no further page is asked
// for meanwhile); Esc closes it and brings back the whole list as it was.
Rectangle {
    id: page
    objectName: "BlogScreen"

    readonly property BlogsController blogs: Services.find("BlogsController") as BlogsController
    readonly property bool loading: blogs ? blogs.isBlogsLoading : false
    readonly property int count: blogs ? blogs.blogs.count : 0
    readonly property bool finding: found.filtering
    readonly property real inset: UIConstants.horizontalPaddingValue

    // A row of the list (the search may have left out some of the articles).
    function openArticle(row) { return BlogShell.openArticle(found.sourceRow(row)) }

    // The search: the current card is kept to be current again when it closes.
    property int currentBeforeFind: -1
    function openFind() {
        if (!findField.visible) {
            currentBeforeFind = found.sourceRow(list.currentIndex)
            findField.visible = true
        }
        findField.focusField()
    }
    function closeFind() {
        if (!findField.visible)
            return
        findField.visible = false
        findField.text = ""
        if (currentBeforeFind >= 0 && currentBeforeFind < list.count) {
            list.currentIndex = currentBeforeFind
            list.positionViewAtIndex(currentBeforeFind, ListView.Contain)
        }
        list.forceActiveFocus()
    }

    TextFilter {
        id: found
        source: page.blogs ? page.blogs.blogs : null
        roleName: "title"
        query: findField.text
        onQueryChanged: {
            list.currentIndex = count > 0 ? 0 : -1
            if (count > 0)
                list.positionViewAtBeginning()
        }
    }

    color: AppThemes.current.scaffoldBackgroundColor

    // The keyboard goes to the list, or to the search while it is open.
    StackView.onActivated: findField.visible ? findField.takeFocus() : list.forceActiveFocus()
    // Esc goes back (the key table's "back").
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
        title: "blog"
        centerTitle: true
        backgroundColor: "transparent"
    }

    CircleIconButton {
        id: findButton
        objectName: "findArticleButton"
        anchors.right: appBar.right
        anchors.rightMargin: Sizes.w(10)
        anchors.verticalCenter: appBar.verticalCenter
        width: 40
        height: 40
        icon.source: "qrc:/assets/svgs/search.svg"
        icon.width: 22
        icon.height: 22
        iconColor: AppThemes.colorScheme.primary
        accessibleName: "findArticle"
        pressAction: () => page.openFind()
    }

    FindField {
        id: findField
        objectName: "articleFindField"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: page.inset
        anchors.rightMargin: page.inset
        height: visible ? implicitHeight : 0
        visible: false
        accessibleName: "findArticle"
        resultText: found.filtering ? qsTr("foundCount").arg(found.count) : ""
        onMoved: (step) => {
            if (list.count > 0) {
                list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
                list.positionViewAtIndex(list.currentIndex, ListView.Contain)
            }
        }
        onSubmitted: if (list.currentIndex >= 0) page.openArticle(list.currentIndex)
        onClosed: page.closeFind()
    }

    CustomTextWidget {
        objectName: "noArticlesFound"
        anchors.top: findField.bottom
        anchors.topMargin: Sizes.h(16)
        anchors.horizontalCenter: parent.horizontalCenter
        visible: page.finding && found.count === 0
        label: "noArticlesFound"
        fontSize: 5
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    EmptyState {
        objectName: "blogEmptyState"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !page.loading && page.count === 0 && !page.finding
        image: "assets/svgs/blog_empty_state.svg"
        title: "لا توجد مقالات"
        subtitle: ""
    }

    ListView {
        id: list
        objectName: "blogList"
        anchors.top: findField.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: page.finding ? count > 0 : page.loading || page.count > 0
        model: found.rows
        // Every card stays built and laid out, in view or not.
        cacheBuffer: 1000000000
        spacing: Sizes.h(16)
        topMargin: Sizes.h(8)
        boundsBehavior: Flickable.DragAndOvershootBounds
        keyNavigationEnabled: true
        activeFocusOnTab: true
        clip: true
        Accessible.role: Accessible.List
        Accessible.name: qsTr("blog")

        ScrollBar.vertical: ScrollBar {
            policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        // Where the list is, for the page trigger of the controller. Only a move of the list
        // within the same layout is a scroll; a change of layout (a page added, the
        // placeholders gone, a new size) moves the figures without asking for a page.
        readonly property real scrolled: contentY - originY + topMargin
        readonly property real scrollable: Math.max(0, contentHeight + topMargin + bottomMargin - height)
        property var trackedLayout: []
        function track() {
            const tracker = page.blogs ? page.blogs.scrollController : null
            // The search looks through the articles loaded; it asks for no more.
            if (!tracker || page.finding)
                return
            const layout = [count, originY, contentHeight, height]
            let sameLayout = true
            for (let i = 0; i < layout.length; ++i)
                sameLayout = sameLayout && layout[i] === trackedLayout[i]
            trackedLayout = layout
            if (sameLayout) {
                tracker.maxPosition = scrollable
                tracker.position = scrolled
            } else {
                tracker.relayout(scrolled, scrollable)
            }
        }
        // After the change that moved the list, not inside it: the trigger may start a load.
        // (Qt 6.4's lint types Qt.callLater as a value, not as the method it is.)
        // qmllint disable type
        onContentYChanged: Qt.callLater(track)
        onOriginYChanged: Qt.callLater(track)
        onContentHeightChanged: Qt.callLater(track)
        onHeightChanged: Qt.callLater(track)
        onCountChanged: Qt.callLater(track)
        // qmllint enable type

        // The ring around the current card shows once the keyboard is in use.
        property bool showFocus: false
        onActiveFocusChanged: if (!activeFocus) showFocus = false
        function step(pages) {
            const target = Math.max(-topMargin + originY,
                                    Math.min(contentY + pages * height * 0.9, originY + scrollable - topMargin))
            contentY = target
            const row = indexAt(width / 2, contentY + (pages > 0 ? height * 0.25 : height * 0.25))
            if (row >= 0)
                currentIndex = row
        }
        // Up and Down are the list's own; the other keys come from the key table.
        Keys.onPressed: (event) => {
            showFocus = true
            const action = KeyBindings.action("lists", event.key, event.modifiers)
                           || KeyBindings.action("longList", event.key, event.modifiers)
            if (action === "pageDown") step(1)
            else if (action === "pageUp") step(-1)
            else if (action === "start") { currentIndex = 0; positionViewAtBeginning() }
            else if (action === "end") { currentIndex = count - 1; positionViewAtEnd() }
            else if (action === "open") { if (currentIndex >= 0) page.openArticle(currentIndex) }
            else return
            event.accepted = true
        }
        KeyContext {
            name: "longList"
        }

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        header: Column {
            width: list.width
            spacing: Sizes.h(16)
            bottomPadding: visible ? Sizes.h(16) : 0
            visible: page.loading && page.count === 0
            height: visible ? implicitHeight : 0
            Repeater {
                model: 3
                BlogItemShimmer {
                    objectName: "blogShimmer" + index
                    x: page.inset
                    width: list.width - 2 * page.inset
                }
            }
        }
        // qmllint enable unqualified

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        delegate: Item {
            id: row
            required property int index
            required property var model
            width: list.width
            height: card.height

            BlogItem {
                id: card
                objectName: "blogCard" + row.index
                x: page.inset
                width: row.width - 2 * page.inset
                height: implicitHeight
                article: row.model
                // The keyboard's ring; in the search, the article Enter opens.
                focusRing: row.ListView.isCurrentItem
                           && (list.activeFocus && list.showFocus || findField.field.activeFocus && page.finding)
                pressAction: () => page.openArticle(row.index)
                onPressed: list.currentIndex = row.index
            }
        }
        // qmllint enable unqualified

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        footer: Item {
            width: list.width
            height: 100
        }
        // qmllint enable unqualified
    }
}
