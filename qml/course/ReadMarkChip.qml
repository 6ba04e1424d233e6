import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The read mark of a lesson: "مقروء" with a check on a primary tint, or "غير مقروء" with an
// empty circle on grey; the change between the two fades over 200 ms. A click, Space or
// Enter toggles it.
AbstractButton {
    id: chip

    property bool read: false
    property string lessonTitle: ""
    property real textSize: 12

    readonly property color tone: read ? AppLightColors.primaryColor : "#7A7A7A"
    readonly property string caption: read ? "مقروء" : "غير مقروء"

    implicitHeight: Math.max(22, label.implicitHeight + 6)
    implicitWidth: content.implicitWidth + 14
    focusPolicy: Qt.StrongFocus
    checkable: false

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: read
    Accessible.name: caption + " - " + lessonTitle
    Accessible.onPressAction: clicked()
    Accessible.onToggleAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(chip.tone.r, chip.tone.g, chip.tone.b, 0.12)
        border.width: chip.visualFocus ? 2 : 0
        border.color: AppLightColors.primaryColor
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 4
            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                width: chip.textSize + 2
                height: width
                sourceSize: Qt.size(28, 28)
                source: chip.read ? "qrc:/assets/svgs/course/check_circle.svg"
                                  : "qrc:/assets/svgs/course/radio_button_unchecked.svg"
                color: chip.tone
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: chip.caption
                color: chip.tone
                font.family: AppThemes.fontFamily
                font.pixelSize: chip.textSize
                Behavior on color { ColorAnimation { duration: 200 } }
            }
        }
    }
}
