import QtQuick
import Lumeno
import Lumeno.Core

// How much of the course is read: a thin bar and its percentage, among the lessons that
// carry a read mark. Shown only when the course has such lessons. 100 % only when every one
// is read, and never 0 % once one is.
Item {
    id: root
    objectName: "courseReadProgress"

    property int readCount: 0
    property int markCount: 0
    property real textSize: 14

    readonly property string language: Translations.language
    readonly property int percent: {
        if (markCount <= 0 || readCount <= 0)
            return 0
        if (readCount >= markCount)
            return 100
        return Math.min(99, Math.max(1, Math.round(100 * readCount / markCount)))
    }
    readonly property string percentLabel: ViewHelpers.percentText(percent, language)

    visible: markCount > 0
    implicitWidth: bar.width + 8 + label.implicitWidth
    implicitHeight: Math.max(bar.height, label.implicitHeight)

    Accessible.role: Accessible.ProgressBar
    Accessible.name: { language; return qsTr("courseReadShare").replace("%1", ViewHelpers.wholeNumber(percent, language)) }

    // The label at the line's end, the bar before it: anchors follow the reading direction.
    Text {
        id: label
        objectName: "courseReadPercent"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.percentLabel
        color: AppLightColors.primaryColor
        font.family: AppThemes.fontFamily
        font.pixelSize: root.textSize
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }
    ThinProgressBar {
        id: bar
        objectName: "courseReadBar"
        anchors.right: label.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.round(root.textSize * 7)
        height: Math.max(4, Math.round(root.textSize / 3))
        percent: root.percent
    }
}
