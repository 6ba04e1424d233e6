import QtQuick
import Lumeno.Core

// One sentence in two parts: the translation of `text` in grey, then the translation of
// `actionText` in the primary colour, which alone reacts (hand cursor, `tap` on click).
//     CustomRichText { text: "haventRecievedCode"; actionText: "resend"; onTap: resend() }
Item {
    id: root

    property string text: ""                    // translation key
    property string actionText: ""              // translation key

    signal tap()

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language

    function escaped(value) {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    implicitWidth: sentence.implicitWidth
    implicitHeight: sentence.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Link
    Accessible.name: qsTr(actionText)
    Accessible.description: qsTr(text)
    Accessible.onPressAction: root.tap()
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onSpacePressed: root.tap()

    Text {
        id: sentence
        objectName: "richText"
        width: root.width
        wrapMode: Text.Wrap
        textFormat: Text.RichText
        color: "#73000000"                      // black at 45 %
        font.family: AppThemes.fontFamily
        font.pixelSize: Math.max(1, Sizes.sp(6))
        font.weight: 700
        horizontalAlignment: Text.AlignLeft
        text: root.escaped(qsTr(root.text)) + " <a href=\"action\" style=\"color: "
              + AppThemes.colorScheme.primary + "; text-decoration: none\">"
              + root.escaped(qsTr(root.actionText)) + "</a>"
        onLinkActivated: root.tap()

        HoverHandler {
            cursorShape: sentence.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        color: "transparent"
        border.width: 2
        border.color: AppThemes.colorScheme.secondary
        radius: 4
        visible: root.activeFocus
    }
}
