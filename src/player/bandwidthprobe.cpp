/*
 * Downloads a test file round after round and turns the bytes and the time taken into megabits per
 * second. start() begins the first round; measureNext() launches a coroutine that awaits measure()
 * and hands the outcome to finish(), which stores it, raises the signals and arms the pause timer
 * for the next round. The last good figure is also kept for the whole process, beyond the life of
 * the probe that measured it.
 */
#include "bandwidthprobe.h"

#include "core/appconfig.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <memory>

BandwidthProbe::BandwidthProbe(QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &BandwidthProbe::measureNext);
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

void BandwidthProbe::start()
{
    if (m_started)
        return;
    m_started = true;
    measureNext();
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

QCoro::Task<BandwidthProbe::Measurement> BandwidthProbe::measure(QString url)
{
    // A client of its own: a new connection, none of the platform's headers, no retries and
    // no time limit.
    auto *manager = new QNetworkAccessManager;
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(url)));
    struct Progress {
        qint64 bytes = 0;
        QElapsedTimer clock;
    };
    auto progress = std::make_shared<Progress>();
    // The stopwatch starts when the response headers have arrived.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [progress] {
        // The signal can come more than once; the first start of the clock stands.
        if (!progress->clock.isValid())
            progress->clock.start();
    });
    // The body is counted chunk by chunk and not kept.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [progress, reply] {
        if (!progress->clock.isValid())
            progress->clock.start();
        progress->bytes += reply->readAll().size();
    });
    co_await reply;
    // Bytes that arrived after the last readyRead may still be in the buffer and count too.
    progress->bytes += reply->readAll().size();
    const qint64 elapsedMs = progress->clock.isValid() ? progress->clock.elapsed() : 0;
    // 0 when no HTTP answer came.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Measurement result;
    if (status < 200 || status >= 300) {
        // No answer at all, or an error page: its size says nothing about the bandwidth.
        result.error = status ? QStringLiteral("HTTP status %1").arg(status) : reply->errorString();
    } else if (reply->error() != QNetworkReply::NoError) {
        // The status was good but the transfer broke off, so the byte count is not a full
        // measurement.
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

void BandwidthProbe::measureNext()
{
    m_measuring = true;
    emit measuringChanged();
    // The address is read at the start of each round, so a changed one applies from the next
    // measurement.
    run(QPointer<BandwidthProbe>(this), m_url.isEmpty() ? AppConfig::instance().speedTestUrl() : m_url);
}

QCoro::Task<> BandwidthProbe::run(QPointer<BandwidthProbe> self, QString url)
{
    const Measurement result = co_await measure(std::move(url));
    // A probe that went away while measuring ends its loop here, untouched.
    if (!self)
        co_return;
    self->finish(result);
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

void BandwidthProbe::finish(const Measurement &result)
{
    if (result.ok) {
        noteFigure(result.mbps);
        // The first good figure is announced even if it equals the initial 0, because the property
        // turns from undefined into a number.
        const bool changed = !m_hasFigure || result.mbps != m_figure;
        m_hasFigure = true;
        m_figure = result.mbps;
        if (changed)
            emit downloadSpeedMbpsChanged();
    } else {
        qDebug().noquote() << "Speed test error: " + result.error;
    }
    // A failed round passes here as well: it keeps the earlier figure, counts as a measurement and
    // leads to the next round.
    m_measuring = false;
    emit measuringChanged();
    ++m_measurements;
    emit measurementsChanged();
    m_pause.start(m_pauseMs);
}
