#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QQuickFramebufferObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include "hlsplaylist.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

struct MpvCore;
class QNetworkReply;

// A media player drawn into the Qt Quick scene: one libmpv core, created idle with the
// item, and its OpenGL render context in the item's renderer. Needs the scene graph on
// OpenGL. mpv decodes on its own threads; its events reach this item on the GUI thread.
//
// An HLS lesson with variants is opened one variant at a time: the item reads the master
// playlist itself and hands mpv only the media playlist of the variant it plays (given the
// master, mpv would open every variant and read segments of each before the first frame). A
// change of variant opens the other one's playlist at the position that plays.
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMedia READ hasMedia NOTIFY hasMediaChanged)
    // No file is open and the picture's output is gone: freeing the item now is quick.
    Q_PROPERTY(bool idle READ idle NOTIFY idleChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(int subtitleTracks READ subtitleTracks NOTIFY subtitleTracksChanged)
    Q_PROPERTY(bool subtitlesVisible READ subtitlesVisible WRITE setSubtitlesVisible NOTIFY subtitlesVisibleChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)
    // The HLS variant the next open starts with: -1 the highest, 0 the lowest, otherwise
    // the highest whose bandwidth (bits per second, as the master playlist states it) is at
    // most this figure, or the lowest when none is.
    Q_PROPERTY(qint64 maxBitrate READ maxBitrate WRITE setMaxBitrate NOTIFY maxBitrateChanged)
    // The variants of the open stream in the master playlist's order, each {"height",
    // "width", "bandwidth"} (bits per second as the playlist states it; 0 when it does not);
    // one entry for a stream without variants.
    Q_PROPERTY(QVariantList variants READ variants NOTIFY variantsChanged)
    // The picture height of the variant that plays; 0 while none does.
    Q_PROPERTY(int variantHeight READ variantHeight NOTIFY variantHeightChanged)
    // Seconds of the stream buffered ahead of the position (the demuxer's cache), updated
    // about once a second.
    Q_PROPERTY(double bufferedSeconds READ bufferedSeconds NOTIFY bufferedSecondsChanged)
    // The open stream's first picture has been drawn (a change of variant keeps it so).
    Q_PROPERTY(bool frameShown READ frameShown NOTIFY frameShownChanged)
public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    Renderer *createRenderer() const override;

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    bool playing() const { return m_hasMedia && !m_paused && !m_idle && !m_eof; }
    bool loading() const { return m_loading; }
    bool hasMedia() const { return m_hasMedia; }
    bool idle() const { return m_idle; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double volume() const { return m_volume; }
    void setVolume(double volume);
    bool muted() const { return m_muted; }
    void setMuted(bool muted);
    double speed() const { return m_speed; }
    int subtitleTracks() const { return m_subtitleTracks; }
    bool subtitlesVisible() const { return m_subtitlesVisible; }
    void setSubtitlesVisible(bool visible);
    QString errorString() const { return m_errorString; }
    int framesDrawn() const { return m_framesDrawn; }
    qint64 maxBitrate() const { return m_maxBitrate; }
    void setMaxBitrate(qint64 bitsPerSecond);
    QVariantList variants() const;
    int variantHeight() const { return m_variantHeight; }
    double bufferedSeconds() const { return m_bufferedShown; }
    bool frameShown() const { return m_frameShown; }

    // How the stream's bytes arrive now: whether mpv is reading ahead (its cache is not yet
    // filled to what it wants), and the rate of its reads over the last second.
    struct InputRate {
        bool reading = false;
        qint64 bytesPerSecond = 0;
    };
    InputRate inputRate() const;

    // Stops whatever plays; nothing playing is not an error.
    Q_INVOKABLE void stop();
    // Opens an address and plays it from the start, or from `start` seconds into it (mpv
    // reads from there: nothing before it is fetched for the picture). The headers go with
    // every HTTP request of the stream (playlist and segments), and replace those of the
    // previous open.
    Q_INVOKABLE void open(const QString &url, const QVariantMap &headers = {}, double start = 0);
    Q_INVOKABLE void setRate(double rate);
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void seekBy(double seconds);
    // Switches to the variant of that height at the position that plays (in the lesson's
    // first 1.5 s, once playback is past them); false when the stream has none of that height.
    Q_INVOKABLE bool selectVariant(int height);
    // mpv's own view of a property (for diagnostics and tests), as a QVariant.
    Q_INVOKABLE QVariant mpvProperty(const QString &name) const;

    // mpv cores not yet destroyed, in the whole process (the renderer may outlive its item).
    static int liveCores();

    // Frames with a new picture drawn by the renderer so far (any thread).
    int framesRenderedNow() const { return m_framesRendered->load(); }

signals:
    void pausedChanged();
    void playingChanged();
    void loadingChanged();
    void hasMediaChanged();
    void idleChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void mutedChanged();
    void speedChanged();
    void subtitleTracksChanged();
    void subtitlesVisibleChanged();
    void errorStringChanged();
    void framesDrawnChanged();
    // A file was opened and its first picture drawn in the scene.
    void firstFrameDrawn();
    void maxBitrateChanged();
    void variantsChanged();
    void variantHeightChanged();
    void bufferedSecondsChanged();
    void frameShownChanged();
    // A seek was asked for (by seek() or seekBy()), to that position in seconds.
    void seeked(double target);
    // The buffer ran dry while the video played: playback waits for the network. Not told
    // for the wait right after an open, a seek or a change of variant.
    void stalled();

private slots:
    void drainEvents();
    void onFrameRendered();
    void onRenderContextReady();
    void onRenderContextLost();

private:
    friend class MpvRenderer;
    void handlePropertyChange(const struct mpv_event_property *property);
    void setPlayingState(bool hasMedia, bool idle, bool eof);
    // Tells of a change of playing() and holds the display awake while it is true.
    void updatePlaying(bool wasPlaying);
    void setLoading(bool loading);
    void setErrorString(const QString &error);
    void readTracks(const QVariantList &tracks);
    void resetStream();
    void release();
    // The open's address, once read: a master playlist's variant, or the address itself.
    void resolved(const QString &url, const QByteArray &playlist, const QUrl &finalUrl);
    static QCoro::Task<> readPlaylist(QPointer<MpvVideoItem> self, int generation, QString url, QVariantMap headers);
    // Loads a file into mpv: from its start, or from a position (a change of variant).
    // variant: the index among the master's variants that the file is, -1 for none.
    // The headers are the open's (m_headers).
    void load(const QString &url, qsizetype variant = -1, double start = -1);
    void setVariantIndex(qsizetype index);
    void setFrameShown(bool shown);

    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<std::atomic<int>> m_framesRendered = std::make_shared<std::atomic<int>>(0);
    bool m_paused = false;
    bool m_idle = true;
    bool m_eof = false;
    bool m_hasMedia = false;
    bool m_loading = false;
    struct PendingOpen {
        QString url;
        qsizetype variant = -1;
    };
    std::optional<PendingOpen> m_pendingOpen;
    bool m_renderReady = false;
    bool m_waitingForFirstFrame = false;
    int m_framesAtLoad = 0;
    double m_position = 0;
    double m_duration = 0;
    double m_volume = 100;
    bool m_muted = false;
    double m_speed = 1.0;
    int m_subtitleTracks = 0;
    bool m_subtitlesVisible = true;
    QString m_errorString;
    int m_framesDrawn = 0;
    bool m_ownsKeepAwake = false;
    qint64 m_maxBitrate = -1;
    // The stream's video and audio tracks in playlist order: {mpv track id, height, width}.
    struct Track {
        qint64 id = 0;
        int height = 0;
        int width = 0;
    };
    QList<Track> m_videoTracks;
    QList<qint64> m_audioTracks;
    int m_variantHeight = 0;
    // A variant asked for too near the start, chosen once playback is past it (0: none).
    int m_pendingVariant = 0;
    double m_buffered = 0;
    double m_bufferedShown = 0;
    QTimer *m_bufferTimer = nullptr;
    // Since the last open, seek or change of variant: the wait that follows is not a stall.
    QElapsedTimer m_sinceJump;
    bool m_frameShown = false;

    // The playlist read before mpv is given anything; a newer open or a stop outdates it.
    QPointer<QNetworkReply> m_playlistReply;
    int m_openGeneration = 0;
    // The open's request headers (those safe to send), for every file of its stream.
    QVariantMap m_headers;
    // Where the open's file starts, in seconds (0: its beginning).
    double m_openStart = 0;
    // The master playlist's variants, when the open stream has them.
    QList<Hls::Variant> m_masterVariants;
    // Whether mpv was given one variant's playlist (a change of variant loads another), or
    // the master itself (mpv switches its tracks).
    bool m_reloadVariants = false;
    // The master's variant that plays, -1 for none.
    qsizetype m_variantIndex = -1;
    // What each loadfile sent to mpv and not yet started is (its variant index), in order.
    QList<qsizetype> m_loadsQueued;
    qsizetype m_starting = -1;
    // A change of variant is under way: the old file's end and the new one's start are one
    // stream going on, not a new lesson.
    bool m_switching = false;
};
