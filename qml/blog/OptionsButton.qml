import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core

// The square three-dot click area of a comment or a reply.
AbstractButton {
    id: root

    property var pressAction: null

    implicitWidth: Sizes.r(36)
    implicitHeight: implicitWidth
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: {
        const action = pressAction // a function value, called as such
        if (typeof action === "function")
            action()
    }

    readonly property string language: Translations.language
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("commentOptions")
    Accessible.onPressAction: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: width / 2
        color: root.down ? "#E7E7E7" : root.hovered ? "#F2F2F2" : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: AppThemes.colorScheme.primary
    }
    contentItem: Image {
        source: "image://tinted/A5A5A5/more_horiz"
        sourceSize.width: Math.ceil(Sizes.r(22))
        sourceSize.height: Math.ceil(Sizes.r(22))
        fillMode: Image.PreserveAspectFit
        Accessible.ignored: true
    }
}
