import QtQuick
import Lumeno.Core

// A one-time code of a fixed number of digits, drawn one digit per box. One input holds
// the whole code, so typing, deleting and pasting a whole code behave as in any text field;
// other characters are dropped.
FocusScope {
    id: root

    property int length: 5
    property alias text: input.text
    property string accessibleName: "checkCode"
    readonly property string language: Translations.language

    signal changed(string value)

    function focusField() { input.forceActiveFocus() }

    implicitWidth: length * Sizes.w(40) + (length - 1) * spacing
    implicitHeight: boxSize

    readonly property real spacing: Sizes.w(8)
    readonly property real boxSize: Math.min(Sizes.w(40), Math.max(44, (width - (length - 1) * spacing) / length))

    TextInput {
        id: input
        objectName: "otpInput"
        // Drawn by the boxes above it, so its own text, selection and cursor are not drawn.
        // It stays opaque and as large as the boxes: the accessibility tree leaves out
        // transparent items, and a screen reader shows the field where the boxes are.
        anchors.fill: parent
        color: "transparent"
        selectionColor: "transparent"
        selectedTextColor: "transparent"
        cursorDelegate: Item {}
        focus: true
        activeFocusOnTab: true
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
        // No maximum length on the input itself: a pasted "12 345" is cleaned first, then cut.
        onTextEdited: {
            const kept = text.replace(/[\u0660-\u0669]/g, d => String(d.charCodeAt(0) - 0x0660))
                             .replace(/[^0-9]/g, "").slice(0, root.length)
            if (kept !== text)
                text = kept
            cursorPosition = text.length
            root.changed(text)
        }
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTr(root.accessibleName)
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: root.spacing
        // The code reads left to right in both languages.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        Repeater {
            model: root.length
            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            Rectangle {
                required property int index
                readonly property bool current: input.activeFocus
                    && index === Math.min(input.text.length, root.length - 1)
                objectName: "otpBox" + index
                width: root.boxSize
                height: root.boxSize
                radius: Sizes.r(8)
                color: "white"
                border.width: current ? 2 : 1
                border.color: current ? AppThemes.colorScheme.primary : "#B4B4B4"
                CustomTextWidget {
                    anchors.centerIn: parent
                    label: input.text.charAt(parent.index)
                    isTranslated: false
                    textThemeStyle: TextThemeStyleEnum.displayLarge
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.IBeamCursor
                    onClicked: input.forceActiveFocus()
                }
            }
            // qmllint enable unqualified
        }
    }
}
