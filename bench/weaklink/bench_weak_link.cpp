// One lesson in the client's player, as a student opens it, on whatever link the process
// finds itself behind (scripts/bench-weak-link.sh runs it in a network namespace whose
// loopback is shaped):
//
//   bench_weak_link CONFIG URL SECONDS [PAUSE-AT PAUSE-SECONDS]
//
// CONFIG is a client configuration (webOrigin, speedTestUrl). The player view opens URL once
// its window is shown; the program prints "first-frame" (flushed at once, so the caller can
// time it against the process's start) when the window has shown the lesson's first video
// frame, then plays for SECONDS of wall time (0: quits at the first frame), optionally
// pausing at PAUSE-AT seconds after the first frame for PAUSE-SECONDS (which the run adds to
// SECONDS). Once a second it
// prints a line "tick {...}" (the position, the variant that plays, the read-out's figure,
// whether playback waits for data), and at the end "summary {...}": the waits for data after
// the first frame (count and seconds, and those that followed a change of variant), the
// seconds the picture stood still while not paused (in all and the longest), the variants
// played, and when the read-out showed its first figure.

#include "app/startup.h"
#include "core/appconfig.h"
#include "core/translationservice.h"
#include "player/bandwidthprobe.h"
#include "player/mpvvideoitem.h"
#include "player/streamquality.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace {
const char *kQml = R"(
import QtQuick
import Lumeno
Window {
    width: 1000
    height: 700
    visible: true
    color: "#1f2430"
    property string openUrl: ""
    HlsVideoPlayer {
        objectName: "player"
        y: 60
        width: 1000
        streamUrl: openUrl
    }
}
)";

void line(const char *kind, const QJsonObject &object)
{
    std::printf("%s %s\n", kind, QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    Startup::setUpMalloc();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 && arguments.size() != 6) {
        std::fprintf(stderr, "usage: bench_weak_link CONFIG URL SECONDS [PAUSE-AT PAUSE-SECONDS]\n");
        return 2;
    }
    if (const QString error = AppConfig::instance().load(arguments[1]); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString url = arguments[2];
    const double seconds = arguments[3].toDouble();
    const double pauseAt = arguments.size() == 6 ? arguments[4].toDouble() : -1;
    const double pauseFor = arguments.size() == 6 ? arguments[5].toDouble() : 0;
    // The student's saved language as it is: a benchmark chooses nothing for them.
    TranslationService::instance()->init();
    Startup::loadTypeface();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(kQml, QUrl(QStringLiteral("qrc:/bench/WeakLink.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *view = window->findChild<QQuickItem *>(QStringLiteral("player"));
    auto *video = window->findChild<MpvVideoItem *>(QStringLiteral("videoOutput"));
    auto *probe = view->property("bandwidthProbe").value<BandwidthProbe *>();
    auto *quality = view->property("quality").value<StreamQuality *>();

    QElapsedTimer sinceFirst;
    std::atomic<bool> firstShown{false};
    const int baseline = video->framesRenderedNow();
    // On the render thread: the first swap after a frame of the stream was drawn.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (!firstShown.load() && video->framesRenderedNow() > baseline) {
                firstShown = true;
                std::printf("first-frame\n");
                std::fflush(stdout);
                QMetaObject::invokeMethod(
                    &app, [&] { sinceFirst.start(); }, Qt::QueuedConnection);
                if (seconds <= 0)
                    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app, [&] { window->setProperty("openUrl", url); },
        Qt::SingleShotConnection);

    // Waits for data after the first frame: each one's start, and whether a change of variant
    // came just before it (a switch reloads the stream at its position).
    int waits = 0;
    int waitsAfterSwitch = 0;
    double waitSeconds = 0;
    QElapsedTimer waiting;
    QElapsedTimer sinceSwitch;
    double firstFigureAt = -1;
    QJsonArray played;
    const auto notePlayed = [&] {
        if (video->variantHeight() <= 0 || (!played.isEmpty() && played.last().toInt() == video->variantHeight()))
            return;
        // The first variant is the open, not a change.
        if (!played.isEmpty())
            sinceSwitch.start();
        played.append(video->variantHeight());
    };
    QObject::connect(video, &MpvVideoItem::variantHeightChanged, &app, notePlayed);
    // A wait belongs to a change of variant when the variant changed during it or shortly
    // before it began.
    int heightAtWait = 0;
    bool switchBeforeWait = false;
    QObject::connect(video, &MpvVideoItem::loadingChanged, &app, [&] {
        if (!sinceFirst.isValid())
            return;
        if (video->loading()) {
            ++waits;
            heightAtWait = video->variantHeight();
            switchBeforeWait = sinceSwitch.isValid() && sinceSwitch.elapsed() < 3000;
            waiting.start();
        } else if (waiting.isValid()) {
            waitSeconds += waiting.elapsed() / 1000.0;
            waiting.invalidate();
            if (switchBeforeWait || (heightAtWait > 0 && video->variantHeight() != heightAtWait))
                ++waitsAfterSwitch;
        }
    });
    QObject::connect(probe, &BandwidthProbe::downloadSpeedMbpsChanged, &app, [&] {
        if (firstFigureAt < 0 && probe->downloadSpeedMbps().isValid())
            firstFigureAt = sinceFirst.isValid() ? sinceFirst.elapsed() / 1000.0 : 0;
    });

    // The picture standing still while the lesson is not paused (a wait for data, or the
    // gap of a change of variant): in all, and the longest, from a tenth-of-a-second watch.
    double frozenSeconds = 0;
    double longestFrozen = 0;
    double lastPosition = -1;
    QElapsedTimer sinceMove;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (!sinceFirst.isValid())
            return;
        const bool moved = video->position() != lastPosition;
        if (moved || video->paused()) {
            const double still = sinceMove.isValid() ? sinceMove.elapsed() / 1000.0 : 0;
            // A tenth or two between two position reports is playback, not a stand-still.
            if (!video->paused() && still > 0.3) {
                frozenSeconds += still;
                longestFrozen = qMax(longestFrozen, still);
            }
            lastPosition = video->position();
            sinceMove.start();
        }
    });
    watch.start();

    bool pausedYet = false;
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (!sinceFirst.isValid())
            return;
        const double t = sinceFirst.elapsed() / 1000.0;
        if (pauseAt >= 0 && !pausedYet && t >= pauseAt) {
            pausedYet = true;
            video->setPaused(true);
            QTimer::singleShot(int(pauseFor * 1000), &app, [&] {
                line("resumed", {{"t", sinceFirst.elapsed() / 1000.0}});
                video->setPaused(false);
            });
            line("paused", {{"t", t}});
        }
        const QVariant figure = probe->downloadSpeedMbps();
        line("tick",
             {{"t", t},
              {"position", video->position()},
              {"height", video->variantHeight()},
              {"auto", quality->automatic()},
              {"mbps", figure.isValid() ? QJsonValue(figure.toDouble()) : QJsonValue()},
              {"waiting", video->loading()},
              {"paused", video->paused()},
              {"buffered", video->bufferedSeconds()},
              {"cacheSpeed", video->mpvProperty(QStringLiteral("cache-speed")).toDouble()},
              {"demuxerIdle", video->mpvProperty(QStringLiteral("demuxer-cache-idle")).toBool()}});
        // The pause adds to the playback's time.
        if (seconds > 0 && t >= seconds + (pauseAt >= 0 ? pauseFor : 0))
            QCoreApplication::quit();
    });
    tick.start();
    QTimer::singleShot(int((seconds + (pauseFor > 0 ? pauseFor : 0)) * 1000) + 90000, &app, [] {
        std::fprintf(stderr, "the lesson did not play to its end in time\n");
        QCoreApplication::exit(3);
    });
    const int status = app.exec();
    if (status != 0)
        return status;
    if (!firstShown) {
        std::fprintf(stderr, "no video frame\n");
        return 1;
    }
    if (waiting.isValid())
        waitSeconds += waiting.elapsed() / 1000.0;
    const QVariant figure = probe->downloadSpeedMbps();
    line("summary",
         {{"waits", waits},
          {"waitsAfterSwitch", waitsAfterSwitch},
          {"waitSeconds", waitSeconds},
          {"played", played},
          {"height", video->variantHeight()},
          {"position", video->position()},
          {"mbps", figure.isValid() ? QJsonValue(figure.toDouble()) : QJsonValue()},
          {"firstFigureAt", firstFigureAt},
          {"frozenSeconds", frozenSeconds},
          {"longestFrozen", longestFrozen}});
    return 0;
}
