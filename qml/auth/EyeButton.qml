import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno.Core

// The eye at the end of a password field: open while the text shows, struck through while
// it is hidden. A click toggles; the keyboard stays in the field.
AbstractButton {
    id: root

    property bool shown: false
    property color iconColor: "#B4B4B4"
    readonly property string language: Translations.language

    implicitWidth: Sizes.w(9)
    implicitHeight: implicitWidth
    focusPolicy: Qt.NoFocus
    background: null
    contentItem: IconImage {
        // Drawn once the button has its size, at both sides at once.
        source: width <= 0 || height <= 0 ? "" : root.shown ? "qrc:/assets/svgs/visibility.svg" : "qrc:/assets/svgs/visibility_off.svg"
        sourceSize: ViewHelpers.pictureSize(width, height)
        color: root.iconColor
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    Accessible.role: Accessible.Button
    Accessible.name: root.shown ? qsTr("hidePassword") : qsTr("showPassword")
    Accessible.onPressAction: clicked()
}
