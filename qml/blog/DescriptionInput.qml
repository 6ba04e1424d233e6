import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core

// A multi-line text field showing up to maxLine lines (it scrolls beyond), with no limit on
// the length: a white box with a light grey rounded border, grey text, a lighter hint and
// the cursor in the primary colour, always in the light colours. Tab leaves the field.
//     DescriptionInput { width: parent.width; hint: "description" }
Flickable {
    id: root

    property alias text: area.text
    property string hint: ""        // a translation key
    property int maxLine: 8
    readonly property alias textArea: area
    readonly property string language: Translations.language

    readonly property real lineHeight: area.font.pixelSize * 1.875
    implicitWidth: Sizes.fw(0.5)
    implicitHeight: Math.min(area.implicitHeight,
                             Math.ceil(lineHeight * Math.max(1, maxLine)) + area.topPadding + area.bottomPadding)
    contentWidth: width
    contentHeight: area.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {
        policy: root.contentHeight > root.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    function forceFocus() { area.forceActiveFocus() }

    TextArea.flickable: TextArea {
        id: area
        objectName: "descriptionInput"
        wrapMode: TextEdit.Wrap
        color: "#6F6F6F"
        placeholderText: qsTr(root.hint)
        placeholderTextColor: "#A9AEB2"
        selectionColor: AppThemes.colorScheme.primary
        selectedTextColor: "white"
        font.family: AppThemes.fontFamily
        font.pixelSize: Math.max(12, Sizes.sp(5.6))
        horizontalAlignment: TextEdit.AlignLeft
        padding: Math.max(8, Sizes.r(12))
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTr(root.hint)
        Accessible.multiLine: true

        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

        cursorDelegate: Rectangle {
            width: 2
            color: AppThemes.colorScheme.primary
            visible: area.activeFocus && area.cursorVisible // qmllint disable unqualified
        }
        background: Rectangle {
            color: "white"
            radius: Math.max(8, Sizes.r(12))
            border.width: 1
            border.color: "#E1E1E1"
        }
    }
}
