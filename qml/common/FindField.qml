import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno.Core

// The search field over a list (the course's lessons, the teachers, the articles): a
// magnifier, the text, and a button that closes it. Up and Down choose among the rows
// found, Enter opens the chosen one, Esc closes; the keys come from the key table.
//     FindField { accessibleName: "findTeacher"; onMoved: (step) => ...; onSubmitted: ...; onClosed: ... }
FocusScope {
    id: root

    property string accessibleName: ""      // translation key: the field's name and hint
    property alias text: field.text
    property real textSize: Math.max(13, Math.min(18, Sizes.sp(5.2)))
    // What the field found, read out with its name ("" says nothing).
    property string resultText: ""

    signal moved(int step)
    signal submitted()
    signal closed()

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language
    readonly property alias field: field

    // Takes the keyboard, its text selected so the next key replaces it.
    function focusField() {
        field.forceActiveFocus()
        field.selectAll()
    }
    // Takes the keyboard back as it was left (after a page or a card over it).
    function takeFocus() { field.forceActiveFocus() }

    implicitWidth: 280
    implicitHeight: Math.max(40, Math.round(textSize * 2.6))

    KeyContext {
        name: "findField"
    }

    TextField {
        id: field
        objectName: "findField"
        anchors.fill: parent
        font.family: AppThemes.fontFamily
        font.pixelSize: root.textSize
        color: AppThemes.black87
        placeholderText: (root.language, qsTr(root.accessibleName))
        placeholderTextColor: "#9E9E9E"
        selectionColor: AppThemes.colorScheme.primary
        selectedTextColor: "white"
        horizontalAlignment: TextInput.AlignLeft    // the start of the line, mirrored in Arabic
        verticalAlignment: TextInput.AlignVCenter
        leftPadding: LayoutMirroring.enabled ? closeButton.width + 12 : magnifier.width + 18
        rightPadding: LayoutMirroring.enabled ? magnifier.width + 18 : closeButton.width + 12
        inputMethodHints: Qt.ImhNoPredictiveText

        readonly property string accessibleLabel: (root.language, qsTr(root.accessibleName))
        Accessible.role: Accessible.EditableText
        Accessible.name: accessibleLabel
        Accessible.description: root.resultText

        // Before the field's own handling: Up and Down would move its cursor.
        Keys.onPressed: (event) => {
            const action = KeyBindings.action("findField", event.key, event.modifiers)
            if (action === "move")
                root.moved(event.key === Qt.Key_Up ? -1 : 1)
            else if (action === "open")
                root.submitted()
            else if (action === "close")
                root.closed()
            else
                return
            event.accepted = true
        }

        background: Rectangle {
            objectName: "findFieldBorder"
            radius: 10
            color: "white"
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? AppThemes.colorScheme.primary : "#CBD5E1"
        }

        IconImage {
            id: magnifier
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: Math.round(root.textSize * 1.3)
            height: width
            sourceSize.width: 2 * width
            sourceSize.height: 2 * height
            source: "qrc:/assets/svgs/search.svg"
            color: "#9E9E9E"
        }
    }

    // Closes the field (as Esc does); not a stop of its own for Tab.
    AbstractButton {
        id: closeButton
        objectName: "findClose"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: Math.round(root.textSize * 2)
        height: width
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        onClicked: root.closed()
        Accessible.role: Accessible.Button
        Accessible.name: (root.language, qsTr("closeSearch"))
        Accessible.onPressAction: root.closed()
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        background: Rectangle {
            radius: width / 2
            color: "black"
            opacity: closeButton.down ? 0.12 : closeButton.hovered ? 0.06 : 0
        }
        contentItem: Item {
            IconImage {
                anchors.centerIn: parent
                width: Math.round(root.textSize * 1.1)
                height: width
                sourceSize.width: 2 * width
                sourceSize.height: 2 * height
                source: "qrc:/assets/svgs/arrow_clear.svg"
                color: "#707070"
            }
        }
    }
}
