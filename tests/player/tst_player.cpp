#include "core/appconfig.h"
#include "core/translationservice.h"
#include "player/bandwidthprobe.h"
#include "player/hlsplaylist.h"
#include "player/mpvvideoitem.h"
#include "player/streamquality.h"
#include "serverprocess.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

using nlohmann::ordered_json;

// The desktop's screen-saver service on the session bus, in a thread and on a connection of
// its own, as another process would offer it: counts the holds.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int holds() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_holds.size());
    }
public slots:
    uint Inhibit(const QString &, const QString &)
    {
        QMutexLocker lock(&m_mutex);
        m_holds.insert(m_next);
        return m_next++;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        m_holds.remove(cookie);
    }

private:
    mutable QMutex m_mutex;
    QSet<uint> m_holds;
    uint m_next = 1;
};

// A scene whose root item goes with it (a window does not delete the items put in it).
struct PlayerScene : TestSupport::Scene {
    explicit PlayerScene(TestSupport::Scene &&scene) : TestSupport::Scene(std::move(scene)) {}
    PlayerScene(const PlayerScene &) = delete;
    ~PlayerScene() { destroy(); }
    void destroy()
    {
        delete root;
        root = nullptr;
        window.reset();
        engine.reset();
    }
};

// The lesson player in a real window (OpenGL under the virtual display), playing HLS
// lessons of the local platform server.
class TestPlayer : public QObject {
    Q_OBJECT
    ServerProcess m_server;
    QTemporaryDir m_dir;

    QString lessonUrl(int lesson) const
    {
        return m_server.origin() + QStringLiteral("/media/hls/lesson-%1/index.m3u8").arg(lesson);
    }

    // A client configuration of this server, with another speed-test address when given.
    void useConfig(const QString &speedTestUrl = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("client.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const ordered_json config = {
            {"apiBaseUrl", m_server.apiBase().toStdString()},
            {"apiKey", "player-test-key-0008"},
            {"webOrigin", m_server.origin().toStdString()},
            {"speedTestUrl", (speedTestUrl.isEmpty() ? m_server.origin() + "/5MB.bin" : speedTestUrl).toStdString()},
        };
        file.write(QByteArray::fromStdString(config.dump()));
        file.close();
        QCOMPARE(AppConfig::instance().load(path), QString());
    }

    // One player view in a window of its own.
    // probeUrl: the bandwidth probe's test file, when not the configured one.
    static PlayerScene showPlayer(const QString &url, int probePauseMs = 60000, const QString &probeUrl = {})
    {
        return PlayerScene(TestSupport::showQml(QStringLiteral(R"(
            import QtQuick
            import Lumeno
            Item {
                width: 800; height: 450
                HlsVideoPlayer {
                    objectName: "player"
                    width: 800
                    streamUrl: "%1"
                    bandwidthProbe.pauseMs: %2
                    bandwidthProbe.url: "%3"
                }
            })")
                                                    .arg(url)
                                                    .arg(probePauseMs)
                                                    .arg(probeUrl)
                                                    .toUtf8(),
                                                800, 450));
    }

    static MpvVideoItem *videoOf(const TestSupport::Scene &scene)
    {
        return qobject_cast<MpvVideoItem *>(TestSupport::findItem(scene.root, QStringLiteral("videoOutput")));
    }
    static BandwidthProbe *probeOf(const TestSupport::Scene &scene)
    {
        QQuickItem *player = TestSupport::findItem(scene.root, QStringLiteral("player"));
        return player ? player->property("bandwidthProbe").value<BandwidthProbe *>() : nullptr;
    }
    static StreamQuality *qualityOf(const TestSupport::Scene &scene)
    {
        QQuickItem *player = TestSupport::findItem(scene.root, QStringLiteral("player"));
        return player ? player->property("quality").value<StreamQuality *>() : nullptr;
    }
    static QString readout(const TestSupport::Scene &scene)
    {
        return TestSupport::findItem(scene.root, QStringLiteral("bandwidthText"))->property("text").toString();
    }
    static void click(const TestSupport::Scene &scene, QQuickItem *item)
    {
        QVERIFY(item && item->isVisible());
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Waits until the video has drawn a frame and its position has moved on.
    static void waitForPlayback(MpvVideoItem *video)
    {
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->framesDrawn() > 0 && video->hasMedia(), 15000);
        const double start = video->position();
        qInfo() << "START" << start << video->mpvProperty("demuxer-cache-duration");
        QTRY_VERIFY_WITH_TIMEOUT(video->position() > start + 0.5, 10000);
    }
    // The server's logged requests whose path contains the text, after the one numbered
    // `after` (0: all it still lists).
    QList<ordered_json> requests(const QString &pathPart, long after = 0)
    {
        QList<ordered_json> found;
        for (const ordered_json &request : m_server.requests(pathPart)) {
            if (request["seq"].get<long>() > after)
                found.append(request);
        }
        return found;
    }
    // The running number of the newest logged request.
    long lastSeq()
    {
        const QList<ordered_json> all = m_server.requests(QStringLiteral("/"));
        return all.isEmpty() ? 0 : all.last()["seq"].get<long>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Two short lessons, made as the media script makes them, smaller.
        for (int lesson = 1; lesson <= 2; ++lesson) {
            const QString dir = m_dir.filePath(QStringLiteral("media/hls/lesson-%1").arg(lesson));
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(TestSupport::runFfmpeg(
                QStringList{"-f",
                            "lavfi",
                            "-i",
                            QStringLiteral("testsrc2=size=640x360:rate=25"),
                            "-f",
                            "lavfi",
                            "-i",
                            QStringLiteral("sine=frequency=%1:sample_rate=44100").arg(330 + 110 * lesson),
                            "-t",
                            "12",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-pix_fmt",
                            "yuv420p",
                            "-g",
                            "50",
                            "-c:a",
                            "aac",
                            "-f",
                            "hls",
                            "-hls_time",
                            "2",
                            "-hls_playlist_type",
                            "vod",
                            "-hls_segment_filename",
                            dir + "/segment%03d.ts",
                            dir + "/index.m3u8"}));
        }
        // A lesson with three variants, as the media script makes them: aligned 2 s
        // segments, each variant with its own audio, bandwidths of 0.8, 1.8 and 3.5 Mbps.
        {
            const QString dir = m_dir.filePath(QStringLiteral("media/hls/lesson-3"));
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(TestSupport::runFfmpeg(
                QStringList{"-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=1280x720:rate=25",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=550:sample_rate=44100",
                            "-t",
                            "30",
                            "-filter_complex",
                            "[0:v]split=3[a][b][c];[a]scale=-2:360[v1];[b]scale=-2:540[v2];[c]scale=-2:720[v3]",
                            "-map",
                            "[v1]",
                            "-map",
                            "[v2]",
                            "-map",
                            "[v3]",
                            "-map",
                            "1:a",
                            "-map",
                            "1:a",
                            "-map",
                            "1:a",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-g",
                            "50",
                            "-keyint_min",
                            "50",
                            "-sc_threshold",
                            "0",
                            "-pix_fmt",
                            "yuv420p",
                            "-b:v:0",
                            "700k",
                            "-maxrate:v:0",
                            "800k",
                            "-bufsize:v:0",
                            "1600k",
                            "-b:v:1",
                            "1600k",
                            "-maxrate:v:1",
                            "1800k",
                            "-bufsize:v:1",
                            "3600k",
                            "-b:v:2",
                            "3000k",
                            "-maxrate:v:2",
                            "3500k",
                            "-bufsize:v:2",
                            "7000k",
                            "-c:a",
                            "aac",
                            "-b:a",
                            "64k",
                            "-f",
                            "hls",
                            "-hls_time",
                            "2",
                            "-hls_playlist_type",
                            "vod",
                            "-master_pl_name",
                            "index.m3u8",
                            "-var_stream_map",
                            "v:0,a:0,name:360p v:1,a:1,name:540p v:2,a:2,name:720p",
                            "-hls_segment_filename",
                            "%v/segment%03d.ts",
                            "%v/index.m3u8"},
                dir));
        }
        QVERIFY(m_server.start(QStringLiteral("player-test-key-0008"),
                               {QStringLiteral("--media"), m_dir.filePath(QStringLiteral("media"))}));
        useConfig();
        TranslationService::instance()->init();
        TranslationService::instance()->setLanguage(QStringLiteral("en"));
    }

    void init()
    {
        TestSupport::failOnQmlWarnings();
        m_server.control("DELETE", QStringLiteral("/control/faults"));
        // No measurement yet in this process, whatever an earlier test's probe found.
        BandwidthProbe::noteFigure(std::nullopt);
    }
    void cleanup()
    {
        // Every player of the test is gone, with its mpv core, once its window is.
        QTRY_COMPARE(MpvVideoItem::liveCores(), 0);
    }

    void formatSpeed_data()
    {
        QTest::addColumn<double>("mbps");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 12.3456 << "12.35 Mbps";
        QTest::newRow("whole") << 40.0 << "40.00 Mbps";
        QTest::newRow("one") << 1.0 << "1.00 Mbps";
        QTest::newRow("half") << 0.5 << "512 Kbps";
        QTest::newRow("just under one") << 0.9999 << "1024 Kbps";
        QTest::newRow("zero") << 0.0 << "0 Kbps";
        QTest::newRow("not a number") << std::nan("") << "0 Kbps";
    }
    void formatSpeed()
    {
        QFETCH(double, mbps);
        QFETCH(QString, text);
        QCOMPARE(BandwidthProbe::formatSpeed(mbps), text);
    }

    void figure_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<double>("mbps");
        QTest::newRow("10 MiB in 2 s") << qint64(10485760) << qint64(2000) << 40.0;
        QTest::newRow("under a millisecond") << qint64(1048576) << qint64(0) << 8000.0;
        QTest::newRow("nothing") << qint64(0) << qint64(1500) << 0.0;
    }
    void figure()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, elapsedMs);
        QFETCH(double, mbps);
        QCOMPARE(BandwidthProbe::figure(bytes, elapsedMs), mbps);
    }

    // The figure of the lesson's reading: its bytes over its seconds, whatever the scatter of
    // the readings. The real rows are mpv's readings on lines shaped to a known rate.
    void figureOfTheLessonsReading_data()
    {
        using R = BandwidthProbe::Reading;
        QTest::addColumn<QList<R>>("readings");
        QTest::addColumn<double>("mbps");
        // 0: exactly; else the share of the line's rate the figure may be off by.
        QTest::addColumn<double>("within");
        QTest::newRow("steady 1 MiB/s") << QList<R>{{1048576, 1}, {1048576, 1}, {1048576, 1}} << 8.0 << 0.0;
        QTest::newRow("a reading that covers two seconds counts twice")
            << QList<R>{{131072, 1}, {393216, 2}} << (131072 + 2 * 393216) / 3.0 * 8 / 1048576 << 0.0;
        QTest::newRow("none") << QList<R>{} << 0.0 << 0.0;
        const double twoMbit = 2e6 / 1048576, eightMbit = 8e6 / 1048576;
        // Right after a wait for data: a burst of what the socket held, then gaps (the median
        // of the first three made 3.26).
        QTest::newRow("2 Mbit/s after a wait")
            << QList<R>{{168182, 1}, {443719, 2}, {426643, 1}, {126198, 1}, {97041, 1}, {247166, 2}} << twoMbit << 0.2;
        // Scattered by a third either way (the median of the last three made 1.22).
        QTest::newRow("2 Mbit/s scattered") << QList<R>{{170207, 1}, {355379, 1}, {297059, 1}, {280505, 1},
                                                        {318710, 1}, {159838, 1}, {90833, 2},  {222537, 1}}
                                            << twoMbit << 0.2;
        QTest::newRow("8 Mbit/s") << QList<R>{{970159, 1}, {1006684, 1}, {889163, 1}, {885582, 1}, {995419, 1}}
                                  << eightMbit << 0.2;
    }
    void figureOfTheLessonsReading()
    {
        QFETCH(QList<BandwidthProbe::Reading>, readings);
        QFETCH(double, mbps);
        QFETCH(double, within);
        const double figure = BandwidthProbe::figureOf(readings);
        if (within == 0)
            QCOMPARE(figure, mbps);
        else
            QVERIFY2(std::abs(figure / mbps - 1) <= within, qPrintable(QString::number(figure)));
    }

    // The stream plays, and the server saw the Referer (and none of the REST client's
    // headers) on the playlist and on every segment.
    void playsWithTheReferer()
    {
        // The server refuses a stream request without the header, so a lost header fails here.
        QCOMPARE(plainRequest("GET", lessonUrl(1)).status, 403);
        const long before = lastSeq();

        auto scene = showPlayer(lessonUrl(1));
        MpvVideoItem *video = videoOf(scene);
        QVERIFY(video);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(video->playing());
        QCOMPARE(video->mpvProperty("http-header-fields").toStringList(), QStringList{"Referer: " + m_server.origin()});

        const QList<ordered_json> seen = requests("/media/hls/lesson-1/", before);
        QVERIFY(!seen.isEmpty());
        int playlists = 0, segments = 0;
        for (const ordered_json &request : seen) {
            const QString path = QString::fromStdString(request["path"].get<std::string>());
            playlists += path.endsWith("index.m3u8");
            segments += path.endsWith(".ts");
            const int status = request["status"].get<int>();
            QVERIFY2(status == 200 || status == 206, qPrintable(path + " answered " + QString::number(status)));
            QStringList headers;
            for (const auto &name : request["headers"])
                headers << QString::fromStdString(name.get<std::string>());
            QVERIFY2(headers.contains("referer"), qPrintable(path));
            QVERIFY2(!headers.contains("authorization") && !headers.contains("x-api-key"), qPrintable(path));
        }
        QVERIFY(playlists >= 1);
        QVERIFY(segments >= 1);
    }

    // At the end of a lesson Play starts it again from 0:00, and the seek bar goes anywhere,
    // its start included, as before the end.
    void aFinishedLessonPlaysAgain()
    {
        auto scene = showPlayer(lessonUrl(1));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(video->duration() > 3);
        QQuickItem *seekBar = TestSupport::findItem(scene.root, "seekBar");
        QQuickItem *play = TestSupport::findItem(scene.root, "playPauseButton");
        const auto toTheEnd = [&] {
            if (!video->playing()) {
                video->setPaused(false);
                QTRY_VERIFY_WITH_TIMEOUT(video->playing(), 10000);
            }
            video->seek(video->duration() - 1);
            QTRY_VERIFY_WITH_TIMEOUT(!video->playing() && video->position() > video->duration() - 0.5, 15000);
            QTest::qWait(300);
        };
        const auto seekBarPoint = [&](double fraction) {
            const double x =
                seekBar->property("leftPadding").toDouble() + fraction * seekBar->property("availableWidth").toDouble();
            return seekBar->mapToScene(QPointF(x, seekBar->height() / 2)).toPoint();
        };

        // Play at the end, reached by playing and by a seek to the very end.
        toTheEnd();
        click(scene, play);
        QTRY_VERIFY_WITH_TIMEOUT(video->playing() && video->position() < 2, 10000);
        video->seek(video->duration());
        QTRY_VERIFY_WITH_TIMEOUT(!video->playing(), 15000);
        QTest::qWait(300);
        click(scene, play);
        QTRY_VERIFY_WITH_TIMEOUT(video->playing() && video->position() < 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(video->position() > 0.5, 10000);

        // A click at the start of the seek bar.
        toTheEnd();
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, seekBarPoint(0));
        QTRY_VERIFY_WITH_TIMEOUT(video->position() < 1, 10000);

        // A drag back to the start.
        toTheEnd();
        QTest::mousePress(scene.window.get(), Qt::LeftButton, {}, seekBarPoint(0.98));
        for (double f = 0.9; f > 0; f -= 0.1)
            QTest::mouseMove(scene.window.get(), seekBarPoint(f));
        QTest::mouseMove(scene.window.get(), seekBarPoint(0));
        QTest::mouseRelease(scene.window.get(), Qt::LeftButton, {}, seekBarPoint(0));
        QTRY_VERIFY_WITH_TIMEOUT(video->position() < 1, 10000);
        // and the middle, then Play.
        toTheEnd();
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, seekBarPoint(0.5));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(video->position() - video->duration() / 2) < 2, 10000);
        QTest::qWait(300);
        click(scene, play);
        QTRY_VERIFY_WITH_TIMEOUT(video->playing(), 10000);
        QVERIFY(qAbs(video->position() - video->duration() / 2) < 2);
    }

    // A new address stops the old stream and plays the new one; choosing 1.5 plays at 1.5.
    void replacesTheStreamAndSetsTheSpeed()
    {
        auto scene = showPlayer(lessonUrl(1));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *player = TestSupport::findItem(scene.root, "player");
        QSignalSpy firstFrames(video, &MpvVideoItem::firstFrameDrawn);
        player->setProperty("streamUrl", lessonUrl(2));
        QTRY_VERIFY_WITH_TIMEOUT(firstFrames.size() == 1, 15000);
        QCOMPARE(video->mpvProperty("path").toString(), lessonUrl(2));
        QVERIFY(!requests("/media/hls/lesson-2/index.m3u8").isEmpty());
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;

        // The speed menu: the check mark sits on 1.0 at first and moves to the chosen rate.
        QQuickItem *button = TestSupport::findItem(scene.root, "speedButton");
        QCOMPARE(button->property("text").toString(), "1.0x");
        click(scene, button);
        QObject *menu = scene.root->findChild<QObject *>("speedMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        // The menu's entries, by name.
        const auto entry = [menu](const QString &name) -> QQuickItem * {
            const int count = menu->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                QQuickItem *item = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                if (item && item->objectName() == name)
                    return item;
            }
            return nullptr;
        };
        QStringList names;
        for (const char *rate : {"0.5", "1.0", "1.5", "2.0"}) {
            QQuickItem *item = entry(QStringLiteral("speedOption_") + rate);
            names << (item ? item->property("text").toString() : QString());
        }
        QCOMPARE(names, (QStringList{"0.5x", "1.0x", "1.5x", "2.0x"}));
        const auto checkOf = [&](const char *name) {
            return TestSupport::findItem(entry(QString::fromLatin1(name)), "checkMark")->opacity();
        };
        QQuickItem *option = entry("speedOption_1.5");
        QTRY_VERIFY(option->isVisible() && option->width() > 0);
        QCOMPARE(checkOf("speedOption_1.0"), 1.0);
        QCOMPARE(checkOf("speedOption_1.5"), 0.0);
        QTRY_VERIFY(menu->property("opacity").toDouble() == 1.0); // the menu's opening animation
        click(scene, option);
        QTRY_COMPARE(button->property("text").toString(), "1.5x");
        QCOMPARE(player->property("playbackSpeed").toDouble(), 1.5);
        QTRY_COMPARE(video->mpvProperty("speed").toDouble(), 1.5);
        QTRY_COMPARE(video->speed(), 1.5);
        QCOMPARE(checkOf("speedOption_1.5"), 1.0);
        QCOMPARE(checkOf("speedOption_1.0"), 0.0);
    }

    // The display is kept awake while the video plays, and let go when it pauses or the
    // view goes.
    void keepsTheDisplayAwake()
    {
        QThread thread;
        FakeScreenSaver saver;
        saver.moveToThread(&thread);
        thread.start();
        auto stopThread = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "screen-saver");
        auto closeBus = qScopeGuard([] { QDBusConnection::disconnectFromBus("screen-saver"); });
        QVERIFY(bus.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.ScreenSaver"));
        {
            auto scene = showPlayer(lessonUrl(1));
            MpvVideoItem *video = videoOf(scene);
            waitForPlayback(video);
            if (QTest::currentTestFailed())
                return;
            // A wait for data between the first frame and here releases and takes the hold
            // again; the release goes out without waiting, so the new hold can reach the
            // service before it: two for a moment, then one.
            QTRY_COMPARE(saver.holds(), 1);
            video->setPaused(true);
            QTRY_COMPARE(saver.holds(), 0);
            video->setPaused(false);
            QTRY_COMPARE(saver.holds(), 1);
        }
        QTRY_COMPARE(saver.holds(), 0);
        bus.unregisterService("org.freedesktop.ScreenSaver");
        bus.unregisterObject("/org/freedesktop/ScreenSaver");
    }

    // A video with a subtitle track: C hides and shows the subtitles, as the button does.
    void subtitlesFromTheKeyboard()
    {
        const QString dir = m_dir.filePath(QStringLiteral("media/hls/lesson-subtitled"));
        QVERIFY(QDir().mkpath(dir));
        QFile subtitles(dir + "/lesson.srt");
        QVERIFY(subtitles.open(QIODevice::WriteOnly));
        subtitles.write("1\n00:00:00,000 --> 00:00:12,000\nمرحبا\n");
        subtitles.close();
        QVERIFY(TestSupport::runFfmpeg(QStringList{
            "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-i", subtitles.fileName(), "-t", "12", "-c:v",
            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "srt", dir + "/lesson.mkv"}));
        auto scene = showPlayer(m_server.origin() + QStringLiteral("/media/hls/lesson-subtitled/lesson.mkv"));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(video->subtitleTracks() > 0);
        QVERIFY(TestSupport::findItem(scene.root, "subtitlesButton")->isVisible());
        const bool shown = video->subtitlesVisible();
        TestSupport::findItem(scene.root, "playerSurface")->forceActiveFocus();
        QTest::keyClick(scene.window.get(), Qt::Key_C);
        QTRY_COMPARE(video->subtitlesVisible(), !shown);
        QTRY_COMPARE(video->mpvProperty("sub-visibility").toBool(), !shown);
        QTest::keyClick(scene.window.get(), Qt::Key_C);
        QTRY_COMPARE(video->subtitlesVisible(), shown);
    }

    // A click on the picture hides both overlays, a second shows them again; the keyboard
    // pauses and goes to full screen; hiding the window pauses, showing it does not resume.
    void overlaysKeysAndBackground()
    {
        auto scene = showPlayer(lessonUrl(1));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *button = TestSupport::findItem(scene.root, "speedButton");
        QQuickItem *readoutBox = TestSupport::findItem(scene.root, "bandwidthReadout");
        QVERIFY(button->isVisible() && readoutBox->isVisible());
        click(scene, TestSupport::findItem(scene.root, "pictureArea"));
        QVERIFY(!button->isVisible() && !readoutBox->isVisible());
        QTest::qWait(400); // not a double click
        click(scene, TestSupport::findItem(scene.root, "pictureArea"));
        QVERIFY(button->isVisible() && readoutBox->isVisible());

        // The play button shows what a press would do.
        QQuickItem *playPause = TestSupport::findItem(scene.root, "playPauseButton");
        QCOMPARE(playPause->property("iconName").toString(), "pause");
        QTest::keyClick(scene.window.get(), Qt::Key_Space);
        QTRY_VERIFY(video->paused());
        QTRY_COMPARE(video->mpvProperty("pause").toBool(), true);
        QCOMPARE(playPause->property("iconName").toString(), "play_arrow");
        QCOMPARE(playPause->property("accessibleName").toString(), TranslationService::instance()->text("videoPlay"));
        QTest::keyClick(scene.window.get(), Qt::Key_Space);
        QTRY_VERIFY(video->playing());
        QCOMPARE(playPause->property("iconName").toString(), "pause");

        QQuickItem *player = TestSupport::findItem(scene.root, "player");
        QTest::keyClick(scene.window.get(), Qt::Key_F);
        QVERIFY(player->property("fullScreen").toBool());
        QTRY_COMPARE(scene.window->visibility(), QWindow::FullScreen);
        QTest::keyClick(scene.window.get(), Qt::Key_Escape);
        QVERIFY(!player->property("fullScreen").toBool());
        QTRY_VERIFY(scene.window->visibility() != QWindow::FullScreen);

        // A double-click on the picture goes full screen and back, and leaves the controls
        // as they were, shown or hidden.
        QQuickItem *picture = TestSupport::findItem(scene.root, "pictureArea");
        for (const bool shownBefore : {true, false}) {
            if (button->isVisible() != shownBefore) {
                QTest::qWait(400);
                click(scene, picture);
            }
            QCOMPARE(button->isVisible(), shownBefore);
            QTest::qWait(400);
            const QPoint centre = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2)).toPoint();
            QTest::mouseDClick(scene.window.get(), Qt::LeftButton, {}, centre);
            QVERIFY(player->property("fullScreen").toBool());
            QCOMPARE(button->isVisible(), shownBefore);
            QCOMPARE(readoutBox->isVisible(), shownBefore);
            QTest::qWait(400);
            QTest::mouseDClick(scene.window.get(), Qt::LeftButton, {}, centre);
            QVERIFY(!player->property("fullScreen").toBool());
            QCOMPARE(button->isVisible(), shownBefore);
        }
        QTRY_VERIFY(scene.window->visibility() != QWindow::FullScreen);

        scene.window->hide();
        QTRY_VERIFY(video->paused());
        scene.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
        QTest::qWait(500);
        QVERIFY(video->paused());
    }

    // The figure is read off the lesson's own downloads: with every playlist and segment
    // paced, it follows the pace, the read-out shows "Checking..." until it comes, and the
    // test file is never fetched. (Its accuracy on a shaped line is the weak-link
    // benchmark's.)
    void theFigureComesFromTheLesson()
    {
        const int rate = 150000; // bytes per second, for each answer: the lesson reads one at a time
        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", rate}}).status, 200);
        const long before = lastSeq();
        auto scene = showPlayer(lessonUrl(3));
        BandwidthProbe *probe = probeOf(scene);
        MpvVideoItem *video = videoOf(scene);
        QVERIFY(probe && video);
        QCOMPARE(readout(scene), "Checking...");
        QTRY_VERIFY_WITH_TIMEOUT(video->frameShown(), 20000);
        QCOMPARE(readout(scene), "Checking...");
        QTRY_VERIFY_WITH_TIMEOUT(probe->downloadSpeedMbps().isValid(), 10000);
        // The pace holds for each answer, and mpv reads the next segment beside the one it
        // is on (and now and then a playlist): one to three paces, with room for the
        // seconds a rate is read over. The unpaced loopback would read hundreds of megabits.
        const double pace = rate * 8.0 / 1048576.0;
        const double measured = probe->downloadSpeedMbps().toDouble();
        QVERIFY2(measured >= pace * 0.8 && measured <= pace * 3.5,
                 qPrintable(QStringLiteral("measured %1, paced at %2 for each answer").arg(measured).arg(pace)));
        QCOMPARE(readout(scene), BandwidthProbe::formatSpeed(measured));
        QVERIFY(!probe->measuring());
        QVERIFY(requests("/5MB.bin", before).isEmpty());
    }

    // A lesson read whole before it plays gives no figure: the test file gives the first,
    // once playback has gone on a few seconds, and no more of it than the bounded piece.
    // Nothing is fetched before the first picture or while the lesson is paused.
    void theTestFileOnlyWhileItPlays()
    {
        QCOMPARE(m_server.control("POST", "/control/speed-limit", {{"bytes_per_second", 2000000}}).status, 200);
        const long before = lastSeq();
        auto scene = showPlayer(lessonUrl(3));
        BandwidthProbe *probe = probeOf(scene);
        MpvVideoItem *video = videoOf(scene);
        QVERIFY(probe && video);
        QTRY_VERIFY_WITH_TIMEOUT(video->frameShown(), 15000);
        video->setPaused(true);
        QTest::qWait(BandwidthProbe::kIdleSeconds * 1000 + 2500);
        QVERIFY(!probe->measuring());
        QVERIFY(requests("/5MB.bin", before).isEmpty());
        QCOMPARE(readout(scene), "Checking...");

        video->setPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(probe->measuring(), BandwidthProbe::kIdleSeconds * 1000 + 3000);
        QTRY_VERIFY_WITH_TIMEOUT(probe->downloadSpeedMbps().isValid(), 5000);
        // 2 MB/s, counted from the headers over a megabyte or three seconds.
        const double expected = 2000000 * 8.0 / 1048576.0;
        const double measured = probe->downloadSpeedMbps().toDouble();
        QVERIFY2(std::abs(measured - expected) <= expected * 0.2, qPrintable(QString::number(measured)));
        QTRY_COMPARE_WITH_TIMEOUT(requests("/5MB.bin", before).size(), 1, 3000);
        const ordered_json fetched = requests("/5MB.bin", before).first();
        QVERIFY2(fetched["bytes"].get<qint64>() <= BandwidthProbe::kSampleBytes, fetched.dump().c_str());
        // A figure stands while the lesson reads nothing more: no second fetch.
        QTest::qWait(3000);
        QCOMPARE(requests("/5MB.bin", before).size(), 1);
    }

    // A test server that cannot be reached, or answers with an error, leaves "Checking..."
    // and is tried again after the pause.
    void failedProbeKeepsChecking_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("refused") << QString();
        QTest::newRow("not found") << "/no-such-file.bin";
    }
    void failedProbeKeepsChecking()
    {
        QFETCH(QString, path);
        QString url = m_server.origin() + path;
        if (path.isEmpty()) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url = QStringLiteral("http://127.0.0.1:%1/5MB.bin").arg(closed.serverPort());
        }
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Speed test error: "));
        auto scene = showPlayer(lessonUrl(3), 100, url);
        BandwidthProbe *probe = probeOf(scene);
        QVERIFY(probe);
        QTRY_VERIFY_WITH_TIMEOUT(probe->measurements() >= 2, 12000);
        QVERIFY(!probe->downloadSpeedMbps().isValid());
        QCOMPARE(readout(scene), "Checking...");
    }

    // Destroying the view while the stream loads raises nothing and frees the player.
    void destroyedWhileLoading()
    {
        // The playlist answers late: the view goes while mpv waits for it.
        QCOMPARE(m_server
                     .control("POST", "/control/faults",
                              {{"path", "/media/hls/lesson-1/index.m3u8"}, {"delay_ms", 1500}, {"times", 1}})
                     .status,
                 200);
        auto scene = showPlayer(lessonUrl(1));
        QPointer<MpvVideoItem> video = videoOf(scene);
        QVERIFY(video);
        QTRY_VERIFY(video->loading());
        QTest::qWait(300);
        QCOMPARE(MpvVideoItem::liveCores(), 1);
        scene.destroy();
        QVERIFY(!video);
        QTRY_COMPARE(MpvVideoItem::liveCores(), 0);
        QTest::qWait(1500); // the late answer finds nobody
    }

    // Destroying the view during a fetch of the test file gives the fetch up: the server
    // sees its connection closed well short of the piece, at once.
    void destroyedWhileMeasuring()
    {
        // 100 kB/s: the piece would take its whole three seconds.
        QCOMPARE(m_server.control("POST", "/control/speed-limit", {{"bytes_per_second", 100000}}).status, 200);
        const long before = lastSeq();
        auto scene = showPlayer(lessonUrl(1));
        QPointer<BandwidthProbe> probe = probeOf(scene);
        QVERIFY(probe);
        QTRY_VERIFY_WITH_TIMEOUT(probe->measuring(), 10000);
        QTest::qWait(500);
        QElapsedTimer clock;
        clock.start();
        scene.destroy();
        QVERIFY(!probe);
        // The server logs the answer when its writing ends: here when the connection closed.
        QTRY_VERIFY_WITH_TIMEOUT(!requests("/5MB.bin", before).isEmpty(), 2000);
        const qint64 bytes = requests("/5MB.bin", before).first()["bytes"].get<qint64>();
        QVERIFY2(bytes < 200000, qPrintable(QStringLiteral("%1 bytes after %2 ms").arg(bytes).arg(clock.elapsed())));
        QTest::qWait(200);
    }

    // The variant limit for a measured bandwidth: 80 % of it, in bits per second; the
    // lowest variant (0) without a usable figure.
    void openingBitrate_data()
    {
        QTest::addColumn<double>("mbps");
        QTest::addColumn<qint64>("bitrate");
        QTest::newRow("none") << std::nan("") << qint64(0);
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("negative") << -3.0 << qint64(0);
        QTest::newRow("infinite") << qInf() << qint64(0);
        QTest::newRow("1.5 Mbps") << 1.5 << qint64(1258291);
        QTest::newRow("10 Mbps") << 10.0 << qint64(8388608);
        QTest::newRow("a trickle") << 1e-9 << qint64(1);
    }
    void openingBitrate()
    {
        QFETCH(double, mbps);
        QFETCH(qint64, bitrate);
        QCOMPARE(StreamQuality::openingBitrate(std::isnan(mbps) ? std::nullopt : std::optional<double>(mbps)), bitrate);
    }

    // Auto steps down on the second stall within a minute, not on one, nor on two further
    // apart, and counts afresh after stepping down; a chosen variant never steps down.
    void stallsWithinAMinute()
    {
        StreamQuality quality;
        QVERIFY(!quality.noteStall(0));
        QVERIFY(!quality.noteStall(60001)); // the first is out of the window
        QVERIFY(quality.noteStall(100000));
        QVERIFY(!quality.noteStall(100500)); // counted afresh
        QVERIFY(quality.noteStall(101000));
    }

    // A lesson opens at the highest variant that 80 % of the last measurement carries, the
    // lowest without one; the menu lists Auto and the variants, and the button shows what
    // plays. A lesson without variants has no menu.
    void opensTheVariantTheBandwidthCarries_data()
    {
        QTest::addColumn<double>("mbps");
        QTest::addColumn<int>("height");
        QTest::newRow("1.5 Mbps") << 1.5 << 360;
        QTest::newRow("3 Mbps") << 3.0 << 540;
        QTest::newRow("unlimited loopback") << 500.0 << 720;
    }
    void opensTheVariantTheBandwidthCarries()
    {
        QFETCH(double, mbps);
        QFETCH(int, height);
        BandwidthProbe::noteFigure(mbps);
        auto scene = showPlayer(lessonUrl(3));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(video->variantHeight(), height);
        QCOMPARE(video->mpvProperty("video-params/h").toInt(), height);
        StreamQuality *quality = qualityOf(scene);
        QVERIFY(quality);
        QCOMPARE(quality->heights(), (QVariantList{720, 540, 360}));
        QVERIFY(quality->automatic());
        QQuickItem *button = TestSupport::findItem(scene.root, "qualityButton");
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Auto · %1p").arg(height));
        // The player's own measurement, arriving later, moves nothing.
        QTRY_VERIFY_WITH_TIMEOUT(probeOf(scene)->measurements() > 0, 10000);
        QTest::qWait(500);
        QCOMPARE(video->variantHeight(), height);
    }

    // The kinds of the lesson's files the server was asked for after a request number:
    // "master", "360p playlist", "720p segments", ...
    QSet<QString> lessonFiles(int lesson, long after)
    {
        QSet<QString> kinds;
        const QString prefix = QStringLiteral("/media/hls/lesson-%1/").arg(lesson);
        for (const ordered_json &request : requests(prefix, after)) {
            const QStringList parts =
                QString::fromStdString(request["path"].get<std::string>()).mid(prefix.size()).split('/');
            kinds.insert(parts.size() == 1 ? QStringLiteral("master")
                                           : parts[0] + (parts[1].endsWith(".m3u8") ? " playlist" : " segments"));
        }
        return kinds;
    }

    // Without a measurement the lesson opens at the lowest variant, and nothing of the other
    // variants is fetched before its first picture; the first figure (here the test file on
    // the unlimited loopback) moves Auto up once, to 720p, which plays on from the position.
    void theFirstFigureMovesAutoUp()
    {
        const long before = lastSeq();
        auto scene = showPlayer(lessonUrl(3));
        MpvVideoItem *video = videoOf(scene);
        QVERIFY(video);
        QCOMPARE(video->maxBitrate(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(video->frameShown(), 15000);
        QCOMPARE(video->variantHeight(), 360);
        QCOMPARE(video->mpvProperty("video-params/h").toInt(), 360);
        QTest::qWait(300); // the answers of the start are logged
        QCOMPARE(lessonFiles(3, before), (QSet<QString>{"master", "360p playlist", "360p segments"}));
        const long beforeSwitch = lastSeq();
        QTRY_VERIFY_WITH_TIMEOUT(probeOf(scene)->downloadSpeedMbps().isValid(), 10000);
        const double at = video->position();
        QTRY_COMPARE_WITH_TIMEOUT(video->variantHeight(), 720, 5000);
        QTRY_COMPARE(video->mpvProperty("video-params/h").toInt(), 720);
        QVERIFY2(video->position() >= at - 1.0,
                 qPrintable(QStringLiteral("%1 then %2").arg(at).arg(video->position())));
        QCOMPARE(TestSupport::findItem(scene.root, "qualityButton")->property("text").toString(), "Auto · 720p");
        QTRY_VERIFY(lessonFiles(3, beforeSwitch).contains("720p segments"));
        QVERIFY(!lessonFiles(3, before).contains("540p segments"));
    }

    // A change of variant in the lesson's first second plays the other variant from there,
    // with its picture: not further on, not black. Hence rounds: such a switch once went
    // wrong in some processes and not in others.
    void aSwitchRightAfterTheStart()
    {
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer clock;
            clock.start();
            auto scene = showPlayer(lessonUrl(3));
            MpvVideoItem *video = videoOf(scene);
            QVERIFY(video);
            QTRY_VERIFY_WITH_TIMEOUT(video->frameShown(), 15000);
            qualityOf(scene)->choose(720);
            QTRY_COMPARE_WITH_TIMEOUT(video->variantHeight(), 720, 5000);
            const int frames = video->framesDrawn();
            QTRY_VERIFY2_WITH_TIMEOUT(video->framesDrawn() >= frames + 10,
                                      qPrintable(QStringLiteral("round %1: %2 frames at %3 s")
                                                     .arg(round)
                                                     .arg(video->framesDrawn())
                                                     .arg(video->position())),
                                      5000);
            QCOMPARE(video->mpvProperty("video-params/h").toInt(), 720);
            QVERIFY(video->playing());
            const double position = video->position();
            QVERIFY2(position <= clock.elapsed() / 1000.0,
                     qPrintable(QStringLiteral("round %1: at %2 s, %3 s after the open")
                                    .arg(round)
                                    .arg(position)
                                    .arg(clock.elapsed() / 1000.0)));
        }
    }

    void aLessonWithoutVariants()
    {
        auto scene = showPlayer(lessonUrl(1));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(video->variants().size(), 1);
        QCOMPARE(video->variantHeight(), 360);
        QVERIFY(!TestSupport::findItem(scene.root, "qualityButton")->isVisible());
    }

    // A choice from the menu plays that variant from where the lesson was and holds; Auto
    // can be chosen again.
    void theMenuSwitchesAndKeepsThePosition()
    {
        // No measurement in this test: the probe's test file cannot be reached.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString refused = QStringLiteral("http://127.0.0.1:%1/5MB.bin").arg(closed.serverPort());
        closed.close();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Speed test error: "));
        const long start = lastSeq();
        auto scene = showPlayer(lessonUrl(3), 60000, refused);
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(video->variantHeight(), 360);
        QTRY_VERIFY_WITH_TIMEOUT(video->position() > 7, 12000);
        const long before = lastSeq();

        click(scene, TestSupport::findItem(scene.root, "qualityButton"));
        QObject *menu = scene.root->findChild<QObject *>("qualityMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QStringList names;
        QQuickItem *option = nullptr;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            names << (item ? item->property("text").toString() : QString());
            if (item && item->objectName() == "qualityOption_720")
                option = item;
        }
        QCOMPARE(names, (QStringList{"Auto", "720p", "540p", "360p"}));
        QVERIFY(option);
        QTRY_VERIFY(option->isVisible() && option->width() > 0);
        QTRY_VERIFY(menu->property("opacity").toDouble() == 1.0); // the menu's opening animation
        // The menu settles above the button once it has measured its entries: the entry
        // stays put for three looks in a row.
        const auto centreOf = [option] {
            return option->mapToScene(QPointF(option->width() / 2, option->height() / 2));
        };
        QPointF centre = centreOf();
        for (int stable = 0, looks = 0; stable < 3 && looks < 50; ++looks) {
            QTest::qWait(100);
            stable = centreOf() == centre ? stable + 1 : 0;
            centre = centreOf();
        }
        TestSupport::grab(scene.window.get(), QStringLiteral("player-quality-menu"));
        const double at = video->position();
        QElapsedTimer clock;
        clock.start();
        click(scene, option);
        QTRY_VERIFY(!menu->property("opened").toBool());

        QTRY_COMPARE_WITH_TIMEOUT(video->mpvProperty("video-params/h").toInt(), 720, 3000);
        QTRY_COMPARE(video->variantHeight(), 720);
        // Where it was, within a second, give or take the time the switch took: not from
        // the start.
        const double after = video->position();
        const double elapsed = clock.elapsed() / 1000.0;
        QVERIFY2(after >= at - 1.0 && after <= at + elapsed + 1.0,
                 qPrintable(QStringLiteral("at %1 before, %2 after %3 s").arg(at).arg(after).arg(elapsed)));
        StreamQuality *quality = qualityOf(scene);
        QVERIFY(!quality->automatic());
        QCOMPARE(TestSupport::findItem(scene.root, "qualityButton")->property("text").toString(), "720p");
        // The 720p segments come, from where the lesson was, not from its start; the 540p
        // variant was never fetched.
        QTRY_VERIFY_WITH_TIMEOUT(!requests("/media/hls/lesson-3/720p/segment", before).isEmpty(), 5000);
        // (mpv reads the first segment of a playlist it opens to learn its format, and the
        // next beside it, then goes to the position.)
        QVERIFY(requests("/media/hls/lesson-3/720p/segment002.ts", before).isEmpty());
        QVERIFY(!lessonFiles(3, start).contains("540p segments"));

        // Auto again: the variant the last measurement carries.
        BandwidthProbe::noteFigure(1.5);
        quality->chooseAutomatic();
        QVERIFY(quality->automatic());
        QTRY_COMPARE_WITH_TIMEOUT(video->variantHeight(), 360, 3000);
    }

    // A variant whose playlist cannot be had leaves the lesson playing the one it played,
    // from where it was.
    void aVariantThatCannotBeOpened()
    {
        auto scene = showPlayer(lessonUrl(3));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(video->variantHeight(), 360);
        QCOMPARE(
            m_server
                .control("POST", "/control/faults", {{"path", "/media/hls/lesson-3/720p/index.m3u8"}, {"status", 404}})
                .status,
            200);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The 720p variant could not be opened"));
        const double at = video->position();
        qualityOf(scene)->choose(720);
        QTRY_VERIFY_WITH_TIMEOUT(!requests("/media/hls/lesson-3/720p/index.m3u8").isEmpty(), 5000);
        QTest::qWait(1500);
        QTRY_VERIFY_WITH_TIMEOUT(video->playing() && !video->loading(), 5000);
        QCOMPARE(video->variantHeight(), 360);
        QVERIFY(video->errorString().isEmpty());
        QVERIFY2(video->position() >= at - 1.0,
                 qPrintable(QStringLiteral("%1 then %2").arg(at).arg(video->position())));
        const double now = video->position();
        QTRY_VERIFY_WITH_TIMEOUT(video->position() > now + 0.5, 5000);
    }

    // Q opens the quality menu from the keyboard; the arrows and Enter choose a variant.
    void theQualityMenuFromTheKeyboard()
    {
        auto scene = showPlayer(lessonUrl(3), 60000, QStringLiteral("http://127.0.0.1:1/5MB.bin"));
        MpvVideoItem *video = videoOf(scene);
        waitForPlayback(video);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(video->variantHeight(), 360);
        QQuickItem *surface = TestSupport::findItem(scene.root, "playerSurface");
        surface->forceActiveFocus();
        QTest::keyClick(scene.window.get(), Qt::Key_Q);
        QObject *menu = scene.root->findChild<QObject *>("qualityMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        // Auto, then 720p.
        QTest::keyClick(scene.window.get(), Qt::Key_Down);
        QTest::keyClick(scene.window.get(), Qt::Key_Down);
        QTest::keyClick(scene.window.get(), Qt::Key_Return);
        QTRY_VERIFY(!menu->property("opened").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(video->variantHeight(), 720, 3000);
        // S opens the speed menu, Esc closes it.
        QTest::keyClick(scene.window.get(), Qt::Key_S);
        QObject *speedMenu = scene.root->findChild<QObject *>("speedMenu");
        QTRY_VERIFY(speedMenu->property("opened").toBool());
        QTest::keyClick(scene.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!speedMenu->property("opened").toBool());
    }

    // The variants a master playlist states, in its order, with their playlists' addresses
    // resolved against the master's; nothing from anything else.
    void parsesTheMasterPlaylist_data()
    {
        using V = Hls::Variant;
        const QUrl base("http://host/media/hls/lesson/index.m3u8");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<V>>("variants");
        QTest::addColumn<bool>("separateRenditions");
        QTest::newRow("three, quoted codecs with commas")
            << QByteArray("#EXTM3U\n#EXT-X-VERSION:6\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=976097,AVERAGE-BANDWIDTH=908103,RESOLUTION=640x360,"
                          "CODECS=\"avc1.42c01e,mp4a.40.2\"\n360p/index.m3u8\n\n"
                          "#EXT-X-STREAM-INF:CODECS=\"avc1.42c01f,mp4a.40.2\",RESOLUTION=1280x720,BANDWIDTH=3721649\r\n"
                          "/other/720p.m3u8?token=a%2Fb\r\n")
            << QList<V>{{360, 976097, 640, QUrl("http://host/media/hls/lesson/360p/index.m3u8")},
                        {720, 3721649, 1280, QUrl("http://host/other/720p.m3u8?token=a%2Fb")}}
            << false;
        QTest::newRow("a byte order mark, an absolute address")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n"
                          "https://cdn.example/a.m3u8\n")
            << QList<V>{{360, 800000, 640, QUrl("https://cdn.example/a.m3u8")}} << false;
        QTest::newRow("audio in a playlist of its own")
            << QByteArray("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"ar\",URI=\"audio/ar.m3u8\"\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,AUDIO=\"a\"\nv.m3u8\n")
            << QList<V>{{360, 800000, 640, QUrl("http://host/media/hls/lesson/v.m3u8")}} << true;
        QTest::newRow("a media playlist")
            << QByteArray("#EXTM3U\n#EXTINF:2.0,\nsegment000.ts\n") << QList<V>{} << false;
        QTest::newRow("not a playlist") << QByteArray("<html>#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x1</html>")
                                        << QList<V>{} << false;
        QTest::newRow("empty") << QByteArray() << QList<V>{} << false;
        QTest::newRow("without resolution, odd numbers, no address")
            << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\na.m3u8\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=-5,RESOLUTION=640x360\nb.m3u8\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=x,RESOLUTION=640x360\nc.m3u8\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640by360\nd.m3u8\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=1800000,RESOLUTION=960x540\ne.m3u8\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720\n")
            << QList<V>{{540, 1800000, 960, QUrl("http://host/media/hls/lesson/e.m3u8")}} << false;
    }
    void parsesTheMasterPlaylist()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<Hls::Variant>, variants);
        QFETCH(bool, separateRenditions);
        const Hls::Master master = Hls::parseMaster(text, QUrl("http://host/media/hls/lesson/index.m3u8"));
        QCOMPARE(master.variants, variants);
        QCOMPARE(master.separateRenditions, separateRenditions);
    }

    // Auto's variant for a limit: the highest that fits, else the lowest; the player's
    // opening variant for its limit (-1 the highest, 0 the lowest) likewise.
    void heightForALimit()
    {
        const QList<Hls::Variant> variants{{540, 1961969, 960, {}}, {360, 976097, 640, {}}, {720, 3721649, 1280, {}}};
        QCOMPARE(StreamQuality::heightFor(variants, 0), 360);
        QCOMPARE(StreamQuality::heightFor(variants, 976097), 360);
        QCOMPARE(StreamQuality::heightFor(variants, 2000000), 540);
        QCOMPARE(StreamQuality::heightFor(variants, 1LL << 40), 720);
        QCOMPARE(StreamQuality::heightFor({}, 5000000), 0);
        QCOMPARE(Hls::indexFor(variants, -1), 2);
        QCOMPARE(Hls::indexFor(variants, 0), 1);
        QCOMPARE(Hls::indexFor(variants, 100), 1);
        QCOMPARE(Hls::indexFor(variants, 2000000), 0);
        QCOMPARE(Hls::indexFor({}, -1), -1);
    }

    // A stream paced below the rate of the variant Auto opened runs dry; on the second
    // stall within a minute Auto goes down one variant.
    void autoStepsDownWhenTheStreamStalls()
    {
        BandwidthProbe::noteFigure(500.0);
        // 100 KB/s for each playlist and segment; the stream takes two segments at a time,
        // so about 1.6 Mbps in all: short of what the 720p variant needs.
        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 100000}}).status, 200);
        auto scene = showPlayer(lessonUrl(3));
        MpvVideoItem *video = videoOf(scene);
        QVERIFY(video);
        StreamQuality *quality = qualityOf(scene);
        QSignalSpy steppedDown(quality, &StreamQuality::steppedDown);
        QSignalSpy stalls(video, &MpvVideoItem::stalled);
        QTRY_VERIFY_WITH_TIMEOUT(video->framesDrawn() > 0 && video->hasMedia(), 30000);
        QCOMPARE(video->variantHeight(), 720);
        QTRY_VERIFY_WITH_TIMEOUT(!steppedDown.isEmpty(), 60000);
        QCOMPARE(steppedDown.first().first().toInt(), 540);
        QVERIFY(stalls.size() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(video->variantHeight() == 540 || steppedDown.size() > 1, 5000);
        QVERIFY(quality->automatic());
        const QString text = TestSupport::findItem(scene.root, "qualityButton")->property("text").toString();
        QCOMPARE(text, QStringLiteral("Auto · %1p").arg(video->variantHeight()));
    }

    // Paused on a link faster than the stream, the buffer ahead grows; the figure changes
    // about once a second and the read-out shows whole seconds.
    void theBufferGrowsWhilePaused()
    {
        BandwidthProbe::noteFigure(500.0);
        // 300 KB/s for each segment, two at a time: about 4.8 Mbps for a 3.5 Mbps variant.
        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 300000}}).status, 200);
        auto scene = showPlayer(lessonUrl(3));
        MpvVideoItem *video = videoOf(scene);
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->framesDrawn() > 0 && video->hasMedia(), 30000);
        QCOMPARE(video->variantHeight(), 720);
        video->setPaused(true);
        const double first = video->bufferedSeconds();
        QSignalSpy changes(video, &MpvVideoItem::bufferedSecondsChanged);
        QTest::qWait(3000);
        QVERIFY2(changes.size() >= 1 && changes.size() <= 4, qPrintable(QString::number(changes.size())));
        QTRY_VERIFY_WITH_TIMEOUT(video->bufferedSeconds() > first + 2, 10000);
        const QString text = TestSupport::findItem(scene.root, "bufferText")->property("text").toString();
        QCOMPARE(text, QStringLiteral("Buffered: %1 s").arg(int(std::floor(video->bufferedSeconds()))));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player.moc"
