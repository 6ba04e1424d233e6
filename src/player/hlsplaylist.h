#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// What a lesson's HLS master playlist says of its variants, read beside the player: the
// player opens only the variant it plays, and the choice of quality needs the bandwidths.
namespace Hls {

struct Variant {
    int height = 0;
    qint64 bandwidth = 0; // bits per second, as the playlist states it
    int width = 0;
    QUrl url; // the variant's media playlist, resolved against the master's address
    bool operator==(const Variant &) const = default;
};

struct Master {
    // The variants listed with a bandwidth and a resolution, in the playlist's order.
    QList<Variant> variants;
    // Audio, subtitles or other renditions in playlists of their own (EXT-X-MEDIA with a
    // URI): a variant's playlist alone would play without them.
    bool separateRenditions = false;
};

// Whether the text is a playlist at all (its first line is #EXTM3U, after an optional BOM).
bool isPlaylist(const QByteArray &text);
// The master playlist's variants; none for a media playlist or anything else. base: the
// address the text came from.
Master parseMaster(const QByteArray &text, const QUrl &base = {});
// The index of the variant to open for a limit in bits per second: -1 the highest, 0 the
// lowest, otherwise the highest whose bandwidth fits, else the lowest; -1 without variants.
qsizetype indexFor(const QList<Variant> &variants, qint64 maxBitrate);

} // namespace Hls
