/*
 * Decides at which height an HLS stream plays, from a measured bandwidth, the viewer's choice or
 * repeated stalls, and asks the video item for it through selectVariant(). A figure becomes a
 * bitrate limit, then a height, which waits in m_pick until the item accepts it. A stream opened
 * without a figure may be moved once by the first one to arrive; a manual choice or a step down
 * ends that wait. Stalls lower the height only in automatic mode, which a successful manual choice
 * switches off.
 */
#include "streamquality.h"

#include "bandwidthprobe.h"
#include "mpvvideoitem.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

StreamQuality::StreamQuality(QObject *parent) : QObject(parent)
{
    // Stall times are milliseconds counted from here; onStalled() reads the clock without starting
    // it.
    m_clock.start();
}

void StreamQuality::setPlayer(MpvVideoItem *player)
{
    if (player == m_player)
        return;
    // Drops every connection to this object, the lambda's included, so a replaced player that
    // lives on cannot add its stalls to the new one's.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &MpvVideoItem::variantsChanged, this, &StreamQuality::heightsChanged);
        connect(player, &MpvVideoItem::variantHeightChanged, this, &StreamQuality::playingHeightChanged);
        connect(player, &MpvVideoItem::stalled, this, &StreamQuality::onStalled);
        // A pick that could not be applied earlier gets another try when the media state changes.
        connect(player, &MpvVideoItem::hasMediaChanged, this, &StreamQuality::applyPick);
        // A new stream starts afresh: no stalls counted from the one before.
        connect(player, &MpvVideoItem::variantsChanged, this, [this] {
            m_stalls.clear();
            readVariants();
            applyPick();
        });
    }
    emit playerChanged();
    emit heightsChanged();
    emit playingHeightChanged();
}

// Distinct heights, highest first: entries of 720, 1080, 720 and 0 give 1080, 720. onStalled()
// relies on this order.
QVariantList StreamQuality::heights() const
{
    QList<int> heights;
    if (m_player) {
        for (const QVariant &variant : m_player->variants()) {
            const int height = variant.toMap().value(QStringLiteral("height")).toInt();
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

// Converts the figure, in units of 1,048,576 bits per second, to the share of it a stream may use:
// 8 with a share of 0.5 would give 4194304. A missing, non-finite or non-positive figure gives 0,
// the lowest variant.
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

int StreamQuality::heightFor(const QList<Variant> &variants, qint64 maxBitrate)
{
    // A negative limit is passed on as 0, so the -1 that means "highest" in the item's maxBitrate
    // never gets this far. An index below 0 becomes height 0, which applyPick() takes as no pick.
    const qsizetype index = Hls::indexFor(variants, qMax<qint64>(0, maxBitrate));
    return index < 0 ? 0 : variants.at(index).height;
}

void StreamQuality::streamOpened()
{
    m_pick = 0;
    m_stalls.clear();
    m_waitingForFigure = !BandwidthProbe::lastFigure().has_value();
    // Comes last because it may pick at once from a figure already held, which depends on the
    // waiting flag set above.
    readVariants();
}

void StreamQuality::readVariants()
{
    m_variants.clear();
    if (!m_player)
        return;
    for (const QVariant &entry : m_player->variants()) {
        const QVariantMap variant = entry.toMap();
        const int height = variant.value(QStringLiteral("height")).toInt();
        const qint64 bandwidth = variant.value(QStringLiteral("bandwidth")).toLongLong();
        // A variant without a stated bandwidth cannot be matched to a figure, so it is left out
        // here; heights() still lists it for a choice by hand.
        if (height > 0 && bandwidth > 0)
            m_variants.append(Variant{height, bandwidth, 0, {}});
    }
    // The first figure came before the variants were known.
    if (m_automatic && m_waitingForFigure && m_bandwidthMbps.isValid() && !m_variants.isEmpty())
        pickFor(m_bandwidthMbps.toDouble());
}

void StreamQuality::setBandwidthMbps(const QVariant &mbps)
{
    if (mbps == m_bandwidthMbps)
        return;
    // Stored even when no variants are known yet: readVariants() uses it once they are.
    m_bandwidthMbps = mbps;
    emit bandwidthMbpsChanged();
    // The lesson opened at the lowest for want of a figure: the first one moves it up.
    if (m_automatic && m_waitingForFigure && mbps.isValid() && !m_variants.isEmpty())
        pickFor(mbps.toDouble());
}

void StreamQuality::pickFor(std::optional<double> mbps)
{
    m_waitingForFigure = false;
    if (!m_player || m_variants.isEmpty() || !mbps)
        return;
    m_pick = heightFor(m_variants, openingBitrate(mbps));
    applyPick();
}

void StreamQuality::applyPick()
{
    // A height the stream does not offer stays in m_pick for a later call instead of being
    // dropped.
    if (m_pick <= 0 || !m_player || !heights().contains(m_pick))
        return;
    if (m_pick == playingHeight() || m_player->selectVariant(m_pick))
        m_pick = 0;
}

void StreamQuality::setAutomatic(bool automatic)
{
    // Cleared even when the mode stays the same, so an earlier stall never counts towards a step
    // down after this call.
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
    if (!m_player || !m_player->selectVariant(height))
        return;
    m_waitingForFigure = false;
    // Otherwise a pick still waiting could override the viewer's choice at the next media change.
    m_pick = 0;
    setAutomatic(false);
}

bool StreamQuality::noteStall(qint64 nowMs)
{
    if (!m_automatic)
        return false;
    m_stalls.append(nowMs);
    // A stall exactly as old as the window still counts. Were the window 60000 ms, stalls at 1000
    // and 61000 would make two, but 1000 and 61001 only one.
    m_stalls.erase(
        std::remove_if(m_stalls.begin(), m_stalls.end(), [nowMs](qint64 at) { return nowMs - at > kStallWindowMs; }),
        m_stalls.end());
    if (m_stalls.size() < 2)
        return false;
    // Starts the count again, so each further step down takes two new stalls.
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
    // The list descends, so the first lower height is the nearest: with 1080, 720 and 480 on
    // offer, 720 goes to 480. At the lowest height nothing changes, and a refused switch tries no
    // other height.
    for (const QVariant &height : all) {
        if (height.toInt() < playing) {
            if (m_player->selectVariant(height.toInt())) {
                qInfo().noquote() << QStringLiteral("The stream stalled twice within a minute: %1p instead of %2p")
                                         .arg(height.toInt())
                                         .arg(playing);
                emit steppedDown(height.toInt());
            }
            return;
        }
    }
}
