/*
 * Opening a lesson downloads its master playlist; the bandwidths found there and a measured figure
 * give a height, which waits in m_pick until the player lists and accepts it. Two close stalls
 * step the height down, and a manual choice ends automatic picking. The player's signals drive
 * much of this: a new variant list empties the stall record and tries the waiting pick again. A
 * generation number ties each download to the latest streamOpened call, so a late answer for an
 * earlier lesson is dropped.
 */
#include "streamquality.h"

#include "bandwidthprobe.h"
#include "mpvvideoitem.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>

StreamQuality::StreamQuality(QObject *parent) : QObject(parent)
{
    m_clock.start();
}

void StreamQuality::setPlayer(MpvVideoItem *player)
{
    if (player == m_player)
        return;
    // This also cuts the lambda connected below, because it was connected with this object as its
    // context. Otherwise the old player's signals would go on driving picks and stalls here.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &MpvVideoItem::variantsChanged, this, &StreamQuality::heightsChanged);
        connect(player, &MpvVideoItem::variantHeightChanged, this, &StreamQuality::playingHeightChanged);
        connect(player, &MpvVideoItem::stalled, this, &StreamQuality::onStalled);
        // A pick that the player refused earlier stays in m_pick, so a change of media is another
        // chance to play it.
        connect(player, &MpvVideoItem::hasMediaChanged, this, &StreamQuality::applyPick);
        // A new stream starts afresh: no stalls counted from the one before.
        connect(player, &MpvVideoItem::variantsChanged, this, [this] {
            m_stalls.clear();
            applyPick();
        });
    }
    // These fire for a null player too: heights then reads as empty and playingHeight as 0.
    emit playerChanged();
    emit heightsChanged();
    emit playingHeightChanged();
}

QVariantList StreamQuality::heights() const
{
    QList<int> heights;
    if (m_player) {
        for (const QVariant &variant : m_player->variants()) {
            const int height = variant.toMap().value(QStringLiteral("height")).toInt();
            // Variants that share a height become one entry: 720, 1080, 720 ends as 1080, 720
            // after the sort.
            if (height > 0 && !heights.contains(height))
                heights.append(height);
        }
    }
    std::sort(heights.begin(), heights.end(), std::greater<>());
    QVariantList result;
    for (const int height : heights)
        result.append(height);
    return result;
}

int StreamQuality::playingHeight() const
{
    return m_player ? m_player->variantHeight() : 0;
}

// A figure of 5 gives 5 * 0.8 * 1048576 = 4194304 bits per second. A missing, non-finite, zero or
// negative figure gives 0, which no parsed bandwidth fits, so heightFor then falls back to the
// lowest variant.
qint64 StreamQuality::openingBitrate(std::optional<double> mbps)
{
    if (!mbps || !std::isfinite(*mbps) || *mbps <= 0)
        return 0;
    // At least 1: 0 would mean the lowest variant rather than the one the figure allows.
    return std::max<qint64>(1, qint64(std::floor(*mbps * kShare * 1048576.0)));
}

qint64 StreamQuality::openingBitrate() const
{
    return openingBitrate(BandwidthProbe::lastFigure());
}

QList<StreamQuality::Variant> StreamQuality::parseMasterPlaylist(const QByteArray &text)
{
    QList<Variant> variants;
    if (!text.startsWith("#EXTM3U"))
        return variants;
    // An attribute list: NAME=value pairs split by commas outside quoted strings.
    static const QRegularExpression attribute(QStringLiteral(R"(([A-Z0-9-]+)=("[^"]*"|[^,]*))"));
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("#EXT-X-STREAM-INF:"))
            continue;
        Variant variant;
        // The quoted alternative of the pattern comes first, so CODECS="a,b",RESOLUTION=1280x720
        // yields two attributes and the comma inside the quotes splits nothing.
        auto it = attribute.globalMatch(QString::fromUtf8(line.mid(int(qstrlen("#EXT-X-STREAM-INF:")))));
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(1);
            const QString value = match.captured(2);
            bool ok = false;
            // AVERAGE-BANDWIDTH is captured whole, hyphen included, so it is not taken for this
            // attribute.
            if (name == QLatin1String("BANDWIDTH")) {
                const qint64 bandwidth = value.toLongLong(&ok);
                variant.bandwidth = ok && bandwidth > 0 ? bandwidth : 0;
            } else if (name == QLatin1String("RESOLUTION")) {
                // 1280x720 gives 720; a value that does not split into exactly two parts gives 0
                // and drops the variant below.
                const QStringList size = value.split(QLatin1Char('x'));
                const int height = size.size() == 2 ? size.at(1).toInt(&ok) : 0;
                variant.height = ok && height > 0 ? height : 0;
            }
        }
        if (variant.height > 0 && variant.bandwidth > 0)
            variants.append(variant);
    }
    return variants;
}

// One pass keeps two candidates: the largest bandwidth within the limit and the smallest of all.
// With 360 at 800000, 720 at 2500000 and 1080 at 5000000, a limit of 4194304 gives 720 and a limit
// of 500000 gives 360. Equal bandwidths keep the first one listed.
int StreamQuality::heightFor(const QList<Variant> &variants, qint64 maxBitrate)
{
    int best = 0;
    qint64 bestBandwidth = -1;
    int lowest = 0;
    qint64 lowestBandwidth = -1;
    for (const Variant &variant : variants) {
        if (lowestBandwidth < 0 || variant.bandwidth < lowestBandwidth) {
            lowest = variant.height;
            lowestBandwidth = variant.bandwidth;
        }
        if (variant.bandwidth <= maxBitrate && variant.bandwidth > bestBandwidth) {
            best = variant.height;
            bestBandwidth = variant.bandwidth;
        }
    }
    return best > 0 ? best : lowest;
}

void StreamQuality::streamOpened(const QString &url, const QVariantMap &headers)
{
    m_variants.clear();
    m_pick = 0;
    m_stalls.clear();
    m_waitingForFigure = !BandwidthProbe::lastFigure().has_value();
    // Raising the generation makes a read still under way for an earlier lesson stale.
    readPlaylist(QPointer<StreamQuality>(this), url, headers, ++m_generation);
}

// The coroutine is static and takes its arguments by value because it can outlive both the
// caller's references and the object itself; the QPointer turns null in that case.
QCoro::Task<> StreamQuality::readPlaylist(QPointer<StreamQuality> self, QString url, QVariantMap headers,
                                          int generation)
{
    // A master playlist is a few hundred bytes; anything much larger is not one.
    constexpr qint64 kMaxBytes = 256 * 1024;
    auto *manager = new QNetworkAccessManager;
    QNetworkRequest request{QUrl(url)};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
    QNetworkReply *reply = manager->get(request);
    // Aborting finishes the reply with an error, so an oversized answer ends as an empty body
    // below.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBytes)
            reply->abort();
    });
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body =
        reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 ? reply->readAll() : QByteArray();
    if (body.isEmpty())
        qDebug().noquote() << "The lesson's playlist could not be read for its variants:" << reply->errorString();
    reply->deleteLater();
    manager->deleteLater();
    // A player gone, or another lesson opened meanwhile: the answer is no longer wanted.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_variants = parseMasterPlaylist(body);
    emit self->variantsRead();
    // The figure may have arrived during the download, when setBandwidthMbps could only store it
    // for want of variants. The pick is made here instead.
    if (self->m_automatic && self->m_waitingForFigure && self->m_bandwidthMbps.isValid())
        self->pickFor(self->m_bandwidthMbps.toDouble());
}

void StreamQuality::setBandwidthMbps(const QVariant &mbps)
{
    if (mbps == m_bandwidthMbps)
        return;
    m_bandwidthMbps = mbps;
    emit bandwidthMbpsChanged();
    // The lesson opened at the lowest for want of a figure: the first one moves it up.
    if (m_automatic && m_waitingForFigure && mbps.isValid() && !m_variants.isEmpty())
        pickFor(mbps.toDouble());
}

void StreamQuality::pickFor(std::optional<double> mbps)
{
    // Cleared before the checks, so the wait ends even when no pick can be made.
    m_waitingForFigure = false;
    if (!m_player || m_variants.isEmpty() || !mbps)
        return;
    m_pick = heightFor(m_variants, openingBitrate(mbps));
    applyPick();
}

void StreamQuality::applyPick()
{
    // The pick is kept when the height is not listed yet; variantsChanged and hasMediaChanged call
    // this again.
    if (m_pick <= 0 || !m_player || !heights().contains(m_pick))
        return;
    // A refused switch keeps the pick for the next attempt.
    if (m_pick == playingHeight() || m_player->selectVariant(m_pick))
        m_pick = 0;
}

void StreamQuality::setAutomatic(bool automatic)
{
    // Emptied before the comparison, so the stall record restarts even when the mode stays the
    // same.
    m_stalls.clear();
    if (automatic == m_automatic)
        return;
    m_automatic = automatic;
    emit automaticChanged();
}

void StreamQuality::chooseAutomatic()
{
    if (m_automatic)
        return;
    setAutomatic(true);
    // The last measurement's variant; without one, Auto goes on from the variant that plays.
    if (BandwidthProbe::lastFigure())
        pickFor(BandwidthProbe::lastFigure());
}

void StreamQuality::choose(int height)
{
    // A refused height changes nothing: the mode and a waiting automatic pick stay as they were.
    if (!m_player || !m_player->selectVariant(height))
        return;
    m_waitingForFigure = false;
    // A waiting automatic pick would otherwise replace the chosen height at the player's next
    // signal.
    m_pick = 0;
    setAutomatic(false);
}

// Stalls at 10000 and 65000 are 55000 ms apart and return true; at 10000 and 80000 the first has
// expired, so the result is false. Exactly 60000 ms apart still counts.
bool StreamQuality::noteStall(qint64 nowMs)
{
    if (!m_automatic)
        return false;
    m_stalls.append(nowMs);
    m_stalls.erase(
        std::remove_if(m_stalls.begin(), m_stalls.end(), [nowMs](qint64 at) { return nowMs - at > kStallWindowMs; }),
        m_stalls.end());
    if (m_stalls.size() < 2)
        return false;
    // The next step down needs two new stalls.
    m_stalls.clear();
    return true;
}

void StreamQuality::onStalled()
{
    if (!noteStall(m_clock.elapsed()) || !m_player)
        return;
    // The network has spoken: a figure arriving later moves nothing up.
    m_waitingForFigure = false;
    m_pick = 0;
    // The next lower height than the one that plays, if there is one.
    const QVariantList all = heights();
    const int playing = playingHeight();
    // The list runs from highest to lowest, so the first height below the playing one is the next
    // step: with 1080, 720, 360 and 720 playing, it is 360. At the lowest height nothing matches
    // and nothing changes.
    for (const QVariant &height : all) {
        if (height.toInt() < playing) {
            if (m_player->selectVariant(height.toInt())) {
                qInfo().noquote() << QStringLiteral("The stream stalled twice within a minute: %1p instead of %2p")
                                         .arg(height.toInt())
                                         .arg(playing);
                emit steppedDown(height.toInt());
            }
            // One attempt only: a refused height is not followed by a try at a still lower one.
            return;
        }
    }
}
