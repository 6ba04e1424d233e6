import QtQuick
import Lumeno.Core

// A ripple of two rings growing from the centre and fading (50 across, rings 6 wide, one
// cycle in 1800 ms), in a box 40 wide by the width rule.
Item {
    id: root

    property color color: AppThemes.colorScheme.primary

    readonly property real size: 50
    readonly property real ringWidth: 6
    property real phase // set by the animation below
    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language

    implicitWidth: Sizes.w(40)
    implicitHeight: size

    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("loading")

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        running: root.visible
    }

    Repeater {
        model: 2
        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        Rectangle {
            // The second ring runs half a cycle behind the first.
            readonly property real progress: (root.phase + index * 0.5) % 1
            anchors.centerIn: parent
            width: root.size * progress
            height: width
            radius: width / 2
            color: "transparent"
            border.width: Math.min(root.ringWidth, width / 2)
            border.color: root.color
            opacity: 1 - progress
        }
        // qmllint enable unqualified
    }
}
