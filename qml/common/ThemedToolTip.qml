import QtQuick
import QtQuick.Controls.Basic

// A tooltip in the house style: a dark rounded label in the typeface, for a control that
// names itself on hover. Put it inside the control:
//     ThemedToolTip { text: qsTr("videoQuality"); shown: parent.hovered }
ToolTip {
    id: tip

    property bool shown: false
    property real fontSize: 13

    visible: shown && text !== ""
    delay: 500
    padding: 0
    leftPadding: fontSize * 0.75
    rightPadding: fontSize * 0.75
    topPadding: fontSize * 0.35
    bottomPadding: fontSize * 0.35

    contentItem: Text {
        text: tip.text
        color: "white"
        font.family: AppThemes.fontFamily
        font.pixelSize: tip.fontSize
        font.weight: Font.DemiBold
    }
    background: Rectangle {
        radius: 8
        color: "#E6262629"
    }
}
