#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <optional>

#include <qcoro/qcorotask.h>

// Measures the student's download bandwidth by fetching a test file again and again:
// the first time when started, then each time a pause after the previous measurement
// ended, so measurements never overlap. The figure feeds the read-out and the choice of
// the quality a lesson opens at.
class BandwidthProbe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The test file; empty means the configured speedTestUrl.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(int pauseMs READ pauseMs WRITE setPauseMs NOTIFY pauseMsChanged)
    // Megabits per second of the last measurement; undefined until one has ended well.
    Q_PROPERTY(QVariant downloadSpeedMbps READ downloadSpeedMbps NOTIFY downloadSpeedMbpsChanged)
    Q_PROPERTY(bool measuring READ measuring NOTIFY measuringChanged)
    Q_PROPERTY(int measurements READ measurements NOTIFY measurementsChanged)
public:
    static constexpr int kPauseMs = 10000;

    explicit BandwidthProbe(QObject *parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    int pauseMs() const { return m_pauseMs; }
    void setPauseMs(int ms);
    QVariant downloadSpeedMbps() const { return m_hasFigure ? QVariant(m_figure) : QVariant(); }
    bool measuring() const { return m_measuring; }
    // Measurements ended so far, well or not.
    int measurements() const { return m_measurements; }

    // Starts the loop (once; later calls do nothing).
    Q_INVOKABLE void start();
    Q_INVOKABLE QString format(double mbps) const { return formatSpeed(mbps); }

    // "12.35 Mbps" from 1 up; below it a whole number of kilobits per second ("512 Kbps").
    static QString formatSpeed(double mbps);
    // Megabits (of 1,048,576 bits) per second for bytes received in whole milliseconds;
    // under a millisecond counts as one.
    static double figure(qint64 bytes, qint64 elapsedMs);
    // One measurement with its own connection: the figure, or an error text.
    struct Measurement {
        bool ok = false;
        double mbps = 0;
        QString error;
    };
    static QCoro::Task<Measurement> measure(QString url);
    // The figure of the last measurement that ended well in this process, by any probe: a
    // lesson opens at a quality chosen from it. noteFigure is how a probe records one.
    static std::optional<double> lastFigure();
    static void noteFigure(std::optional<double> mbps);

signals:
    void urlChanged();
    void pauseMsChanged();
    void downloadSpeedMbpsChanged();
    void measuringChanged();
    void measurementsChanged();

private:
    static QCoro::Task<> run(QPointer<BandwidthProbe> self, QString url);
    void measureNext();
    void finish(const Measurement &result);

    QString m_url;
    int m_pauseMs = kPauseMs;
    bool m_started = false;
    bool m_measuring = false;
    bool m_hasFigure = false;
    double m_figure = 0;
    int m_measurements = 0;
    QTimer m_pause;
};
