#include "bandwidthprobe.h"

#include "core/appconfig.h"
#include "mpvvideoitem.h"

#include "net/systemproxy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>
#include <memory>

BandwidthProbe::BandwidthProbe(QObject *parent) : QObject(parent)
{
    m_ticks.setInterval(1000);
    connect(&m_ticks, &QTimer::timeout, this, &BandwidthProbe::tick);
}

BandwidthProbe::~BandwidthProbe()
{
    // A fetch still running is given up with the view: its connection closes now.
    m_closing = true;
    if (m_sampleReply)
        m_sampleReply->abort();
}

void BandwidthProbe::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
}

void BandwidthProbe::setPauseMs(int ms)
{
    ms = qMax(0, ms);
    if (ms == m_pauseMs)
        return;
    m_pauseMs = ms;
    emit pauseMsChanged();
}

void BandwidthProbe::setPlayer(MpvVideoItem *player)
{
    if (player == m_player)
        return;
    m_player = player;
    emit playerChanged();
}

void BandwidthProbe::start()
{
    if (m_started)
        return;
    m_started = true;
    m_ticks.start();
}

QString BandwidthProbe::formatSpeed(double mbps)
{
    // NaN, infinities and negative values are shown as "0 Kbps".
    if (!std::isfinite(mbps) || mbps < 0)
        mbps = 0;
    if (mbps >= 1)
        return QString::number(mbps, 'f', 2) + QStringLiteral(" Mbps");
    // 0.5 gives "512 Kbps"; 0.9999 is still below 1 and rounds to "1024 Kbps".
    return QString::number(qRound64(mbps * 1024)) + QStringLiteral(" Kbps");
}

double BandwidthProbe::figure(qint64 bytes, qint64 elapsedMs)
{
    double seconds = double(elapsedMs) / 1000.0;
    if (!(seconds > 0))
        seconds = 0.001;
    // 1,048,576 bytes in 2000 ms are 8,388,608 bits in 2 s, which gives 4.0.
    const double mbps = double(bytes) * 8.0 / seconds / 1048576.0;
    return std::isfinite(mbps) ? mbps : 0.0;
}

double BandwidthProbe::figureOf(const QList<Reading> &readings)
{
    // One reading a second on a real line scatters by half either way (a segment's request
    // between two readings, bytes the socket held for a moment): what the gaps miss, the
    // bursts bring, so the bytes over the seconds of all of them are the line's rate.
    double bytes = 0;
    double seconds = 0;
    for (const Reading &reading : readings) {
        const int covered = qMax(1, reading.seconds);
        bytes += double(qMax<qint64>(0, reading.bytesPerSecond)) * covered;
        seconds += covered;
    }
    return seconds > 0 ? bytes / seconds * 8.0 / 1048576.0 : 0.0;
}

QCoro::Task<BandwidthProbe::Measurement> BandwidthProbe::measure(QString url, qint64 maxBytes, int maxMs,
                                                                 QPointer<QNetworkReply> *running)
{
    // A client of its own: a new connection, none of the platform's headers, no retries.
    auto *manager = new QNetworkAccessManager;
    SystemProxy::apply(manager); // the desktop's proxy, as for the lesson itself
    QNetworkRequest request{QUrl(url)};
    if (maxBytes > 0)
        request.setRawHeader("Range", "bytes=0-" + QByteArray::number(maxBytes - 1));
    QNetworkReply *reply = manager->get(request);
    if (running)
        *running = reply;
    struct Progress {
        qint64 bytes = 0;
        QElapsedTimer clock;
        // Enough was read: the fetch ends here, well, at this many milliseconds.
        qint64 enoughAtMs = -1;
    };
    auto progress = std::make_shared<Progress>();
    // Ends the fetch once it has its bytes or its time. The reply is given up from the event
    // loop, not from inside its own signal.
    const auto checkEnough = [progress, reply, maxBytes, maxMs] {
        if (progress->enoughAtMs >= 0 || !progress->clock.isValid())
            return;
        const qint64 elapsed = progress->clock.elapsed();
        if ((maxBytes > 0 && progress->bytes >= maxBytes) || (maxMs > 0 && elapsed >= maxMs)) {
            progress->enoughAtMs = elapsed;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    // The stopwatch starts when the response headers have arrived.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [progress, reply, maxMs, checkEnough] {
        if (progress->clock.isValid())
            return;
        progress->clock.start();
        if (maxMs > 0)
            QTimer::singleShot(maxMs, reply, checkEnough);
    });
    // The body is counted chunk by chunk and not kept.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [progress, reply, checkEnough] {
        if (!progress->clock.isValid())
            progress->clock.start();
        const qint64 read = reply->readAll().size();
        if (progress->enoughAtMs < 0)
            progress->bytes += read;
        checkEnough();
    });
    co_await reply;
    if (progress->enoughAtMs < 0)
        progress->bytes += reply->readAll().size();
    const qint64 elapsedMs = progress->enoughAtMs >= 0 ? progress->enoughAtMs
        : progress->clock.isValid()                    ? progress->clock.elapsed()
                                                       : 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Measurement result;
    result.bytes = progress->bytes;
    if (status < 200 || status >= 300) {
        // No answer at all, or an error page: its size says nothing about the bandwidth.
        result.error = status ? QStringLiteral("HTTP status %1").arg(status) : reply->errorString();
    } else if (reply->error() != QNetworkReply::NoError && progress->enoughAtMs < 0) {
        result.error = reply->errorString();
    } else {
        result.ok = true;
        result.mbps = figure(progress->bytes, elapsedMs);
    }
    // Resumed inside the reply's finished signal: both go later.
    reply->deleteLater();
    manager->deleteLater();
    co_return result;
}

bool BandwidthProbe::playbackOn() const
{
    return m_player && m_player->frameShown() && m_player->playing() && !m_player->loading();
}

void BandwidthProbe::tick()
{
    if (!playbackOn()) {
        // Nothing is measured while the lesson is paused or waits for data (a change of
        // variant too); mpv's rate just after holds the wait.
        cancelSample();
        m_idleSeconds = 0;
        m_readingSeconds = 0;
        return;
    }
    const MpvVideoItem::InputRate rate = m_player->inputRate();
    if (rate.reading && rate.bytesPerSecond > 0) {
        // The lesson downloads: its own rate is the figure. The test file would only share
        // the line with it.
        cancelSample();
        m_idleSeconds = 0;
        if (++m_readingSeconds <= kWarmUpSeconds) {
            m_secondsSinceReading = 0;
            return;
        }
        // mpv works its rate out when its reading thread wakes, not every second: the same
        // figure twice is the old one again, and the next one covers both seconds.
        ++m_secondsSinceReading;
        if (rate.bytesPerSecond == m_lastRate)
            return;
        m_lastRate = rate.bytesPerSecond;
        m_rates.append({rate.bytesPerSecond, m_secondsSinceReading});
        m_secondsSinceReading = 0;
        if (!m_settled) {
            // A new connection's rate climbs for some seconds, the more the deeper the line's
            // queue, and may rest on the way: the read-out follows each rise by more than a
            // tenth at once, and the figure settles after a few more readings.
            if (m_rates.size() < kFirstSeconds)
                return;
            const double soFar = figureOf(m_rates);
            if (m_rates.size() >= kSettleReadings) {
                publish(soFar);
                m_rates.clear();
                setSettled();
            } else if (!m_hasFigure || soFar > m_figure * (1 + kRiseShare)) {
                publish(soFar);
            }
            return;
        }
        if (m_rates.size() >= qMax(1, m_pauseMs / 1000)) {
            publish(figureOf(m_rates));
            m_rates.clear();
        }
        return;
    }
    // The lesson is all read (or reads nothing for now): a figure it gave stands; without
    // one, a piece of the test file gives the first.
    m_readingSeconds = 0;
    ++m_idleSeconds;
    if (m_hasFigure || m_sampleReply || m_idleSeconds < kIdleSeconds)
        return;
    if (m_sinceFailure.isValid() && m_sinceFailure.elapsed() < m_pauseMs)
        return;
    m_measuring = true;
    emit measuringChanged();
    sample(QPointer<BandwidthProbe>(this), m_url.isEmpty() ? AppConfig::instance().speedTestUrl() : m_url);
}

QCoro::Task<> BandwidthProbe::sample(QPointer<BandwidthProbe> self, QString url)
{
    const Measurement result = co_await measure(std::move(url), kSampleBytes, kSampleMs, &self->m_sampleReply);
    // A probe going away gave the fetch up; it ends here, untouched.
    if (!self || self->m_closing)
        co_return;
    self->sampleEnded(result);
}

void BandwidthProbe::cancelSample()
{
    if (!m_sampleReply)
        return;
    // Given up, not failed: nothing is reported, and it may be tried again later.
    QNetworkReply *reply = m_sampleReply;
    m_sampleReply = nullptr;
    reply->abort();
}

void BandwidthProbe::sampleEnded(const Measurement &result)
{
    const bool cancelled = !m_sampleReply;
    m_sampleReply = nullptr;
    m_measuring = false;
    emit measuringChanged();
    if (cancelled && !result.ok)
        return;
    if (result.ok) {
        publish(result.mbps);
        setSettled();
        return;
    }
    qDebug().noquote() << "Speed test error: " + result.error;
    m_sinceFailure.start();
    ++m_measurements;
    emit measurementsChanged();
}

namespace {
std::optional<double> g_lastFigure;
}

std::optional<double> BandwidthProbe::lastFigure()
{
    return g_lastFigure;
}

void BandwidthProbe::noteFigure(std::optional<double> mbps)
{
    g_lastFigure = mbps;
}

void BandwidthProbe::setSettled()
{
    if (m_settled)
        return;
    m_settled = true;
    emit settledChanged();
}

void BandwidthProbe::publish(double mbps)
{
    noteFigure(mbps);
    const bool changed = !m_hasFigure || mbps != m_figure;
    m_hasFigure = true;
    m_figure = mbps;
    if (changed)
        emit downloadSpeedMbpsChanged();
    ++m_measurements;
    emit measurementsChanged();
}
