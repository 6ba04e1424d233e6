import QtQuick
import QtQuick.Shapes
import Lumeno.Core

// The spinner: a circular indicator in the middle of the space it is given, an arc in the
// primary colour turning on a track of the theme's on-surface colour.
Item {
    id: root

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language

    implicitWidth: 36
    implicitHeight: 36

    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("loading")

    Item {
        id: spinner
        anchors.centerIn: parent
        width: 36
        height: 36
        property real sweep // set by the animation below

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1333
            loops: Animation.Infinite
            running: root.visible
        }
        SequentialAnimation on sweep {
            loops: Animation.Infinite
            running: root.visible
            NumberAnimation { from: 20; to: 270; duration: 666; easing.type: Easing.InOutCubic }
            NumberAnimation { from: 270; to: 20; duration: 666; easing.type: Easing.InOutCubic }
        }

        Shape {
            anchors.fill: parent
            // Smooth edges: multisampling where the scene graph draws with the graphics card.
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.samples: 4
            ShapePath {
                strokeColor: AppThemes.colorScheme.onSurface
                strokeWidth: 4
                fillColor: "transparent"
                PathAngleArc { centerX: 18; centerY: 18; radiusX: 16; radiusY: 16; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: AppThemes.colorScheme.primary
                strokeWidth: 4
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                PathAngleArc { centerX: 18; centerY: 18; radiusX: 16; radiusY: 16; startAngle: -90; sweepAngle: spinner.sweep }
            }
        }
    }
}
