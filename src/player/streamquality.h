#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>

#include "hlsplaylist.h"

#include <optional>

class MpvVideoItem;

// The quality of one lesson's stream: "Auto", or a variant the student chose, which holds
// until the player closes. Auto opens the highest variant the last measured bandwidth
// carries with room to spare (the lowest without a measurement, moving up once when the
// first measurement arrives), and steps down one variant when the buffer runs dry twice
// within a minute while the video plays. Choosing Auto again picks by the last
// measurement. The variants' bandwidths come from the master playlist, read once more
// beside the player (the player does not tell them).
class StreamQuality : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvVideoItem *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool automatic READ automatic NOTIFY automaticChanged)
    // The variants' picture heights, highest first, as the menu lists them.
    Q_PROPERTY(QVariantList heights READ heights NOTIFY heightsChanged)
    // The height of the variant that plays; 0 while none does.
    Q_PROPERTY(int playingHeight READ playingHeight NOTIFY playingHeightChanged)
    // The probe's figure (megabits per second), undefined until it has one.
    Q_PROPERTY(QVariant bandwidthMbps READ bandwidthMbps WRITE setBandwidthMbps NOTIFY bandwidthMbpsChanged)
public:
    using Variant = Hls::Variant;
    // The highest height whose bandwidth fits the limit, else the lowest; 0 without variants.
    static int heightFor(const QList<Variant> &variants, qint64 maxBitrate);

    // The share of the measured bandwidth a variant may take.
    static constexpr double kShare = 0.8;
    static constexpr qint64 kStallWindowMs = 60000;

    explicit StreamQuality(QObject *parent = nullptr);

    MpvVideoItem *player() const { return m_player; }
    void setPlayer(MpvVideoItem *player);
    bool automatic() const { return m_automatic; }
    QVariantList heights() const;
    int playingHeight() const;

    // The player's variant limit (bits per second) for a measured bandwidth in megabits (of
    // 1,048,576 bits) per second: 0, the lowest variant, without one.
    static qint64 openingBitrate(std::optional<double> mbps);
    // The limit for a lesson opening now, from the last measurement.
    Q_INVOKABLE qint64 openingBitrate() const;
    // A lesson opens now: Auto starts afresh.
    Q_INVOKABLE void streamOpened();
    QVariant bandwidthMbps() const { return m_bandwidthMbps; }
    void setBandwidthMbps(const QVariant &mbps);

    Q_INVOKABLE void chooseAutomatic();
    // Plays the variant of that height from where the lesson is, and holds it.
    Q_INVOKABLE void choose(int height);

    // A stall at a time in milliseconds (any steady clock): true when Auto steps down now.
    bool noteStall(qint64 nowMs);

signals:
    void playerChanged();
    void automaticChanged();
    void heightsChanged();
    void playingHeightChanged();
    void bandwidthMbpsChanged();
    // Auto went down a variant after stalls.
    void steppedDown(int height);

private:
    void onStalled();
    void setAutomatic(bool automatic);
    // Auto's choice for a figure, when the playlist's bandwidths are known.
    void pickFor(std::optional<double> mbps);
    // Plays the picked height once the player lists it.
    void applyPick();
    // The variants and bandwidths the player lists.
    void readVariants();

    QPointer<MpvVideoItem> m_player;
    bool m_automatic = true;
    QList<qint64> m_stalls;
    QElapsedTimer m_clock;
    QVariant m_bandwidthMbps;
    QList<Variant> m_variants;
    // Opened without a figure: the first one moves Auto up, once.
    bool m_waitingForFigure = false;
    // Auto's pick, not yet played: the player has not listed its variants yet.
    int m_pick = 0;
};
