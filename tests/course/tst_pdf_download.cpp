#include "core/connectivity.h"
#include "features/course/pdfdownload.h"
#include "serverprocess.h"
#include "support/httpserver.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <thread>

// One host name whose lookup takes three seconds, as with a name server that is slow to
// answer; every other name is looked up as usual. Defined in the test program, it takes the
// place of the C library's function for libcurl's resolver thread.
constexpr const char *kSlowName = "slow-name.lumeno.test";
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    if (node && std::strcmp(node, kSlowName) == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

// The header is 9 bytes, so a size below 9 still gives 9. After that each letter follows from its
// position: the byte at index 9 is 'a' + 9 = 'j', and index 26 is 'a' again. A saved file can thus
// be checked against a fresh pdfBody() of the same size.
QByteArray pdfBody(int size)
{
    QByteArray body("%PDF-1.4\n");
    while (body.size() < size)
        body.append(char('a' + body.size() % 26));
    return body;
}

// The signal that did not come leaves its string empty, so tests read an empty error as success.
struct Outcome {
    QString savedPath;
    QString error;
    QList<QPair<qint64, qint64>> progress; // received, total
};

// Tries in quick succession, so a test does not wait out the product's back-off.
PdfDownload::Policy quickPolicy(int retries = 5)
{
    PdfDownload::Policy policy;
    policy.retries = retries;
    policy.backOff.baseDelay = std::chrono::milliseconds(10);
    policy.backOff.randomizationFactor = 0;
    policy.stallTimeout = std::chrono::seconds(2);
    return policy;
}

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that differ from place to place, so a piece out of place shows in the digest.
QByteArray numberedBody(int size, int seed = 0)
{
    QByteArray body("%PDF-1.4\n");
    body.reserve(size);
    for (int i = body.size(); i < size; ++i)
        body.append(char((i * 131 + i / 4099 + seed) & 0xFF));
    return body;
}

// Runs one download to its end.
Outcome download(const QUrl &url, const QString &directory, const QString &title,
                 const PdfDownload::Policy &policy = quickPolicy())
{
    PdfDownload download;
    download.setPolicy(policy);
    QSignalSpy saved(&download, &PdfDownload::saved);
    QSignalSpy failed(&download, &PdfDownload::failed);
    QSignalSpy progress(&download, &PdfDownload::progress);
    download.start(url, directory, title);
    if (!QTest::qWaitFor([&] { return saved.count() + failed.count() > 0; }, 20000))
        return {{}, QStringLiteral("no end"), {}};
    Outcome outcome{saved.isEmpty() ? QString() : saved.first().first().toString(),
                    failed.isEmpty() ? QString() : failed.first().first().toString(),
                    {}};
    for (const QList<QVariant> &values : std::as_const(progress))
        outcome.progress.append({values.at(0).toLongLong(), values.at(1).toLongLong()});
    return outcome;
}

QStringList entries(const QString &directory)
{
    // Hidden files are listed too, or a leftover partial file with a leading dot would go unseen.
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// PDF downloads against a server in this process: names that cannot leave the directory,
// a body that replaces the target only when whole, redirects kept to safe places.
class TestPdfDownload : public QObject {
    Q_OBJECT
    QTemporaryDir m_media;
    ServerProcess m_server;

    QUrl fileUrl(const QString &name) const { return QUrl(m_server.origin() + "/store/files/" + name); }
    void writePdf(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(m_media.filePath("pdf"));
        QFile file(m_media.filePath("pdf/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void fault(const nlohmann::ordered_json &rule)
    {
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
    }
    static qint64 bytesOf(const QList<nlohmann::ordered_json> &requests)
    {
        qint64 sum = 0;
        for (const auto &request : requests)
            sum += request["bytes"].get<qint64>();
        return sum;
    }
    static bool hasHeader(const nlohmann::ordered_json &request, const char *name)
    {
        const auto &names = request["headers"];
        return std::find(names.begin(), names.end(), name) != names.end();
    }

private slots:
    void initTestCase()
    {
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::ethernet});
        QVERIFY(m_server.start(QStringLiteral("pdf-download-key-0001"), {"--media", m_media.path()}));
    }
    void init() { QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200); }
    void cleanupTestCase() { m_server.stop(); }

    // A connection broken anywhere (right after the head, half way, one byte short of the
    // end, twice) goes on from the bytes already in the file: each answer after a break is
    // the rest of the file, asked for with Range and If-Range, and the file ends byte for
    // byte the server's, with not one byte fetched twice. The progress never goes back.
    void resumesAfterBreaks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("breaks"); // bytes of each broken answer, in turn
        constexpr int size = 1'000'000;
        QTest::newRow("reset right after the head") << "cut" << QList<int>{0};
        QTest::newRow("reset half way") << "cut" << QList<int>{size / 2};
        QTest::newRow("closed one byte short of the end") << "short" << QList<int>{size - 1};
        QTest::newRow("reset at 30 % and at 70 %") << "cut" << QList<int>{size * 3 / 10, size * 4 / 10};
        QTest::newRow("closed three times") << "short" << QList<int>{1, 250'000, 0};
    }
    void resumesAfterBreaks()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, breaks);
        const QString name = QStringLiteral("breaks-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-');
        const QByteArray content = numberedBody(1'000'000);
        writePdf(name, content);
        for (const int after : std::as_const(breaks))
            fault({{"path", name.toStdString()}, {kind.toStdString(), true}, {"after_bytes", after}, {"times", 1}});
        QTemporaryDir documents;
        const Outcome outcome = download(fileUrl(name), documents.path(), "Handout");
        QCOMPARE(outcome.error, QString());
        QCOMPARE(digest(fileBytes(outcome.savedPath)), digest(content));
        QCOMPARE(entries(documents.path()), QStringList{"Handout.pdf"});

        const QList<nlohmann::ordered_json> requests = m_server.requests("/store/files/" + name);
        QCOMPARE(requests.size(), breaks.size() + 1);
        QCOMPARE(bytesOf(requests), qint64(content.size()));
        // Each answer after bytes are held is a range; the server lists a broken answer when
        // it has ended, which may be after the next one began.
        QList<QPair<int, bool>> expected;
        qint64 held = 0;
        for (qsizetype i = 0; i <= breaks.size(); ++i) {
            expected.append({held > 0 ? 206 : 200, held > 0});
            held += i < breaks.size() ? breaks.at(i) : 0;
        }
        QList<QPair<int, bool>> listed;
        for (const auto &request : requests) {
            QCOMPARE(hasHeader(request, "range"), hasHeader(request, "if-range"));
            listed.append({request["status"].get<int>(), hasHeader(request, "range")});
        }
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, expected);
        for (qsizetype i = 1; i < outcome.progress.size(); ++i)
            QVERIFY(outcome.progress.at(i).first >= outcome.progress.at(i - 1).first);
        QCOMPARE(outcome.progress.last(), (QPair<qint64, qint64>(content.size(), content.size())));
    }

    // What a resumed request asks, and what becomes of each answer to it: a 206 from the
    // byte asked goes on; a 200 starts the file again; a 416 or a 206 from elsewhere ends
    // the download with nothing kept. The condition is the first answer's strong ETag, else
    // its Last-Modified; without either, the file is asked for whole again.
    void resumedRequests_data()
    {
        QTest::addColumn<QByteArray>("validators"); // header lines of the first answer
        QTest::addColumn<QByteArray>("ifRange"); // empty: no Range expected
        QTest::addColumn<int>("second"); // 0: 206 from the byte asked, 1: 200 whole, 2: 416, 3: 206 from 0
        QTest::addColumn<QString>("error");
        const QByteArray date = "Tue, 05 Jan 2027 01:00:00 GMT";
        QTest::newRow("ETag, 206") << QByteArray("ETag: \"v1\"") << QByteArray("\"v1\"") << 0 << "";
        QTest::newRow("Last-Modified, 206") << "Last-Modified: " + date << date << 0 << "";
        QTest::newRow("weak ETag: the date") << "ETag: W/\"v1\"\nLast-Modified: " + date << date << 0 << "";
        QTest::newRow("no validator: whole again") << QByteArray() << QByteArray() << 1 << "";
        QTest::newRow("range ignored: 200") << QByteArray("ETag: \"v1\"") << QByteArray("\"v1\"") << 1 << "";
        QTest::newRow("416") << QByteArray("ETag: \"v1\"") << QByteArray("\"v1\"") << 2 << "HTTP 416";
        QTest::newRow("206 from elsewhere")
            << QByteArray("ETag: \"v1\"") << QByteArray("\"v1\"") << 3 << "the server sent another part";
    }
    void resumedRequests()
    {
        QFETCH(QByteArray, validators);
        QFETCH(QByteArray, ifRange);
        QFETCH(int, second);
        QFETCH(QString, error);
        const QByteArray content = numberedBody(40000);
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const QByteArray &line : validators.split('\n')) {
            if (const qsizetype colon = line.indexOf(':'); colon > 0)
                headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        TestHttpServer server;
        server.setHandler([&](const TestHttpServer::Request &request) {
            if (server.requests.size() == 1) {
                TestHttpServer::Reply reply{200, "application/pdf", content.left(10000)};
                reply.mode = TestHttpServer::Reply::Mode::CutBody;
                reply.extraHeaders = headers;
                reply.extraHeaders.append({"Content-Length", QByteArray::number(content.size())});
                return reply;
            }
            const QByteArray range = request.header("Range");
            const qint64 from = range.startsWith("bytes=") ? range.mid(6).chopped(1).toLongLong() : 0;
            const QByteArray total = QByteArray::number(content.size());
            switch (second) {
            case 0:
                return TestHttpServer::Reply{
                    206,
                    "application/pdf",
                    content.mid(from),
                    TestHttpServer::Reply::Mode::Answer,
                    {{"Content-Range", "bytes " + QByteArray::number(from) + "-39999/" + total}}};
            case 1: return TestHttpServer::Reply{200, "application/pdf", content};
            case 2:
                return TestHttpServer::Reply{416,
                                             "text/plain",
                                             "no",
                                             TestHttpServer::Reply::Mode::Answer,
                                             {{"Content-Range", "bytes */" + total}}};
            default:
                return TestHttpServer::Reply{206,
                                             "application/pdf",
                                             content,
                                             TestHttpServer::Reply::Mode::Answer,
                                             {{"Content-Range", "bytes 0-39999/" + total}}};
            }
        });
        QTemporaryDir documents;
        PdfDownload download;
        download.setPolicy(quickPolicy());
        QSignalSpy saved(&download, &PdfDownload::saved);
        QSignalSpy failed(&download, &PdfDownload::failed);
        download.start(QUrl(server.origin() + "/f.pdf"), documents.path(), "F");
        QTRY_VERIFY_WITH_TIMEOUT(saved.count() + failed.count() > 0, 10000);
        QCOMPARE(server.requests.size(), 2);
        const TestHttpServer::Request &resumed = server.requests.at(1);
        if (ifRange.isEmpty()) {
            QCOMPARE(resumed.header("Range"), QByteArray());
            QCOMPARE(resumed.header("If-Range"), QByteArray());
        } else {
            QVERIFY2(QRegularExpression("^bytes=[1-9][0-9]*-$")
                         .match(QString::fromLatin1(resumed.header("Range")))
                         .hasMatch(),
                     resumed.header("Range").constData());
            QCOMPARE(resumed.header("If-Range"), ifRange);
        }
        if (error.isEmpty()) {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(fileBytes(saved.first().first().toString()), content);
            QCOMPARE(entries(documents.path()), QStringList{"F.pdf"});
        } else {
            QCOMPARE(saved.count(), 0);
            QVERIFY2(failed.first().first().toString().startsWith(error),
                     qPrintable(failed.first().first().toString()));
            QVERIFY(!download.canResume());
            QCOMPARE(entries(documents.path()), QStringList{});
        }
    }

    // A file changed on the server between two tries has another ETag: the server answers
    // the conditional range with the whole new file, which replaces what had come.
    void fileChangedBetweenTries()
    {
        const QByteArray before = numberedBody(600'000, 1);
        const QByteArray after = numberedBody(700'000, 2);
        writePdf("changing.pdf", before);
        fault({{"path", "changing.pdf"}, {"cut", true}, {"after_bytes", 300'000}, {"times", 1}});
        QTemporaryDir documents;
        PdfDownload download;
        PdfDownload::Policy policy = quickPolicy();
        policy.backOff.baseDelay = std::chrono::milliseconds(250); // 500 ms before the second try
        download.setPolicy(policy);
        QSignalSpy saved(&download, &PdfDownload::saved);
        connect(&download, &PdfDownload::retrying, this, [&] {
            QTest::qWait(20); // another modification time than the first
            writePdf("changing.pdf", after);
        });
        download.start(fileUrl("changing.pdf"), documents.path(), "Changing");
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(digest(fileBytes(saved.first().first().toString())), digest(after));
        const QList<nlohmann::ordered_json> requests = m_server.requests("changing.pdf");
        QCOMPARE(requests.size(), 2);
        QVERIFY(hasHeader(requests.at(1), "if-range"));
        QCOMPARE(requests.at(1)["status"].get<int>(), 200);
    }

    // The server goes away in the middle of a slow download and refuses connections for a
    // while: the tries and their back-off outlast it, and the download goes on from where
    // it broke.
    void serverAwayForAWhile()
    {
        const QByteArray content = numberedBody(800'000, 3);
        writePdf("away.pdf", content);
        fault({{"path", "away.pdf"}, {"rate", 400'000}, {"times", 1}});
        QTemporaryDir documents;
        PdfDownload download;
        PdfDownload::Policy policy = quickPolicy();
        policy.backOff.baseDelay = std::chrono::milliseconds(200); // 0.4, 0.8, 1.6, 3.2 s
        download.setPolicy(policy);
        QSignalSpy saved(&download, &PdfDownload::saved);
        QSignalSpy failed(&download, &PdfDownload::failed);
        QSignalSpy progress(&download, &PdfDownload::progress);
        download.start(fileUrl("away.pdf"), documents.path(), "Away");
        QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toLongLong() > 100'000);
        QCOMPARE(m_server.control("POST", "/control/refuse", {{"ms", 2500}}).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count() + failed.count(), 1, 15000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(digest(fileBytes(saved.first().first().toString())), digest(content));
        const QList<nlohmann::ordered_json> requests = m_server.requests("away.pdf");
        QCOMPARE(requests.size(), 2); // refused connections are not listed
        QCOMPARE(requests.at(1)["status"].get<int>(), 206);
        QCOMPARE(bytesOf(requests), qint64(content.size()));
    }

    // While the host reports no connection, a broken download waits without using up its
    // tries, and goes on as soon as the connection returns.
    void waitsWhileTheHostIsOffline()
    {
        const QByteArray content = numberedBody(500'000, 4);
        writePdf("offline.pdf", content);
        fault({{"path", "offline.pdf"}, {"cut", true}, {"after_bytes", 200'000}, {"times", 1}});
        QTemporaryDir documents;
        PdfDownload download;
        download.setPolicy(quickPolicy(1));
        QSignalSpy saved(&download, &PdfDownload::saved);
        QSignalSpy waiting(&download, &PdfDownload::waitingForConnection);
        auto online =
            qScopeGuard([] { ConnectivityService::instance().setOverride(QList{ConnectivityResult::ethernet}); });
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::none});
        download.start(fileUrl("offline.pdf"), documents.path(), "Offline");
        QTRY_COMPARE(waiting.count(), 1);
        QTest::qWait(1500); // a try would have gone by now
        QCOMPARE(m_server.requestCount("offline.pdf"), 1);
        QVERIFY(download.isRunning());
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::wifi});
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(digest(fileBytes(saved.first().first().toString())), digest(content));
        QCOMPARE(m_server.requests("offline.pdf").at(1)["status"].get<int>(), 206);
    }

    // A cancel during the wait before the next try removes what had come; nothing more is
    // asked or reported.
    void cancelDuringTheBackOff()
    {
        writePdf("cancelled.pdf", numberedBody(400'000, 5));
        fault({{"path", "cancelled.pdf"}, {"cut", true}, {"after_bytes", 100'000}, {"times", 1}});
        QTemporaryDir documents;
        PdfDownload download;
        PdfDownload::Policy policy = quickPolicy();
        policy.backOff.baseDelay = std::chrono::milliseconds(500); // a second's wait
        download.setPolicy(policy);
        QSignalSpy retrying(&download, &PdfDownload::retrying);
        QSignalSpy saved(&download, &PdfDownload::saved);
        QSignalSpy failed(&download, &PdfDownload::failed);
        download.start(fileUrl("cancelled.pdf"), documents.path(), "Cancelled");
        QTRY_COMPARE(retrying.count(), 1);
        download.cancel();
        QCOMPARE(entries(documents.path()), QStringList{});
        QTest::qWait(1500); // the next try would have gone by now
        QCOMPARE(m_server.requestCount("cancelled.pdf"), 1);
        QCOMPARE(saved.count() + failed.count(), 0);
    }

    // When the tries run out the bytes stay for a retry, which goes on from them.
    void retryAfterTheTriesRunOut()
    {
        const QByteArray content = numberedBody(300'000, 6);
        writePdf("retried.pdf", content);
        fault(nlohmann::ordered_json::array(
            {{{"path", "retried.pdf"}, {"cut", true}, {"after_bytes", 120'000}, {"times", 1}},
             {{"path", "retried.pdf"}, {"reset", true}, {"times", 2}}}));
        QTemporaryDir documents;
        PdfDownload download;
        download.setPolicy(quickPolicy(2));
        QSignalSpy saved(&download, &PdfDownload::saved);
        QSignalSpy failed(&download, &PdfDownload::failed);
        download.start(fileUrl("retried.pdf"), documents.path(), "Retried");
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(download.canResume());
        QVERIFY(!download.isRunning());
        download.resume();
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(digest(fileBytes(saved.first().first().toString())), digest(content));
        const QList<nlohmann::ordered_json> requests = m_server.requests("retried.pdf");
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests.last()["status"].get<int>(), 206);
        QCOMPARE(bytesOf(requests), qint64(content.size()));
    }

    // Each separator, blank or control character becomes one underscore, so three blanks give
    // three. Dots stay within a longer name, but a title that is just "." or "..", or empty,
    // becomes "_".
    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks") << "Course syllabus copy"
                                << "Course_syllabus_copy.pdf";
        QTest::newRow("climbing") << "../../etc/passwd"
                                  << ".._.._etc_passwd.pdf";
        QTest::newRow("both separators") << "a/b\\c"
                                         << "a_b_c.pdf";
        QTest::newRow("only blanks") << "   "
                                     << "___.pdf";
        QTest::newRow("reserved elsewhere") << "CON"
                                            << "CON.pdf";
        QTest::newRow("newline") << "line one\nline two"
                                 << "line_one_line_two.pdf";
        // The literal is split after \x01 because a hex escape takes every hex digit that follows:
        // "\x01c" would be one character. NUL is added as a QChar, since fromUtf8() on a char
        // pointer stops at the first zero byte.
        QTest::newRow("controls and NUL") << QString::fromUtf8("a\tb\x01"
                                                               "c")
                + QChar(0) + "d"
                                          << "a_b_c_d.pdf";
        QTest::newRow("dot") << "."
                             << "_.pdf";
        QTest::newRow("dot dot") << ".."
                                 << "_.pdf";
        QTest::newRow("empty") << ""
                               << "_.pdf";
        QTest::newRow("arabic") << QString::fromUtf8("ملخص الوحدة") << QString::fromUtf8("ملخص_الوحدة.pdf");
    }
    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(PdfDownload::fileNameFor(title), name);
    }

    // A name too long for the file system is cut between letters, keeping ".pdf"; every
    // odd title lands directly in the directory.
    void namesStayInTheDirectory()
    {
        const QString arabic = QString(300, QChar(0x0628)); // 300 letters, 600 bytes
        const QString cut = PdfDownload::fileNameFor(arabic);
        QVERIFY(cut.endsWith(".pdf"));
        // The limit counts bytes, not letters. ".pdf" takes 4 of the 255, and 125 letters of 2
        // bytes fill 250 of the remaining 251, which makes 254.
        QVERIFY(cut.toUtf8().size() <= 255);
        QVERIFY(cut.toUtf8().size() >= 253);
        QCOMPARE(cut.chopped(4), QString((255 - 4) / 2, QChar(0x0628)));
        // A letter and its mark stay together.
        const QString marked = QString(200, QChar(0x0628)).replace(QChar(0x0628), QStringLiteral("\u0628\u064E"));
        QVERIFY(!PdfDownload::fileNameFor(marked).chopped(4).endsWith(QChar(0x0628)));

        TestHttpServer server;
        server.answer(200, pdfBody(300), "application/pdf");
        QTemporaryDir documents;
        for (const QString &title :
             {QStringLiteral("../../etc/passwd"), QStringLiteral("a/b\\c"), QStringLiteral("   "),
              QStringLiteral("CON"), arabic, QStringLiteral("line one\nline two"), QStringLiteral("..")}) {
            const Outcome outcome = download(QUrl(server.origin() + "/f.pdf"), documents.path(), title);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            const QFileInfo file(outcome.savedPath);
            QCOMPARE(file.absolutePath(), QDir(documents.path()).absolutePath());
            QVERIFY(file.isFile());
        }
        // The seven titles map to seven different names, so 7 entries mean that no download
        // overwrote another or left a second file.
        QCOMPARE(entries(documents.path()).size(), 7);
    }

    // A whole body replaces the file of the same name; a refused, cut or cancelled one
    // leaves the old file as it was and nothing beside it.
    void onlyAWholeBodyReplacesTheFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("500") << 500 << int(TestHttpServer::Reply::Mode::Answer) << "HTTP 500";
        QTest::newRow("404") << 404 << int(TestHttpServer::Reply::Mode::Answer) << "HTTP 404";
        QTest::newRow("cut") << 200 << int(TestHttpServer::Reply::Mode::CutBody) << "";
        QTest::newRow("closed") << 200 << int(TestHttpServer::Reply::Mode::CloseWithoutAnswer) << "";
    }
    void onlyAWholeBodyReplacesTheFile()
    {
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(QString, error);
        QTemporaryDir documents;
        const QString target = documents.filePath("Unit_exercises.pdf");
        {
            // The block closes the file, so its content is written out before the download starts.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old file");
        }
        TestHttpServer server;
        // The mode travels through the data table as an int and is cast back here. Even 500 and
        // 404 carry a full body, so a download that ignored the status would have something to
        // save.
        server.setHandler([status, mode](const TestHttpServer::Request &) {
            TestHttpServer::Reply reply{status, "application/pdf", pdfBody(200000)};
            reply.mode = TestHttpServer::Reply::Mode(mode);
            return reply;
        });
        const Outcome failed =
            download(QUrl(server.origin() + "/store/files/x.pdf"), documents.path(), "Unit exercises");
        QCOMPARE(failed.savedPath, QString());
        QVERIFY(!failed.error.isEmpty());
        QVERIFY2(failed.error.startsWith(error), qPrintable(failed.error));
        QCOMPARE(entries(documents.path()), QStringList{"Unit_exercises.pdf"});
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old file"));
        // Closed before the next download, because some platforms refuse to replace an open file.
        old.close();

        server.answer(200, pdfBody(200000), "application/pdf");
        const Outcome saved =
            download(QUrl(server.origin() + "/store/files/x.pdf"), documents.path(), "Unit exercises");
        QCOMPARE(saved.error, QString());
        QCOMPARE(saved.savedPath, target);
        // The size shows from the answer's head on, before any of the body; the end is whole.
        QVERIFY(saved.progress.size() >= 2);
        QCOMPARE(saved.progress.first(), (QPair<qint64, qint64>(0, 200000)));
        QCOMPARE(saved.progress.last(), (QPair<qint64, qint64>(200000, 200000)));
        QFile fresh(target);
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        QCOMPARE(fresh.readAll(), pdfBody(200000));
        QCOMPARE(entries(documents.path()), QStringList{"Unit_exercises.pdf"});
    }

    // Cancelling stops the transfer, leaves no file and reports nothing.
    void cancelling()
    {
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request &) {
            TestHttpServer::Reply reply{200, "application/pdf", {}};
            reply.mode = TestHttpServer::Reply::Mode::NoAnswer;
            return reply;
        });
        QTemporaryDir documents;
        PdfDownload download;
        QSignalSpy saved(&download, &PdfDownload::saved);
        QSignalSpy failed(&download, &PdfDownload::failed);
        download.start(QUrl(server.origin() + "/slow.pdf"), documents.path(), "Slow");
        // Waits until the request has reached the server, so that cancel() meets a transfer under
        // way. As no answer comes, the download cannot finish first.
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(download.isRunning());
        download.cancel();
        // No event loop runs in between, so cancel() must take effect before it returns.
        QVERIFY(!download.isRunning());
        QTest::qWait(100); // a late signal would come within this
        QCOMPARE(saved.count() + failed.count(), 0);
        QCOMPARE(entries(documents.path()), QStringList{});
    }

    // A cancel while the server's name is still being looked up returns at once: the window
    // does not wait for the name server.
    void cancellingDuringANameLookup()
    {
        QTemporaryDir documents;
        PdfDownload download;
        QSignalSpy failed(&download, &PdfDownload::failed);
        download.start(QUrl(QStringLiteral("http://%1:8/slow.pdf").arg(kSlowName)), documents.path(), "Slow");
        QTest::qWait(300); // the lookup is under way
        QElapsedTimer clock;
        clock.start();
        download.cancel();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!download.isRunning());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(entries(documents.path()), QStringList{});
    }

    // Redirects go on within the origin or to https only; the request carries none of the
    // platform's headers.
    void redirectsAndHeaders_data()
    {
        QTest::addColumn<QString>("location"); // "{origin}" stands for the server's origin
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin") << "{origin}/real.pdf" << true;
        QTest::newRow("relative") << "/real.pdf" << true;
        // An origin is scheme, host and port together; the port here is the second server's, so
        // this target leaves the origin while staying on http.
        QTest::newRow("other origin over http") << "http://localhost:{port}/real.pdf" << false;
    }
    void redirectsAndHeaders()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        TestHttpServer server;
        TestHttpServer other;
        other.answer(200, pdfBody(100), "application/pdf");
        const QString target =
            QString(location).replace("{origin}", server.origin()).replace("{port}", QString::number(other.port()));
        // Every path but /real.pdf gets the redirect, so /moved.pdf leads there in one step and
        // the chain ends.
        server.setHandler([target](const TestHttpServer::Request &request) {
            if (request.target == "/real.pdf")
                return TestHttpServer::Reply{200, "application/pdf", pdfBody(100)};
            TestHttpServer::Reply reply{302, "text/plain", "moved"};
            reply.extraHeaders.append({"Location", target.toUtf8()});
            return reply;
        });
        QTemporaryDir documents;
        const Outcome outcome = download(QUrl(server.origin() + "/moved.pdf"), documents.path(), "Moved");
        QCOMPARE(outcome.error.isEmpty(), followed);
        // A refused redirect must be stopped before the second server is contacted, not after.
        QCOMPARE(other.requests.size(), 0);
        if (!followed) {
            QVERIFY2(outcome.error.contains("refused"), qPrintable(outcome.error));
            QCOMPARE(entries(documents.path()), QStringList{});
        }
        for (const TestHttpServer::Request &request : server.requests) {
            QCOMPARE(request.method, QByteArray("GET"));
            // A header that was not sent reads as an empty QByteArray. The loop checks the
            // redirected request as well as the first.
            for (const QByteArray name : {"x-api-key", "authorization", "x-locale"})
                QCOMPARE(request.header(name), QByteArray());
        }
    }
};

int main(int argc, char **argv)
{
    // Called before the application object exists; that object in turn must exist before the tests
    // run their event loops.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestPdfDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdf_download.moc"
