import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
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
    readonly property string readState: showsReadMark ? (authHasRead ? "مقروء" : "غير مقروء") : ""
    readonly property real cardMargin: 6
    readonly property real cardPadding: 10
    readonly property real gapAbove: isChapter ? (index === 0 ? cardMargin : 2 * cardMargin) : 8
    readonly property real gapBelow: lastInChapter ? cardPadding : 0
    readonly property real indent: isChapter ? 0 : 32 * depth
    readonly property color primary: AppLightColors.primaryColor
    // Text follows the window like the rest of the client, within bounds that suit a column
    // a quarter of the window wide.
    readonly property real textSize: Math.max(13, Math.min(20, Sizes.sp(5.2)))

    implicitHeight: gapAbove + body.height + gapBelow
    height: implicitHeight

    // The chapter's card: rounded at its first and last rows, a hairline on its sides.
    Rectangle {
        id: cardEdge
        anchors.fill: parent
        anchors.leftMargin: row.cardMargin
        anchors.rightMargin: row.cardMargin
        anchors.topMargin: row.isChapter ? row.gapAbove : 0
        color: "#E4E4E4"
        radius: row.isChapter || row.lastInChapter ? 10 : 0
        Rectangle {
            // Squares off the corners that continue into the next or previous row.
            visible: row.isChapter && !row.lastInChapter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            visible: !row.isChapter && row.lastInChapter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.topMargin: row.isChapter ? 1 : 0
            anchors.bottomMargin: row.lastInChapter ? 1.5 : 0
            color: "white"
            radius: parent.radius
            Rectangle {
                visible: row.isChapter && !row.lastInChapter
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: "white"
            }
            Rectangle {
                visible: !row.isChapter && row.lastInChapter
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.radius
                color: "white"
            }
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
        color: "white"
        border.width: row.isLesson ? (row.selected ? 3 : 1.5) : (row.focusRing ? 2 : 0)
        border.color: row.isLesson && !row.selected ? Qt.rgba(row.primary.r, row.primary.g, row.primary.b, 0.08)
                                                    : row.primary

        Accessible.role: row.isLesson ? Accessible.ListItem : Accessible.Button
        Accessible.name: row.shownTitle + (row.readState !== "" ? " - " + row.readState : "")
        Accessible.description: row.isLesson ? (row.isPdf ? "PDF" : "") : (row.language, qsTr(row.expanded ? "tileOpen" : "tileClosed"))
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

        RowLayout {
            id: line
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 8

            IconImage {
                visible: row.isGroup
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                sourceSize: Qt.size(36, 36)
                source: "qrc:/assets/svgs/course/menu_book.svg"
                color: row.primary
            }
            // The title, and the chip after it: beside it where the row has room, under it
            // where it has not.
            Flow {
                id: titleAndChip
                objectName: "titleAndChip"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 6

                Text {
                    id: titleText
                    objectName: "rowTitle"
                    // The unwrapped width, measured apart: a wrapping text's own implicit width
                    // follows its width.
                    width: Math.min(Math.ceil(titleMetrics.advanceWidth) + 1, titleAndChip.width)
                    text: row.shownTitle
                    color: row.primary
                    font.family: AppThemes.fontFamily
                    font.pixelSize: row.isChapter ? row.textSize + 1 : row.textSize
                    font.weight: row.isChapter ? Font.Bold : Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                TextMetrics {
                    id: titleMetrics
                    font: titleText.font
                    text: titleText.text
                }
                ReadMarkChip {
                    id: chip
                    objectName: "readChip"
                    visible: row.showsReadMark
                    read: row.authHasRead
                    lessonTitle: row.shownTitle
                    textSize: row.textSize - 2
                    // Tab reaches the chip of the current row only, not every chip in the list.
                    activeFocusOnTab: visible && row.isCurrent
                    onClicked: row.readToggled()
                }
            }
            IconImage {
                Layout.preferredWidth: row.isLesson ? 22 : 24
                Layout.preferredHeight: Layout.preferredWidth
                sourceSize: Qt.size(48, 48)
                source: row.isLesson ? (row.isPdf ? "qrc:/assets/svgs/course/picture_as_pdf.svg"
                                                  : "qrc:/assets/svgs/course/play_circle_outline.svg")
                                     : (row.expanded ? "qrc:/assets/svgs/course/expand_less.svg"
                                                     : "qrc:/assets/svgs/course/expand_more.svg")
                color: row.primary
            }
        }
    }
}
