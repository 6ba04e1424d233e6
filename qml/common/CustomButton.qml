import QtQuick
import QtQuick as Q
import QtQuick.Controls.Basic
import Lumeno.Core

// A raised button in a box of fixed size. Without `pressAction` it is disabled and
// reacts to nothing.
//     CustomButton { height: 52; radius: 10; label: "login"; pressAction: () => auth.login() }
Button {
    id: root

    property var pressAction: null          // the action; none disables the button
    property Component child: null          // the view inside, unless `label` is given
    property string label: ""               // text or translation key shown instead of `child`
    property color backgroundColor: AppThemes.colorScheme.primary
    property color borderColor: "transparent"   // a 1-pixel border when given
    property real elevation: 0
    property real radius: 10
    // The look of the label; its base style's when unset.
    property var labelFontSize: undefined
    property var labelColor: undefined
    property var labelWeight: undefined

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language
    readonly property bool hasAction: typeof pressAction === "function"

    enabled: hasAction
    text: label !== "" ? qsTr(label) : ""
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 48
    font.family: AppThemes.fontFamily

    onClicked: {
        const action = pressAction // a function value, called as such
        if (typeof action === "function")
            action()
    }
    // Enter presses it too, not only Space.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    // Assistive technologies press it through this action; Qt's own "Press" does not click.
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()

    HoverHandler {
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Item {
        implicitWidth: 64
        implicitHeight: 48
        opacity: root.enabled ? 1 : 0.45

        BoxShadow {
            anchors.fill: parent
            radius: root.radius
            visible: root.elevation > 0
            shadows: root.elevation > 0
                ? [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.24), root.elevation * 2, root.elevation / 2)] : []
        }
        Rectangle {
            objectName: "buttonFill"
            anchors.fill: parent
            radius: root.radius
            color: root.backgroundColor
            border.width: root.borderColor.a > 0 ? 1 : 0
            border.color: root.borderColor
        }
        // Pressed, hovered and keyboard-focused states darken the fill a little.
        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: "black"
            opacity: root.down ? 0.12 : root.hovered ? 0.06 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: root.radius + 3
            color: "transparent"
            border.width: 2
            border.color: AppThemes.colorScheme.secondary
            visible: root.visualFocus
        }
    }

    contentItem: Q.Loader {
        sourceComponent: root.label !== "" ? labelView : root.child
        opacity: root.enabled ? 1 : 0.6
    }

    // Qt 6.4's lint cannot see the file's ids from inside a component.
    // qmllint disable unqualified
    Component {
        id: labelView
        CustomTextWidget {
            label: root.label
            fontSize: root.labelFontSize
            fontWeight: root.labelWeight
            color: root.labelColor !== undefined ? root.labelColor : baseStyle.color
            textAlign: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }
    // qmllint enable unqualified
}
