// The pacing of the HLS playlists and segments: each answer takes its size over the rate,
// the rate is set at start or through the control endpoint and lifted with the other
// switches, and paced answers leave the API its worker threads. The server runs as a real
// process; the requests are plain HTTP.
#include "serverprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using json = nlohmann::ordered_json;

namespace {
const QString kApiKey = QStringLiteral("hls-pacing-key-0001");
constexpr int kSegmentSize = 300'000;
const QByteArray kMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=967825,RESOLUTION=640x360\n360p/index.m3u8\n";

// A variant's playlist of forty 2 s segments.
QByteArray variantPlaylist()
{
    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; i < 40; ++i)
        playlist += QStringLiteral("#EXTINF:2.000000,\nsegment%1.ts\n").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
    return playlist + "#EXT-X-ENDLIST\n";
}

// Bytes that a shifted, repeated or dropped piece cannot leave unchanged.
QByteArray patterned(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 2654435761u) >> 24);
    return bytes;
}

// A GET of a stream, started at once and timed to its last byte, so that several can run
// side by side.
class Fetch {
public:
    Fetch(QNetworkAccessManager &manager, const QString &url, const QByteArray &referer)
    {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Referer", referer);
        m_timer.start();
        m_reply.reset(manager.get(request));
        QObject::connect(m_reply.get(), &QNetworkReply::finished, [this] { m_elapsedMs = m_timer.elapsed(); });
    }
    bool done() const { return m_elapsedMs >= 0; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    qint64 size() { return m_size += m_reply->readAll().size(); }
    void abort() { m_reply->abort(); }

private:
    std::unique_ptr<QNetworkReply> m_reply;
    QElapsedTimer m_timer;
    qint64 m_elapsedMs = -1;
    qint64 m_size = 0;
};
} // namespace

class TestHlsPacing : public QObject {
    Q_OBJECT
    QTemporaryDir m_media;
    ServerProcess m_server;

    QString streamUrl(const QString &file) const { return m_server.origin() + "/media/hls/lesson-1/" + file; }
    PlainAnswer getStream(ServerProcess &server, const QString &file, QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        headers.append({"Referer", server.origin().toUtf8()});
        return plainRequest("GET", server.origin() + "/media/hls/lesson-1/" + file, headers);
    }
    void writeMedia(const QString &relative, const QByteArray &content)
    {
        const QString path = m_media.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    long stateOf(ServerProcess &server, const char *key)
    {
        const json state = server.control("GET", "/control/state").body;
        return state.is_object() ? state.value(key, -1L) : -1L;
    }

private slots:
    void initTestCase()
    {
        // A lesson with variants in the layout that scripts/prepare-media.sh makes; the
        // segment's bytes stand for video, which the server never looks into.
        writeMedia("hls/lesson-1/index.m3u8", kMaster);
        writeMedia("hls/lesson-1/360p/index.m3u8", variantPlaylist());
        writeMedia("hls/lesson-1/360p/segment000.ts", patterned(kSegmentSize));
        QVERIFY(m_server.start(kApiKey, {"--media", m_media.path()}));
    }

    // Each answer, a playlist or a segment, whole or a range of it, takes its size over the
    // rate; the rate lifted, it goes at once.
    void answersTakeTheirSizeOverTheRate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("rate"); // bytes per second
        QTest::addColumn<int>("size"); // of the body
        QTest::newRow("a segment") << "360p/segment000.ts" << QByteArray() << 150'000 << kSegmentSize;
        QTest::newRow("the second half of a segment, as a seeking player asks for it")
            << "360p/segment000.ts" << QByteArray("bytes=150000-") << 75'000 << kSegmentSize / 2;
        QTest::newRow("a variant's playlist")
            << "360p/index.m3u8" << QByteArray() << 600 << int(variantPlaylist().size());
        QTest::newRow("the master playlist, a few bytes a second")
            << "index.m3u8" << QByteArray() << 40 << int(kMaster.size());
    }
    void answersTakeTheirSizeOverTheRate()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, range);
        QFETCH(int, rate);
        QFETCH(int, size);
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!range.isEmpty())
            headers.append({"Range", range});
        QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200);
        const PlainAnswer unpaced = getStream(m_server, file, headers);
        QCOMPARE(unpaced.body.size(), size);

        const auto set = m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", rate}});
        QCOMPARE(set.status, 200);
        QCOMPARE(set.body["hls_speed_limit"].get<long>(), long(rate));
        QCOMPARE(stateOf(m_server, "hls_speed_limit"), long(rate));
        const PlainAnswer paced = getStream(m_server, file, headers);
        QCOMPARE(paced.status, range.isEmpty() ? 200 : 206);
        QVERIFY(paced.body == unpaced.body);
        const double expectedMs = size * 1000.0 / rate;
        QVERIFY2(paced.elapsedMs > expectedMs * 0.7 && paced.elapsedMs < expectedMs * 1.3,
                 qPrintable(QStringLiteral("%1 ms, not about %2").arg(paced.elapsedMs).arg(expectedMs)));
        // The speed-test file's own limit is another switch.
        QCOMPARE(stateOf(m_server, "speed_limit"), 0L);

        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 0}}).status, 200);
        QCOMPARE(stateOf(m_server, "hls_speed_limit"), 0L);
        const PlainAnswer lifted = getStream(m_server, file, headers);
        QVERIFY(lifted.body == unpaced.body);
        QVERIFY2(lifted.elapsedMs < 300, qPrintable(QString::number(lifted.elapsedMs)));
    }

    // A new rate holds for the answers that start after it; one under way keeps its own.
    void aNewRateHoldsForLaterAnswers()
    {
        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 150'000}}).status, 200);
        QNetworkAccessManager manager;
        Fetch slow(manager, streamUrl("360p/segment000.ts"), m_server.origin().toUtf8());
        QTest::qWait(300);
        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 0}}).status, 200);
        const PlainAnswer fast = getStream(m_server, "360p/segment000.ts");
        QCOMPARE(fast.body.size(), kSegmentSize);
        QVERIFY2(fast.elapsedMs < 300, qPrintable(QString::number(fast.elapsedMs)));
        QVERIFY(!slow.done());
        QTRY_VERIFY_WITH_TIMEOUT(slow.done(), 5000);
        QCOMPARE(slow.size(), qint64(kSegmentSize));
        QVERIFY2(slow.elapsedMs() > 1400, qPrintable(QString::number(slow.elapsedMs())));
    }

    void badRatesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("fast please") << "JSON object";
        QTest::newRow("a negative rate") << QByteArray(R"({"bytes_per_second": -1})") << "bytes_per_second";
        QTest::newRow("a rate as text") << QByteArray(R"({"bytes_per_second": "100000"})") << "bytes_per_second";
        QTest::newRow("a fraction") << QByteArray(R"({"bytes_per_second": 1.5})") << "bytes_per_second";
        QTest::newRow("past the largest rate")
            << QByteArray(R"({"bytes_per_second": 18446744073709551615})") << "bytes_per_second";
        QTest::newRow("no rate") << QByteArray(R"({"rate": 1000})") << "bytes_per_second";
        QTest::newRow("an array") << QByteArray("[100000]") << "bytes_per_second";
    }
    void badRatesAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 5000}}).status, 200);
        const PlainAnswer answer = plainRequest("POST", m_server.origin() + "/control/hls-speed-limit", {}, body);
        QCOMPARE(answer.status, 400);
        const json reply = json::parse(answer.body.toStdString(), nullptr, false);
        QVERIFY2(reply.is_object() && QString::fromStdString(reply.value("message", "")).contains(message),
                 answer.body.constData());
        QCOMPARE(stateOf(m_server, "hls_speed_limit"), 5000L);
        QCOMPARE(m_server.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 0}}).status, 200);
    }

    // The rate given at start holds until changed, and clearing the switches goes back to it.
    void rateFromTheCommandLine()
    {
        ServerProcess configured;
        QVERIFY(configured.start(kApiKey, {"--media", m_media.path(), "--hls-speed-limit", "150000"}));
        QVERIFY(configured.waitForLine(QRegularExpression("HLS playlists and segments paced at 150000 bytes/s"))
                    .hasMatch());
        QCOMPARE(stateOf(configured, "hls_speed_limit"), 150000L);
        const PlainAnswer paced = getStream(configured, "360p/segment000.ts");
        QCOMPARE(paced.body.size(), kSegmentSize);
        QVERIFY2(paced.elapsedMs > 1400 && paced.elapsedMs < 2600, qPrintable(QString::number(paced.elapsedMs)));

        QCOMPARE(configured.control("POST", "/control/hls-speed-limit", {{"bytes_per_second", 0}}).status, 200);
        QCOMPARE(configured.control("DELETE", "/control/faults").status, 200);
        QCOMPARE(stateOf(configured, "hls_speed_limit"), 150000L);

        QProcess refused;
        refused.setProcessChannelMode(QProcess::MergedChannels);
        refused.start(QStringLiteral(LUMENO_SERVER), {"--api-key", "k", "--hls-speed-limit", "-5"});
        QVERIFY(refused.waitForFinished(5000));
        QCOMPARE(refused.exitCode(), 2);
        QVERIFY(refused.readAll().contains("--hls-speed-limit needs a number of bytes per second"));
    }

    // A paced answer holds a worker thread for its whole length; half of the pool at most
    // goes to them, so the API still answers at once, and a paced answer over the number is
    // refused rather than queued behind the others. A slot comes back when its answer ends,
    // a client's going away included.
    void pacedAnswersLeaveTheApiItsThreads()
    {
        ServerProcess small;
        QVERIFY(small.start(kApiKey, {"--media", m_media.path(), "--threads", "4", "--hls-speed-limit", "150000"}));
        const QString url = small.origin() + "/media/hls/lesson-1/360p/segment000.ts";
        const QByteArray referer = small.origin().toUtf8();
        QNetworkAccessManager manager;
        std::vector<std::unique_ptr<Fetch>> fetches;
        for (int i = 0; i < 3; ++i)
            fetches.push_back(std::make_unique<Fetch>(manager, url, referer));
        QTRY_VERIFY(std::any_of(fetches.begin(), fetches.end(), [](const auto &fetch) { return fetch->done(); }));

        const PlainAnswer api =
            plainRequest("GET", small.apiBase() + "is-in-review", {{"x-api-key", kApiKey.toUtf8()}});
        QCOMPARE(api.status, 200);
        QVERIFY2(api.elapsedMs < 500, qPrintable(QString::number(api.elapsedMs)));
        QCOMPARE(stateOf(small, "hls_paced_streams"), 2L);

        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(fetches.begin(), fetches.end(), [](const auto &f) { return f->done(); }),
                                 5000);
        QList<int> statuses;
        for (const auto &fetch : fetches) {
            statuses << fetch->status();
            if (fetch->status() == 200) {
                QCOMPARE(fetch->size(), qint64(kSegmentSize));
                QVERIFY2(fetch->elapsedMs() > 1400, qPrintable(QString::number(fetch->elapsedMs())));
            } else {
                QVERIFY2(fetch->elapsedMs() < 500, qPrintable(QString::number(fetch->elapsedMs())));
            }
        }
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, (QList<int>{200, 200, 503}));
        QTRY_COMPARE(stateOf(small, "hls_paced_streams"), 0L);

        // A client that goes away halfway gives its slot back.
        Fetch left(manager, url, referer);
        QTRY_COMPARE(stateOf(small, "hls_paced_streams"), 1L);
        left.abort();
        QTRY_COMPARE(stateOf(small, "hls_paced_streams"), 0L);
    }
};

QTEST_GUILESS_MAIN(TestHlsPacing)

#include "tst_hlspacing.moc"
