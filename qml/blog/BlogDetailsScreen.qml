import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The article page: title, date and category, picture, author, the body, then the comments
// with their replies (or the empty state), under a comment bar that slides in for a
// signed-in student. The article comes from the route and is prepared off the interface
// thread after the first frame; nothing is fetched. Up and Down scroll, Tab walks through
// the comments, Enter opens the current comment's options, Esc goes back.
Rectangle {
    id: page
    objectName: "BlogDetailsScreen"

    // The route's argument: the article.
    property var article
    readonly property alias detailsState: details
    readonly property var blog: details.blog
    readonly property real inset: UIConstants.horizontalPaddingValue
    readonly property string language: Translations.language

    function openOptions(commentId) {
        return BlogWidget.showOptionDialog(page.blog.id, commentId, details.isLoggedIn, page)
    }
    function leaveComment() {
        return BlogWidget.showReplayDialog(page.blog.id, null, page)
    }

    color: AppThemes.current.scaffoldBackgroundColor

    BlogDetailsState {
        id: details
        article: page.article
    }
    // Started once the page's first frame is on screen.
    Connections {
        target: page.Window.window
        enabled: !page.started
        function onFrameSwapped() { page.startOnce() }
    }
    property bool started: false
    function startOnce() {
        if (started)
            return
        started = true
        details.start()
    }

    StackView.onActivated: list.forceActiveFocus()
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
        title: "blogPost"
        centerTitle: true
        backgroundColor: "transparent"
    }

    ListView {
        id: list
        objectName: "blogDetailsList"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: details.hasBlog
        model: details.hasBlog ? details.comments : null
        spacing: Sizes.h(12)
        boundsBehavior: Flickable.DragAndOvershootBounds
        activeFocusOnTab: true
        highlightFollowsCurrentItem: false
        clip: true
        Accessible.role: Accessible.List
        Accessible.name: qsTr("comments")

        ScrollBar.vertical: ScrollBar {
            policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        // The comment the keyboard is on (-1: none, the article itself).
        property int keyboardRow: -1
        function scrollBy(distance) {
            const top = originY
            const bottom = Math.max(originY, originY + contentHeight - height)
            contentY = Math.max(top, Math.min(contentY + distance, bottom))
        }
        // Tab and Shift+Tab move the current comment; past the last one the comment bar takes
        // the keyboard when it shows.
        function moveComment(by) {
            const next = keyboardRow + by
            if (next >= count || (by < 0 && keyboardRow < 0))
                return false
            keyboardRow = Math.max(-1, next)
            if (keyboardRow >= 0)
                positionViewAtIndex(keyboardRow, ListView.Contain)
            return true
        }
        // The keys come from the key table, which the keyboard sheet lists.
        Keys.onPressed: (event) => {
            switch (KeyBindings.action("article", event.key, event.modifiers)) {
            case "scrollDown": scrollBy(Sizes.h(60)); break
            case "scrollUp": scrollBy(-Sizes.h(60)); break
            case "pageDown": scrollBy(height * 0.9); break
            case "pageUp": scrollBy(-height * 0.9); break
            case "start": positionViewAtBeginning(); break
            case "end": positionViewAtEnd(); break
            case "nextComment":
                if (moveComment(1))
                    break
                if (!details.isLoggedIn)
                    return
                commentButton.forceActiveFocus(Qt.TabFocusReason)
                break
            case "previousComment":
                if (!moveComment(-1))
                    return
                break
            case "commentOptions":
                if (keyboardRow < 0 || !itemAtIndex(keyboardRow))
                    return
                itemAtIndex(keyboardRow).openOptions()
                break
            default:
                return
            }
            event.accepted = true
        }
        KeyContext {
            name: "article"
        }

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        header: Column {
            id: head
            x: page.inset
            width: list.width - 2 * page.inset
            spacing: Sizes.h(10)
            topPadding: Sizes.h(8)
            bottomPadding: Sizes.h(4)

            CustomTextWidget {
                objectName: "blogTitle"
                width: parent.width
                label: page.blog.title ? page.blog.title : ""
                fontSize: 8
                fontWeight: Font.Bold
                color: AppThemes.black87
                Accessible.role: Accessible.Heading
            }
            Item {
                width: parent.width
                height: Math.max(calendar.height, dateText.implicitHeight)
                Image {
                    id: calendar
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    source: "image://tinted/868686/calendar"
                    sourceSize.width: Math.ceil(Sizes.r(16))
                    sourceSize.height: Math.ceil(Sizes.r(16))
                    Accessible.ignored: true
                }
                CustomTextWidget {
                    id: dateText
                    objectName: "blogDate"
                    anchors.left: calendar.right
                    anchors.leftMargin: Sizes.w(3)
                    anchors.verticalCenter: parent.verticalCenter
                    label: DateUtils.timeStampToDate(page.blog.createdAt)
                    fontSize: 5
                }
                CustomTextWidget {
                    id: inText
                    anchors.left: dateText.right
                    anchors.leftMargin: Sizes.w(3)
                    anchors.verticalCenter: parent.verticalCenter
                    label: "in_"
                    fontSize: 5
                }
                CustomTextWidget {
                    objectName: "blogCategory"
                    anchors.left: inText.right
                    anchors.leftMargin: Sizes.w(3)
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: page.blog.category ? page.blog.category : ""
                    fontSize: 5
                    fontWeight: Font.DemiBold
                    color: AppThemes.colorScheme.primary
                }
            }
            Item {
                objectName: "blogPicture"
                width: parent.width
                height: Math.round(Math.min(Sizes.h(360), width * 0.5))
                CustomImage {
                    anchors.fill: parent
                    imageUrl: page.blog.image ? page.blog.image : ""
                }
                RoundedCorners {
                    anchors.fill: parent
                    cornerRadius: Sizes.r(14)
                    coverColor: page.color
                }
            }
            UserProfile {
                objectName: "blogAuthor"
                width: parent.width
                visible: page.blog.author !== undefined
                user: page.blog.author ? page.blog.author : ({})
                backgroundColor: page.color
            }
            ServerHtmlText {
                objectName: "blogContent"
                width: parent.width
                html: page.blog.content ? page.blog.content : ""
                color: "#6F6F6F"
            }
            CustomTextWidget {
                objectName: "commentsHeading"
                width: parent.width
                label: "comments"
                fontSize: 6.8
                fontWeight: Font.Bold
                color: AppThemes.black87
                Accessible.role: Accessible.Heading
            }
            EmptyState {
                objectName: "commentsEmptyState"
                width: parent.width
                height: visible ? implicitHeight : 0
                visible: details.commentsReady && details.comments.count === 0
                image: "assets/svgs/comments_empty_state.svg"
                title: "noComments"
                subtitle: "noCommentsDesc"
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
            height: comment.height

            function openOptions() { comment.openOptions() }

            CommentUi {
                id: comment
                objectName: "comment" + row.index
                x: page.inset
                width: row.width - 2 * page.inset
                height: implicitHeight
                comment: row.model
                focusRing: row.index === list.keyboardRow && list.activeFocus
                optionsAction: () => page.openOptions(row.model.id)
            }
        }
        // qmllint enable unqualified

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        footer: Item {
            width: list.width
            height: 120
        }
        // qmllint enable unqualified
    }

    // The comment bar: in sight for a signed-in student, 150 units below the edge otherwise.
    Rectangle {
        id: commentBar
        objectName: "commentBar"
        width: parent.width
        height: commentButton.height + Sizes.h(24)
        y: parent.height - height + (details.isLoggedIn ? 0 : 150)
        visible: details.hasBlog && (details.isLoggedIn || slide.running)
        radius: Sizes.r(20)
        color: "white"
        Behavior on y {
            NumberAnimation { id: slide; duration: 300; easing.type: Easing.OutCubic }
        }
        BoxShadow {
            anchors.fill: parent
            z: -1
            radius: parent.radius
            shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.08), 16, -2)]
        }
        // Square bottom corners.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        CustomButton {
            id: commentButton
            objectName: "leaveACommentButton"
            anchors.centerIn: parent
            width: parent.width - 2 * page.inset
            height: Sizes.h(48)
            radius: 10
            label: "leaveAComment"
            labelColor: AppThemes.colorScheme.onSurface
            labelFontSize: 6.2
            activeFocusOnTab: true
            pressAction: () => page.leaveComment()
            Keys.onBacktabPressed: list.forceActiveFocus(Qt.BacktabFocusReason)
        }
    }
}
