import QtQuick
import Lumeno.Core

// The text view of the client: the label goes through the translation tables, the size
// follows the window, and the look comes from a text style of the theme.
Text {
    id: root

    required property string label
    property int textAlign: Text.AlignLeft      // the start of the line, mirrored in Arabic
    property int maxLines: 1
    property var fontSize: undefined            // design size; the base style's when unset
    property var fontWeight: undefined
    property int overflow: Text.ElideRight
    property int decoration: CustomTextWidget.Decoration.None
    property color decorationColor: color
    property real decorationThickness: 1.5
    property string textThemeStyle: ""          // a TextThemeStyleEnum value, or none
    property bool isTranslated: true

    enum Decoration { None, Underline, Overline, LineThrough }

    readonly property var baseStyle: AppThemes.baseTextStyle(fontSize, textThemeStyle)

    // Reading the language makes sure the translation scope of this engine exists; qsTr()
    // bindings are evaluated again whenever the language changes.
    readonly property string language: Translations.language
    text: isTranslated ? qsTr(label) : label
    color: baseStyle.color
    font.family: AppThemes.fontFamily
    font.pixelSize: Math.max(1, Sizes.sp(fontSize !== undefined && fontSize !== null ? fontSize : baseStyle.size))
    font.weight: fontWeight !== undefined && fontWeight !== null ? fontWeight : baseStyle.weight
    font.letterSpacing: 0
    horizontalAlignment: textAlign
    maximumLineCount: Math.max(1, maxLines)
    wrapMode: maxLines > 1 ? Text.Wrap : Text.NoWrap
    elide: overflow
    textFormat: Text.PlainText

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // The decoration, drawn by a layer of lines in decorationColor and decorationThickness
    // (the font's own lines take the text's colour and the font's thickness). The layer is
    // made only for a decorated text: the many plain ones pay nothing for it.
    property Item decorationLayer: null
    function updateDecorationLayer() {
        const wanted = decoration !== CustomTextWidget.Decoration.None
        if (wanted && !decorationLayer) {
            decorationLayer = decorationComponent.createObject(root)
        } else if (!wanted && decorationLayer) {
            decorationLayer.destroy()
            decorationLayer = null
        }
    }
    onDecorationChanged: updateDecorationLayer()
    Component.onCompleted: updateDecorationLayer()

    // Qt 6.4's lint cannot see the file's ids from inside a component.
    // qmllint disable unqualified
    Component {
        id: decorationComponent

        Item {
            id: layer
            objectName: "textDecoration"
            width: root.width
            height: root.height
            // Each line's place and the width of its text, from a twin laid out as the text is.
            property var lines: []
            property var pending: []

            FontMetrics {
                id: metrics
                font: root.font
            }
            Text {
                visible: false
                width: root.width
                text: root.text
                font: root.font
                wrapMode: root.wrapMode
                maximumLineCount: root.maximumLineCount
                elide: root.elide
                textFormat: root.textFormat
                lineHeight: root.lineHeight
                lineHeightMode: root.lineHeightMode
                onLineLaidOut: (line) => {
                    if (line.number === 0)
                        layer.pending = []
                    layer.pending.push({ y: line.y, height: line.height, width: Math.min(line.implicitWidth, line.width) })
                    layer.lines = layer.pending.slice()
                }
            }
            Repeater {
                // The lines shown: an elided text lays out one more.
                model: layer.lines.slice(0, root.lineCount)
                Rectangle {
                    required property var modelData
                    // The alignment as drawn, mirrored in a mirrored layout (read from the
                    // mirroring itself: the effective alignment does not always signal that).
                    readonly property int alignment: !root.LayoutMirroring.enabled ? root.horizontalAlignment
                                                   : root.horizontalAlignment === Text.AlignLeft ? Text.AlignRight
                                                   : root.horizontalAlignment === Text.AlignRight ? Text.AlignLeft
                                                   : root.horizontalAlignment
                    readonly property real textTop: root.verticalAlignment === Text.AlignVCenter ? (root.height - root.contentHeight) / 2
                                              : root.verticalAlignment === Text.AlignBottom ? root.height - root.contentHeight : 0
                    readonly property real lineBaseline: textTop + modelData.y + metrics.ascent
                    x: alignment === Text.AlignRight ? root.width - width
                       : alignment === Text.AlignHCenter ? (root.width - width) / 2 : 0
                    y: (root.decoration === CustomTextWidget.Decoration.Underline ? lineBaseline + metrics.underlinePosition
                        : root.decoration === CustomTextWidget.Decoration.Overline
                          ? Math.max(textTop + modelData.y + height / 2, lineBaseline - metrics.overlinePosition)
                        : lineBaseline - metrics.strikeOutPosition) - height / 2
                    width: modelData.width
                    height: Math.max(0.5, root.decorationThickness)
                    color: root.decorationColor
                }
            }
        }
    }
    // qmllint enable unqualified
}
