import QtQuick
import QtQuick.Shapes
import Lumeno.Core

// A circular progress indicator: an arc from the top, clockwise, over the fraction done.
Item {
    id: root

    property real progress: 0               // 0 to 1
    property real lineWidth: 4
    property color color: AppThemes.colorScheme.primary
    property color trackColor: "transparent"

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language

    implicitWidth: 36
    implicitHeight: 36

    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("loading")

    Shape {
        anchors.fill: parent
        // Smooth edges: multisampling where the scene graph draws with the graphics card.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        ShapePath {
            strokeColor: root.trackColor
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (Math.min(root.width, root.height) - root.lineWidth) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (Math.min(root.width, root.height) - root.lineWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 360 * Math.max(0, Math.min(1, root.progress))
            }
        }
    }
}
