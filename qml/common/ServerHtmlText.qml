import QtQuick
import Lumeno.Core

// HTML from the server, prepared by ServerHtml (web pictures only) and drawn as Qt's rich
// text: web links open in the system browser with a hand cursor over them; the screen
// reader gets the text without its tags.
//     ServerHtmlText { width: parent.width; html: article.content; color: "#6F6F6F" }
Text {
    id: root

    property string html: ""

    text: ServerHtml.sanitize(html)
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    linkColor: AppThemes.colorScheme.primary
    font.family: AppThemes.fontFamily
    font.pixelSize: Sizes.sp(5.6)
    horizontalAlignment: Text.AlignLeft
    onLinkActivated: (link) => ServerHtml.openLink(link)

    Accessible.role: Accessible.StaticText
    Accessible.name: root.text.replace(/<[^>]*>/g, " ").replace(/\s+/g, " ").trim()

    HoverHandler {
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
