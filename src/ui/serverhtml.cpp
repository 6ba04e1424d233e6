/*
 * Server HTML is parsed into a QTextDocument, its pictures and background pictures are checked
 * against one rule for web addresses, and the result is written back as HTML. The same rule,
 * isWebAddress, decides whether a link may go to the system browser. Because the check runs on the
 * parsed document, it sees the addresses as Qt understood them, not as the markup spelled them.
 */
#include "serverhtml.h"

#include "core/logger.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// A document that never loads anything while it is parsed or written.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // The document asks here for resources it does not hold, such as pictures and style sheets; an
    // invalid variant means there is none, so nothing is fetched.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

bool allowed(const QString &address)
{
    // Strict parsing makes a malformed address invalid instead of repairing it. "pic.png" and
    // "//host/pic.png" are refused because they have no scheme.
    return ServerHtml::isWebAddress(QUrl(address, QUrl::StrictMode));
}

// Background pictures of frames, tables and cells.
void clearBackgrounds(QTextFrame *frame)
{
    QTextFrameFormat format = frame->frameFormat();
    if (format.hasProperty(QTextFormat::BackgroundImageUrl)
        && !allowed(format.stringProperty(QTextFormat::BackgroundImageUrl))) {
        format.clearProperty(QTextFormat::BackgroundImageUrl);
        frame->setFrameFormat(format);
    }
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                // A cell that spans several rows or columns comes back once for each position it
                // covers; the repeats find its format already settled and change nothing.
                QTextTableCell cell = table->cellAt(row, column);
                QTextCharFormat cellFormat = cell.format();
                if (cellFormat.hasProperty(QTextFormat::BackgroundImageUrl)
                    && !allowed(cellFormat.stringProperty(QTextFormat::BackgroundImageUrl))) {
                    cellFormat.clearProperty(QTextFormat::BackgroundImageUrl);
                    cell.setFormat(cellFormat);
                }
            }
        }
    }
    // A table nested in a cell is a child frame of the outer table, so the recursion reaches it
    // too.
    for (QTextFrame *child : frame->childFrames())
        clearBackgrounds(child);
}

} // namespace

bool ServerHtml::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The host test refuses "http:pic.png", which has a web scheme but names no server.
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString ServerHtml::sanitize(const QString &html)
{
    InertDocument document;
    document.setHtml(html);

    // Pictures are characters of the text: collect the ones to drop, then remove them
    // from the end so the earlier positions stay valid.
    QList<int> dropped;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && !allowed(format.toImageFormat().name())) {
                // Neighbouring pictures with the same format share one fragment, one character
                // each, so each position is listed.
                for (int i = 0; i < fragment.length(); ++i)
                    dropped.append(fragment.position() + i);
            }
        }
        QTextBlockFormat blockFormat = block.blockFormat();
        if (blockFormat.hasProperty(QTextFormat::BackgroundImageUrl)
            && !allowed(blockFormat.stringProperty(QTextFormat::BackgroundImageUrl))) {
            blockFormat.clearProperty(QTextFormat::BackgroundImageUrl);
            // A new block format leaves the text length alone, so it can be set during the walk
            // without moving the positions collected so far.
            QTextCursor(block).setBlockFormat(blockFormat);
        }
    }
    // With pictures at 3 and 7, removing 7 first leaves 3 in place; the other order would move the
    // second one to 6.
    for (auto it = dropped.crbegin(); it != dropped.crend(); ++it) {
        QTextCursor cursor(&document);
        cursor.setPosition(*it);
        cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    clearBackgrounds(document.rootFrame());
    if (!dropped.isEmpty())
        qCDebug(lcUi) << "Dropped" << dropped.size() << "picture(s) of a notification that are not on the web";
    // Qt writes the document's default font on <body>, which would override the font of
    // the view that shows the text: the view's own font must count.
    QString sanitized = document.toHtml();
    static const QRegularExpression body(QStringLiteral("<body[^>]*>"));
    const QRegularExpressionMatch match = body.match(sanitized);
    // The whole tag is replaced, so every attribute on it goes, not only the font.
    if (match.hasMatch())
        sanitized.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("<body>"));
    return sanitized;
}

bool ServerHtml::openLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!isWebAddress(url)) {
        qCDebug(lcUi) << "A notification link that is not a web address was not opened";
        return false;
    }
    // False can also mean that the desktop could not open a valid web address.
    return QDesktopServices::openUrl(url);
}
