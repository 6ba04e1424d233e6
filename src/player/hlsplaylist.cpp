/*
 * Reads a master playlist's text into a list of variants and picks one of them by bandwidth.
 * parseMaster makes a single pass over the lines, carrying what a stream tag says forward to the
 * address line that completes it. indexFor then scans such a list without needing it sorted, so
 * its result is a position in exactly the list it was given. Nothing is kept between calls.
 */
#include "hlsplaylist.h"

#include <QRegularExpression>

namespace Hls {

namespace {
QByteArray withoutBom(const QByteArray &text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}
} // namespace

bool isPlaylist(const QByteArray &text)
{
    return withoutBom(text).startsWith("#EXTM3U");
}

Master parseMaster(const QByteArray &text, const QUrl &base)
{
    Master master;
    if (!isPlaylist(text))
        return master;
    // An attribute list: NAME=value pairs split by commas outside quoted strings.
    static const QRegularExpression attribute(QStringLiteral(R"(([A-Z0-9-]+)=("[^"]*"|[^,]*))"));
    // Set by a stream tag and used up by the next address line. Blank lines and other tags in
    // between leave it alone, and a second stream tag replaces it.
    std::optional<Variant> pending;
    for (const QByteArray &rawLine : withoutBom(text).split('\n')) {
        // Also drops the "\r" of CRLF line ends, which would otherwise stay on the address.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith("#EXT-X-MEDIA:")) {
            // A rendition without a URI is carried inside the variants' own segments.
            if (line.contains("URI="))
                master.separateRenditions = true;
            continue;
        }
        if (line.startsWith("#EXT-X-STREAM-INF:")) {
            Variant variant;
            auto it = attribute.globalMatch(QString::fromUtf8(line.mid(int(qstrlen("#EXT-X-STREAM-INF:")))));
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                const QString name = match.captured(1);
                const QString value = match.captured(2);
                bool ok = false;
                // The pattern captures whole names, so AVERAGE-BANDWIDTH does not match here.
                if (name == QLatin1String("BANDWIDTH")) {
                    const qint64 bandwidth = value.toLongLong(&ok);
                    variant.bandwidth = ok && bandwidth > 0 ? bandwidth : 0;
                } else if (name == QLatin1String("RESOLUTION")) {
                    const QStringList size = value.split(QLatin1Char('x'));
                    bool widthOk = false;
                    const int width = size.size() == 2 ? size.at(0).toInt(&widthOk) : 0;
                    const int height = size.size() == 2 ? size.at(1).toInt(&ok) : 0;
                    // "1280x720" gives 1280 and 720; "1280x" fails to convert and leaves both at
                    // 0, which drops the variant below.
                    variant.height = ok && widthOk && height > 0 && width > 0 ? height : 0;
                    variant.width = variant.height > 0 ? width : 0;
                }
            }
            pending = variant;
            continue;
        }
        if (line.startsWith('#'))
            continue;
        // The line after a stream's attributes is its playlist's address.
        if (pending) {
            Variant variant = *pending;
            pending.reset();
            const QUrl address = base.resolved(QUrl(QString::fromUtf8(line)));
            if (variant.height > 0 && variant.bandwidth > 0 && address.isValid()) {
                variant.url = address;
                master.variants.append(variant);
            }
        }
    }
    return master;
}

qsizetype indexFor(const QList<Variant> &variants, qint64 maxBitrate)
{
    qsizetype best = -1;
    qsizetype lowest = -1;
    qsizetype highest = -1;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const qint64 bandwidth = variants.at(i).bandwidth;
        if (lowest < 0 || bandwidth < variants.at(lowest).bandwidth)
            lowest = i;
        if (highest < 0 || bandwidth > variants.at(highest).bandwidth)
            highest = i;
        // Strict comparisons keep the earlier of equal variants. With 800000, 2500000 and 5000000,
        // a limit of 3000000 gives index 1; 500000 fits none and falls back to index 0.
        if (maxBitrate > 0 && bandwidth <= maxBitrate && (best < 0 || bandwidth > variants.at(best).bandwidth))
            best = i;
    }
    if (maxBitrate < 0)
        return highest;
    return best >= 0 ? best : lowest;
}

} // namespace Hls
