#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <optional>

#include <qcoro/qcorotask.h>

#include "mpvvideoitem.h"

class QNetworkReply;

// The student's download bandwidth, for the read-out and the choice of a lesson's quality,
// at almost no cost to the student: it is read off the lesson's own downloads (the rate at
// which the player reads the stream while its cache fills), a first figure after a few
// seconds of playback, followed each second while it still climbs, then a new one about
// every pause, for as long as the lesson downloads. Only when the lesson gives no figure (it was all read before playback began)
// does it fetch a short, bounded piece of the test file, once, and again a pause after a
// failure. Nothing is measured before the lesson's first picture, while it waits for data
// or while it is paused; a piece of the test file still coming then, or when the probe
// goes, is given up.
class BandwidthProbe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The test file; empty means the configured speedTestUrl.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    // Between two figures read off the lesson, and before another try of the test file.
    Q_PROPERTY(int pauseMs READ pauseMs WRITE setPauseMs NOTIFY pauseMsChanged)
    // The lesson's player, whose downloads are measured and whose playback gates the probe.
    Q_PROPERTY(MpvVideoItem *player READ player WRITE setPlayer NOTIFY playerChanged)
    // Megabits per second of the last figure; undefined until there is one.
    Q_PROPERTY(QVariant downloadSpeedMbps READ downloadSpeedMbps NOTIFY downloadSpeedMbpsChanged)
    // A piece of the test file is being fetched.
    Q_PROPERTY(bool measuring READ measuring NOTIFY measuringChanged)
    // Figures and failed fetches of the test file so far.
    Q_PROPERTY(int measurements READ measurements NOTIFY measurementsChanged)
    // The figure has stopped rising with the lesson's first seconds of reading: the quality
    // of the lesson may be chosen from it.
    Q_PROPERTY(bool settled READ settled NOTIFY settledChanged)
public:
    static constexpr int kPauseMs = 10000;
    // Readings of the lesson's rate that make the first figure; while the figure settles it
    // is taken over all readings so far.
    static constexpr int kFirstSeconds = 4;
    // While the figure settles, a rise by more than this share is shown at once; it settles
    // after this many readings.
    static constexpr double kRiseShare = 0.1;
    static constexpr int kSettleReadings = 6;
    // Seconds of a reading's start that do not count: mpv's rate then still holds the time
    // it spent opening or seeking.
    static constexpr int kWarmUpSeconds = 3;
    // Seconds of playback without the lesson reading before the test file is tried.
    static constexpr int kIdleSeconds = 3;
    // The test file's piece: this many bytes at most, for this long at most.
    static constexpr qint64 kSampleBytes = 1024 * 1024;
    static constexpr int kSampleMs = 3000;

    explicit BandwidthProbe(QObject *parent = nullptr);
    ~BandwidthProbe() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    int pauseMs() const { return m_pauseMs; }
    void setPauseMs(int ms);
    MpvVideoItem *player() const { return m_player; }
    void setPlayer(MpvVideoItem *player);
    QVariant downloadSpeedMbps() const { return m_hasFigure ? QVariant(m_figure) : QVariant(); }
    bool measuring() const { return m_measuring; }
    int measurements() const { return m_measurements; }
    bool settled() const { return m_settled; }

    // Starts watching the player (once; later calls do nothing).
    Q_INVOKABLE void start();
    Q_INVOKABLE QString format(double mbps) const { return formatSpeed(mbps); }

    // "12.35 Mbps" from 1 up; below it a whole number of kilobits per second ("512 Kbps").
    static QString formatSpeed(double mbps);
    // Megabits (of 1,048,576 bits) per second for bytes received in whole milliseconds;
    // under a millisecond counts as one.
    static double figure(qint64 bytes, qint64 elapsedMs);
    // One reading of the lesson's rate: bytes per second over the seconds it covers (mpv
    // renews its rate about once a second, sometimes later).
    struct Reading {
        qint64 bytesPerSecond = 0;
        int seconds = 1;
    };
    // The figure for a run of readings: their bytes over their seconds; 0 for none.
    static double figureOf(const QList<Reading> &readings);
    // One fetch of the test file with a connection of its own: the figure, or an error text.
    // It ends, well, after maxBytes or maxMs from the response headers when those are set
    // (the request then asks for that many bytes only); *reply names the fetch while it runs.
    struct Measurement {
        bool ok = false;
        double mbps = 0;
        qint64 bytes = 0;
        QString error;
    };
    static QCoro::Task<Measurement> measure(QString url, qint64 maxBytes = -1, int maxMs = -1,
                                            QPointer<QNetworkReply> *reply = nullptr);
    // The last figure in this process, by any probe: a lesson opens at a quality chosen from
    // it. noteFigure is how a probe records one.
    static std::optional<double> lastFigure();
    static void noteFigure(std::optional<double> mbps);

signals:
    void urlChanged();
    void pauseMsChanged();
    void playerChanged();
    void downloadSpeedMbpsChanged();
    void measuringChanged();
    void measurementsChanged();
    void settledChanged();

private:
    // Once a second: a sample of the lesson's reading, or the test file when it gives none.
    void tick();
    // Playback is on: a first picture drawn, playing, not waiting for data.
    bool playbackOn() const;
    void publish(double mbps);
    void setSettled();
    void cancelSample();
    static QCoro::Task<> sample(QPointer<BandwidthProbe> self, QString url);
    void sampleEnded(const Measurement &result);

    QString m_url;
    int m_pauseMs = kPauseMs;
    QPointer<MpvVideoItem> m_player;
    bool m_started = false;
    bool m_measuring = false;
    bool m_hasFigure = false;
    double m_figure = 0;
    int m_measurements = 0;
    bool m_settled = false;
    QTimer m_ticks;
    // The lesson's readings since the last figure; the seconds it has been reading without a
    // break, and since the last new reading.
    QList<Reading> m_rates;
    int m_readingSeconds = 0;
    qint64 m_lastRate = -1;
    int m_secondsSinceReading = 0;
    int m_idleSeconds = 0;
    // The test file: fetched once it is needed, tried again a pause after a failure.
    QPointer<QNetworkReply> m_sampleReply;
    QElapsedTimer m_sinceFailure;
    bool m_closing = false;
};
