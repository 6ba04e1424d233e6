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
    font.underline: decoration === CustomTextWidget.Decoration.Underline
    font.overline: decoration === CustomTextWidget.Decoration.Overline
    font.strikeout: decoration === CustomTextWidget.Decoration.LineThrough
    horizontalAlignment: textAlign
    maximumLineCount: Math.max(1, maxLines)
    wrapMode: maxLines > 1 ? Text.Wrap : Text.NoWrap
    elide: overflow
    textFormat: Text.PlainText

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
