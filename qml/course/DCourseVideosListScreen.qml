import QtQuick
import QtQuick as Q
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Lumeno
import Lumeno.Core

// The course content route: the chapters and lessons of the purchase's course in a side
// column (a quarter of the width) beside the selected video. A click on a lesson plays it,
// on a PDF downloads it into the documents directory, on a read chip toggles the mark.
// While a PDF downloads, its progress and a cancel button take the side column's place and
// the lesson pauses; it plays on from where it was once the download and its dialogs are done.
// Keyboard: arrows move through the rows, Enter activates one, the arrow toward the line's
// end opens a chapter or group and the other closes it, Tab reaches the current row's read
// chip and the player. The lesson's keys (Space or K, J, L, M, F, S, Q, C, and Up and Down
// outside the list) reach the player wherever the focus is; Left and Right seek only when
// the player has the focus. Esc leaves full screen first, then the screen.
Rectangle {
    id: page
    objectName: "DCourseVideosListScreen"

    property string routeName: "/dektop-course-videos"
    property var routeArgument

    readonly property alias screenState: screenState
    readonly property DPurchasedCourseVideosController controller: screenState.controller
    readonly property string language: Translations.language

    color: AppThemes.current.scaffoldBackgroundColor

    DCourseVideosScreenState {
        id: screenState
        purchase: page.routeArgument
    }

    Component.onCompleted: screenState.start()
    StackView.onActivated: page.focusList()
    // Keys nothing on the way took: the lesson's, then Esc, which leaves full screen first
    // and then the screen (the key table's "back").
    Keys.onPressed: (event) => {
        const playerView = bodyView ? bodyView.playerView : null
        const focused = Window.activeFocusItem
        if (playerView && !(focused instanceof TextInput) && !(focused instanceof TextEdit)) {
            if (playerView.handleAction(KeyBindings.action("player", event.key, event.modifiers))) {
                event.accepted = true
                return
            }
        }
        // Ctrl+F: the lessons' search, out of full screen first.
        if (KeyBindings.action("find", event.key, event.modifiers) === "open" && bodyView) {
            if (playerView && playerView.fullScreen)
                playerView.exitFullScreen()
            bodyView.openFinder()
            event.accepted = true
            return
        }
        if (KeyBindings.action("page", event.key, event.modifiers) === "back") {
            if (playerView && playerView.fullScreen)
                playerView.exitFullScreen()
            else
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

    // The body below (its `video` and `focusList()`), when it is up.
    readonly property var bodyView: body.item

    function focusList() {
        if (bodyView)
            bodyView.focusList()
    }

    CustomAppBar {
        id: appBar
        width: parent.width
        title: screenState.courseTitle !== "" ? screenState.courseTitle : "Course Content"
        centerTitle: true
        trailing: CourseReadProgress {
            anchors.verticalCenter: parent.verticalCenter
            readCount: screenState.rows.readCount
            markCount: screenState.rows.markCount
            textSize: Math.max(13, Math.min(18, Sizes.sp(4.6)))
        }
    }

    // A download and its dialogs hold the lesson where it is.
    LessonHold {
        id: lessonHold
        video: page.bodyView ? page.bodyView.video : null
        holding: screenState.isDownloading
    }

    // The side column and the main area.
    Q.Loader {
        id: body
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        // The lessons take the keyboard, unless a snack bar's action has it.
        onLoaded: if (page.StackView.status === StackView.Active && !snackBar.holdsFocus) page.focusList()
        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        sourceComponent: RowLayout {
            spacing: 0

            // The playing video's player, if any, and its view.
            readonly property var video: player.item ? (player.item as HlsVideoPlayer).player : null
            readonly property var playerView: player.item

            function focusList() { lessons.forceActiveFocus() }
            function openFinder() { if (!screenState.isDownloading) finder.open() }

            // The side column.
            Rectangle {
                Layout.preferredWidth: parent.width / 4
                Layout.fillHeight: true
                color: "#F6F3F5"

                LoadingAnimation {
                    objectName: "contentLoading"
                    anchors.centerIn: parent
                    visible: page.controller ? page.controller.isContentLoading : false
                }
                CustomTextWidget {
                    objectName: "noContent"
                    anchors.centerIn: parent
                    visible: page.controller && !page.controller.isContentLoading && lessons.count === 0
                    label: "No content available"
                    isTranslated: false
                    fontSize: 5.5
                    Accessible.role: Accessible.StaticText
                    Accessible.name: label
                }

                // The header with the search, whose lessons found stand in the tree's place.
                LessonFinder {
                    id: finder
                    objectName: "lessonFinder"
                    anchors.fill: parent
                    visible: !screenState.isDownloading
                    screenState: page.screenState
                    tree: lessons
                    selectedLessonId: page.controller ? page.controller.selectedLessonId : null
                }

                // A PDF on its way, in the rows' place (they cannot be used meanwhile): what
                // has arrived, the share when the size is known, and a way out.
                Q.Loader {
                    id: downloadView
                    anchors.fill: parent
                    active: screenState.isDownloading
                    onLoaded: (item as Item).forceActiveFocus()
                    sourceComponent: PdfDownloadProgress {
                        received: screenState.downloadReceived
                        total: screenState.downloadTotal
                        running: screenState.downloadRunning
                        note: screenState.downloadNote
                        onCancelRequested: screenState.cancelDownload()
                    }
                }

                ListView {
                    id: lessons
                    objectName: "lessonList"
                    anchors.fill: parent
                    anchors.topMargin: finder.headerHeight
                    visible: page.controller ? !page.controller.isContentLoading && !screenState.isDownloading
                                               && !finder.showsResults : false
                    model: screenState.rows
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    keyNavigationEnabled: true
                    highlightFollowsCurrentItem: false
                    activeFocusOnTab: true
                    bottomMargin: 12
                    currentIndex: 0
                    Accessible.role: Accessible.List
                    Accessible.name: qsTr("Course Content")

                    ScrollBar.vertical: ScrollBar {
                        id: columnScrollBar
                        policy: ScrollBar.AsNeeded
                        background: null
                        contentItem: Rectangle {
                            implicitWidth: 6
                            radius: width / 2
                            color: "#A5A5A5"
                            // Only while the list moves or the pointer is on the bar.
                            opacity: columnScrollBar.size < 1 && (columnScrollBar.active || columnScrollBar.hovered) ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 200 } }
                        }
                    }

                    // The ring shows once the keyboard is used, not for the pointer.
                    property bool showFocus: false
                    onActiveFocusChanged: if (!activeFocus) showFocus = true
                    // Up and Down are the list's own; the other keys come from the key table.
                    // The arrow that points forward in the text opens a chapter.
                    Keys.onPressed: (event) => {
                        showFocus = true
                        const row = currentItem
                        const action = KeyBindings.action("courseTree", event.key, event.modifiers,
                                                          LayoutMirroring.enabled)
                        if (!row) {
                            event.accepted = false
                        } else if (action === "activate") {
                            screenState.activate(currentIndex)
                            event.accepted = true
                        } else if ((action === "expand" || action === "collapse") && !row.isLesson) {
                            screenState.setExpanded(currentIndex, action === "expand")
                            event.accepted = true
                        } else {
                            event.accepted = false
                        }
                    }
                    KeyContext {
                        name: "courseTree"
                    }

                    delegate: CourseContentRow {
                        width: ListView.view.width
                        selectedLessonId: page.controller ? page.controller.selectedLessonId : null
                        isCurrent: ListView.isCurrentItem
                        focusRing: isCurrent && lessons.activeFocus && lessons.showFocus
                        onPressed: lessons.currentIndex = index
                        onActivated: screenState.activate(index)
                        onReadToggled: screenState.toggleRead(index)
                    }
                }
            }

            // The main area: the selected video, or a hint to choose one.
            Item {
                id: mainArea
                objectName: "mainArea"
                Layout.fillWidth: true
                Layout.fillHeight: true

                property string shownUrl: ""
                // The lesson the player plays, and where it opens (where the student left it).
                property var shownLesson: null
                property real shownStart: 0

                // A new address gets a new player; the same address keeps the one playing.
                function show(url) {
                    if (url === shownUrl && (url === "" || player.active))
                        return
                    player.active = false
                    shownUrl = url
                    shownLesson = page.controller ? page.controller.selectedLessonId : null
                    shownStart = url !== "" ? screenState.startPositionFor(shownLesson) : 0
                    player.active = url !== ""
                }
                Component.onCompleted: show(page.controller ? page.controller.selectedVideoUrl : "")
                Connections {
                    target: page.controller
                    function onSelectedVideoUrlChanged() { mainArea.show(page.controller.selectedVideoUrl) }
                }

                CustomTextWidget {
                    objectName: "selectAVideo"
                    anchors.centerIn: parent
                    visible: mainArea.shownUrl === ""
                    label: "selectAVideoToPlay"
                    fontSize: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr(label)
                }

                Q.Loader {
                    id: player
                    objectName: "playerLoader"
                    active: false
                    anchors.centerIn: parent
                    readonly property real margin: 16
                    width: Math.min(parent.width - 2 * margin, (parent.height - 2 * margin) * 16 / 9)
                    height: width * 9 / 16
                    sourceComponent: HlsVideoPlayer {
                        id: lessonPlayer
                        streamUrl: mainArea.shownUrl
                        startPosition: mainArea.shownStart
                        LessonPositionKeeper {
                            player: lessonPlayer.player
                            screenState: page.screenState
                            lessonId: mainArea.shownLesson
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    Connections {
        target: screenState
        // The rows come back with the keyboard, unless a snack bar's action has it.
        function onIsDownloadingChanged() {
            if (!screenState.isDownloading && page.StackView.status === StackView.Active && !snackBar.holdsFocus)
                page.focusList()
        }
        function onDownloadSaved(path) {
            const dialog = savedDialog.createObject(page, { path: path }) as PdfSavedDialog
            dialog.open()
        }
        // "فتح" is done when the file opens; without an application for it the student is
        // told where the file is, and the download is done when that is closed.
        function onFileOpened() { screenState.finishDownload() }
        function onFileNotOpened(path, missing) {
            if (missing) {
                snackBar.show(qsTr("pdfFileMissing"))
                screenState.finishDownload()
            } else {
                const dialog = noViewerDialog.createObject(page, { path: path }) as PdfNoViewerDialog
                dialog.open()
            }
        }
        function onDownloadFailed(message, canRetry) {
            snackBar.show(message, canRetry ? "retry" : "")
            screenState.finishDownload()
        }
    }

    // Qt 6.4's lint cannot see the file's ids from inside a component.
    // qmllint disable unqualified
    Component {
        id: savedDialog
        PdfSavedDialog {
            id: saved
            onOpenRequested: (path) => screenState.openFile(path)
            onFinished: if (!saved.openChosen) screenState.finishDownload()
        }
    }
    Component {
        id: noViewerDialog
        PdfNoViewerDialog {
            onFinished: screenState.finishDownload()
        }
    }
    // qmllint enable unqualified

    SnackBar {
        id: snackBar
        objectName: "snackBar"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 16
        onActionTriggered: screenState.retryDownload()
        onDismissed: screenState.discardDownload()
    }
}
