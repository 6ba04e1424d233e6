import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core

// The close button of sheets and dialogs: a white rounded square with a cross in the
// primary colour. A click closes the sheet or dialog on top (or the top route when none
// is open).
Button {
    id: root
    objectName: "closeButton"

    implicitWidth: 52
    implicitHeight: 52
    padding: 0
    display: AbstractButton.IconOnly
    icon.source: "qrc:/assets/svgs/arrow_clear.svg"
    icon.width: 24
    icon.height: 24
    icon.color: AppThemes.colorScheme.primary

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language

    // The box's fill: white over the dimmed window, a light grey inside a white panel.
    property color fill: "white"

    onClicked: Navigator.back()

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("close")
    Accessible.onPressAction: root.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: Sizes.r(20)
        color: root.down ? Qt.darker(root.fill, 1.08) : root.hovered ? Qt.darker(root.fill, 1.03) : root.fill
        border.width: root.visualFocus ? 2 : 0
        border.color: AppThemes.colorScheme.secondary
    }
}
