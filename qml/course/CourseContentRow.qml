import QtQuick
import Lumeno
import Lumeno.Core

// One row of the course's side column: a chapter's title bar, a grouping item that opens
// its sub-items, or a lesson. The rows of one chapter are drawn on one white card: the
// chapter's row starts it, its last row ends it. Lessons and groups step in 32 pixels per
// level on their starting side.
Item {
    id: row

    required property int index
    required property int kind
    required property var title
    required property int depth
    required property bool expanded
    required property var itemId
    required property bool isPdf
    required property bool showsReadMark
    required property bool authHasRead
    required property bool lastInChapter
    // A chapter's lessons with a read mark, and how many of them are read.
    required property int readCount
    required property int markCount

    // The selected lesson's id (or null), and whether the keyboard ring shows on this row.
    property var selectedLessonId: null
    property bool focusRing: false
    property bool isCurrent: false

    signal activated()
    signal readToggled()
    signal pressed()

    readonly property bool isChapter: kind === ContentRowsModel.Chapter
    readonly property bool isGroup: kind === ContentRowsModel.Group
    readonly property bool isLesson: kind === ContentRowsModel.Lesson
    readonly property bool selected: isLesson && itemId !== null && itemId !== undefined && itemId === selectedLessonId
    readonly property string language: Translations.language
    readonly property string shownTitle: {
        language // a change of language shows the fallback texts anew
        if (title !== null && title !== undefined)
            return title
        return qsTr(isChapter ? "Untitled Chapter" : isGroup ? "تفاصيل الدرس" : "Untitled Lesson")
    }
    readonly property string readState: showsReadMark ? (language, qsTr(authHasRead ? "read" : "unread")) : ""
    readonly property bool showsCount: isChapter && markCount > 0
    readonly property string countText: {
        language
        if (!showsCount)
            return ""
        return qsTr(markCount === 1 ? "chapterLessonsReadOne" : "chapterLessonsRead")
            .replace("%1", ViewHelpers.wholeNumber(readCount, language))
            .replace("%2", ViewHelpers.wholeNumber(markCount, language))
    }
    readonly property real cardMargin: 6
    readonly property real cardPadding: 10
    readonly property real gapAbove: isChapter ? (index === 0 ? cardMargin : 2 * cardMargin) : 8
    readonly property real gapBelow: lastInChapter ? cardPadding : 0
    readonly property real indent: isChapter ? 0 : 32 * depth
    readonly property color primary: AppLightColors.primaryColor
    // Text follows the window like the rest of the client, within bounds that suit a column
    // a quarter of the window wide.
    readonly property real textSize: Math.max(13, Math.min(20, Sizes.sp(5.2)))
    // An icon in the primary colour, one picture shared by every row that shows it.
    function icon(name) { return "image://tinted/" + String(primary).substring(1) + "/" + name }

    implicitHeight: gapAbove + body.height + gapBelow
    height: implicitHeight

    // The chapter's card, with a hairline round it. Its first and last rows draw one rounded
    // rectangle that runs on past the row's edge where the card goes on, cut to the row, so
    // only the corners that belong to the row show. The rows between draw a band of the
    // hairline's colour with a white band over it, a pixel narrower on each side: nothing to
    // cut, so the renderer draws every such row of the list together.
    Item {
        id: cardPart
        readonly property bool rounded: row.isChapter || row.lastInChapter
        anchors.fill: parent
        anchors.leftMargin: row.cardMargin
        anchors.rightMargin: row.cardMargin
        anchors.topMargin: row.isChapter ? row.gapAbove : 0
        clip: row.isChapter !== row.lastInChapter
        Rectangle {
            readonly property real runOn: cardPart.rounded ? 2 * radius : 0
            width: parent.width
            y: row.isChapter ? 0 : -runOn
            height: parent.height - y + (row.lastInChapter ? 0 : runOn)
            radius: cardPart.rounded ? 10 : 0
            color: cardPart.rounded ? "white" : "#E4E4E4"
            border.width: cardPart.rounded ? 1 : 0
            border.color: "#E4E4E4"
        }
        Rectangle {
            visible: !cardPart.rounded
            x: 1
            width: parent.width - 2
            height: parent.height
            color: "white"
        }
    }

    Rectangle {
        id: body
        objectName: row.isChapter ? "chapterTile" : row.isGroup ? "groupTile" : "lessonRow"
        y: row.gapAbove
        anchors.left: parent.left
        anchors.right: parent.right
        // The start side: anchors mirror in right-to-left text, so the step-in follows it.
        anchors.leftMargin: row.cardMargin + row.cardPadding + row.indent
        anchors.rightMargin: row.cardMargin + row.cardPadding
        height: Math.max(row.textSize * (row.isChapter ? 3.1 : 2.8), titleAndChip.implicitHeight + 16)
        radius: 8
        // The card beneath is white already: only the border is drawn.
        color: "transparent"
        border.width: row.isLesson ? (row.selected ? 3 : 1.5) : (row.focusRing ? 2 : 0)
        border.color: row.isLesson && !row.selected ? Qt.tint("white", Qt.rgba(row.primary.r, row.primary.g, row.primary.b, 0.08))
                                                    : row.primary
        // The faint border of the rows not selected is drawn without smoothing, which lets
        // the renderer draw all rows in a few batches; the strong border of the selected row
        // and the focus ring keep their smooth corners.
        antialiasing: row.selected || row.focusRing

        Accessible.role: row.isLesson ? Accessible.ListItem : Accessible.Button
        Accessible.name: row.shownTitle + (row.readState !== "" ? " - " + row.readState : "")
        Accessible.description: row.isLesson ? (row.isPdf ? "PDF" : "")
                                             : (row.language, qsTr(row.expanded ? "tileOpen" : "tileClosed"))
                                               + (row.showsCount ? " - " + row.countText : "")
        Accessible.selected: row.selected
        Accessible.onPressAction: row.activated()

        // The keyboard's ring, outside the lesson's own border.
        Rectangle {
            visible: row.focusRing && row.isLesson
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: "#191552"
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onPressed: row.pressed()
            onClicked: row.activated()
        }

        // The row's line, laid out by anchors (which follow the reading direction): the
        // group's book, the title with its chip, the icon at the end.
        // The icons grow with the text.
        Image {
            id: groupIcon
            objectName: "rowGroupIcon"
            visible: row.isGroup
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: row.isGroup ? height : 0
            height: Math.round(row.textSize * 1.35)
            sourceSize.width: 2 * height
            sourceSize.height: 2 * height
            source: row.isGroup ? row.icon("course/menu_book") : ""
        }
        Image {
            id: endIcon
            objectName: "rowEndIcon"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: Math.round(row.textSize * (row.isLesson ? 1.65 : 1.8))
            height: width
            sourceSize.width: 2 * width
            sourceSize.height: 2 * width
            source: row.icon(row.isLesson ? (row.isPdf ? "course/picture_as_pdf" : "course/play_circle_outline")
                                          : (row.expanded ? "course/expand_less" : "course/expand_more"))
        }
        // A chapter's lessons read, "3 / 12", before its arrow; all read, in the primary colour.
        Text {
            id: chapterCount
            objectName: "chapterReadCount"
            visible: row.showsCount
            anchors.right: endIcon.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.showsCount ? ViewHelpers.wholeNumber(row.readCount, row.language) + " / "
                                   + ViewHelpers.wholeNumber(row.markCount, row.language) : ""
            color: row.readCount >= row.markCount ? row.primary : "#6B6B6B"
            font.family: AppThemes.fontFamily
            font.pixelSize: row.textSize - 1
            font.weight: row.readCount >= row.markCount ? Font.DemiBold : Font.Normal
            Accessible.ignored: true
        }
        // The title, and the chip after it: beside it where the row has room, under it
        // where it has not.
        Item {
            id: titleAndChip
            objectName: "titleAndChip"
            anchors.left: row.isGroup ? groupIcon.right : parent.left
            anchors.leftMargin: row.isGroup ? 8 : 10
            anchors.right: chapterCount.visible ? chapterCount.left : endIcon.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            readonly property real spacing: 6
            // The title's own width: its text's, on one line.
            readonly property real titleWidth: Math.ceil(titleText.contentWidth)
            readonly property bool chipBeside: !chip.visible
                || titleText.lineCount === 1 && titleWidth + spacing + chip.width <= width
            implicitHeight: chip.visible && !chipBeside ? titleText.height + spacing + chip.height
                                                       : Math.max(titleText.height, chip.visible ? chip.height : 0)
            height: implicitHeight

            Text {
                id: titleText
                objectName: "rowTitle"
                anchors.left: parent.left
                anchors.top: parent.top
                width: titleAndChip.width
                text: row.shownTitle
                color: row.primary
                font.family: AppThemes.fontFamily
                font.pixelSize: row.isChapter ? row.textSize + 1 : row.textSize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            ReadMarkChip {
                id: chip
                objectName: "readChip"
                visible: row.showsReadMark
                anchors.left: titleAndChip.left
                anchors.leftMargin: titleAndChip.chipBeside ? titleAndChip.titleWidth + titleAndChip.spacing : 0
                y: titleAndChip.chipBeside ? 0 : titleText.height + titleAndChip.spacing
                read: row.authHasRead
                lessonTitle: row.shownTitle
                textSize: row.textSize - 2
                // Tab reaches the chip of the current row only, not every chip in the list.
                activeFocusOnTab: visible && row.isCurrent
                onClicked: row.readToggled()
            }
        }
    }
}
