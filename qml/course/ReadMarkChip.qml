import QtQuick
import Lumeno
import Lumeno.Core

// The read mark of a lesson: "مقروء" ("Read") with a check on a primary tint, or "غير مقروء" with an
// empty circle on grey; the change between the two fades over 200 ms. A click, Space or
// Enter toggles it. Kept to a few plain items: a long lesson list builds one per row.
Rectangle {
    id: chip

    property bool read: false
    property string lessonTitle: ""
    property real textSize: 12

    signal clicked()

    readonly property color tone: read ? AppLightColors.primaryColor : "#7A7A7A"
    readonly property string caption: { Translations.language; return qsTr(read ? "read" : "unread") }

    implicitHeight: Math.max(22, label.implicitHeight + 6)
    implicitWidth: mark.width + 4 + label.implicitWidth + 14
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    // The tint as it shows on the white row, as one opaque colour.
    color: Qt.tint("white", Qt.rgba(tone.r, tone.g, tone.b, 0.12))
    // Drawn without smoothing (its tint is faint), which lets the renderer draw the chips
    // of the whole list in one batch; the focus ring keeps its smooth edge.
    antialiasing: activeFocus
    // The ring shows for the keyboard's focus (only Tab gives the chip focus).
    border.width: activeFocus ? 2 : 0
    border.color: AppLightColors.primaryColor
    Behavior on color { ColorAnimation { duration: 200 } }

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: read
    Accessible.name: caption + " - " + lessonTitle
    Accessible.focusable: true
    Accessible.onPressAction: clicked()
    Accessible.onToggleAction: clicked()
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Image {
        id: mark
        anchors.left: parent.left
        anchors.leftMargin: 7
        anchors.verticalCenter: parent.verticalCenter
        width: chip.textSize + 2
        height: width
        sourceSize.width: 28
        sourceSize.height: 28
        source: "image://tinted/" + String(chip.tone).substring(1)
                + (chip.read ? "/course/check_circle" : "/course/radio_button_unchecked")
    }
    Text {
        id: label
        anchors.left: mark.right
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: chip.caption
        color: chip.tone
        font.family: AppThemes.fontFamily
        font.pixelSize: chip.textSize
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
