import QtQuick
import Lumeno
import Lumeno.Core

// One lesson found by the side column's search: its title with the words marked, its
// chapter's title under it, and the icon of what it opens. The row chosen with the arrows
// has the keyboard's ring; the lesson playing has the strong border of the tree's rows.
Item {
    id: row

    required property int index
    required property var title
    required property string markedTitle
    required property var chapterTitle
    required property var itemId
    required property bool isPdf

    property var selectedLessonId: null
    property bool isCurrent: false
    property real textSize: 15

    signal activated()

    readonly property string language: Translations.language
    readonly property bool selected: itemId !== null && itemId !== undefined && itemId === selectedLessonId
    readonly property string shownTitle: (language, title !== null && title !== undefined ? title : qsTr("Untitled Lesson"))
    readonly property string shownChapter: (language, chapterTitle !== null && chapterTitle !== undefined
                                                      ? chapterTitle : qsTr("Untitled Chapter"))
    readonly property color primary: AppLightColors.primaryColor
    function icon(name) { return "image://tinted/" + String(primary).substring(1) + "/" + name }

    implicitHeight: card.height + 8
    height: implicitHeight

    Rectangle {
        id: card
        objectName: "foundLessonRow"
        x: 8
        y: 8
        width: parent.width - 16
        height: Math.max(row.textSize * 3.6, texts.implicitHeight + 16)
        radius: 8
        color: "white"
        border.width: row.selected ? 3 : 1.5
        border.color: row.selected ? row.primary
                                   : Qt.tint("white", Qt.rgba(row.primary.r, row.primary.g, row.primary.b, 0.16))

        Accessible.role: Accessible.ListItem
        Accessible.name: row.shownTitle + " - " + row.shownChapter
        Accessible.description: row.isPdf ? "PDF" : ""
        Accessible.selected: row.isCurrent
        Accessible.onPressAction: row.activated()

        // The choice of the arrows, outside the lesson's own border.
        Rectangle {
            objectName: "foundLessonRing"
            visible: row.isCurrent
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
            onClicked: row.activated()
        }

        Image {
            id: endIcon
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: Math.round(row.textSize * 1.65)
            height: width
            sourceSize.width: 2 * width
            sourceSize.height: 2 * width
            source: row.icon(row.isPdf ? "course/picture_as_pdf" : "course/play_circle_outline")
        }
        Column {
            id: texts
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: endIcon.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            // Rich text only for the mark; the title itself is escaped.
            Text {
                objectName: "foundLessonTitle"
                width: parent.width
                text: row.markedTitle !== "" ? row.markedTitle : row.shownTitle
                textFormat: row.markedTitle !== "" ? Text.RichText : Text.PlainText
                color: row.primary
                font.family: AppThemes.fontFamily
                font.pixelSize: row.textSize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                objectName: "foundLessonChapter"
                width: parent.width
                text: row.shownChapter
                color: "#6B6B6B"
                font.family: AppThemes.fontFamily
                font.pixelSize: row.textSize - 3
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
