#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/platformservices.h"
#include "core/serviceregistry.h"
#include "features/course/pdfdownload.h"
#include "net/curlhttp.h"
#include "net/restapiservice.h"
#include "net/systemproxy.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/httpserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using json = nlohmann::ordered_json;

namespace {
const QString kApiKey = QStringLiteral("proxy-test-key-00001");

// Whether something listens on a loopback port.
struct QTcpSocketProbe {
    static bool listening(quint16 port)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(200);
    }
};
} // namespace

// The desktop's proxy, everywhere: a real proxy from Debian (tinyproxy) on loopback, with a
// log of every request it passes, between the client and the local platform server.
class TestProxy : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QTemporaryDir m_documents;
    ServerProcess m_server;
    QProcess m_proxy;
    int m_proxyPort = 0;
    HiveServices *m_hive = nullptr;
    RestApiService *m_rest = nullptr;

    QString proxyLog()
    {
        QFile log(m_dir.filePath("proxy.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // The requests the proxy passed, as "METHOD target", in order.
    QStringList proxied()
    {
        QStringList lines;
        static const QRegularExpression request(QStringLiteral(R"(Request \(file descriptor \d+\): (\S+) (\S+) HTTP)"));
        for (auto it = request.globalMatch(proxyLog()); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            lines.append(match.captured(1) + QLatin1Char(' ') + match.captured(2));
        }
        return lines;
    }
    void useProxy(const char *variable, const QByteArray &value)
    {
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"})
            qunsetenv(name);
        qputenv(variable, value);
    }
    // The text of the error a GET ends with (empty when it succeeds).
    static QCoro::Task<QString> failureOf(RestApiService *rest)
    {
        try {
            co_await rest->get(QStringLiteral("is-in-review"));
        } catch (const RestError &error) {
            co_return QString::fromUtf8(error.what());
        }
        co_return QString();
    }
    QByteArray proxyAddress() const { return "http://127.0.0.1:" + QByteArray::number(m_proxyPort); }

private slots:
    void initTestCase()
    {
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::ethernet});
        const QString tinyproxy = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        QVERIFY2(!tinyproxy.isEmpty(), "tinyproxy is not installed (scripts/setup.sh installs it)");
        QDir(m_dir.path()).mkpath("media/pdf");
        QDir(m_dir.path()).mkpath("media/images");
        QDir(m_dir.path()).mkpath("media/hls/lesson-1");
        const auto write = [this](const QString &path, const QByteArray &bytes) {
            QFile file(m_dir.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("media/pdf/course-syllabus.pdf", QByteArray(300000, 'p').prepend("%PDF-1.4\n"));
        write("media/images/course-2001.jpg", "\xFF\xD8\xFF\xE0 picture");
        write("media/hls/lesson-1/index.m3u8",
              "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nsegment000.ts\n#EXT-X-ENDLIST\n");
        QVERIFY(m_server.start(kApiKey, {"--media", m_dir.filePath("media")}));

        m_proxyPort = TestHttpServer::closedPort();
        QFile config(m_dir.filePath("tinyproxy.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("Port " + QByteArray::number(m_proxyPort) + "\nListen 127.0.0.1\nTimeout 60\nLogFile \""
                     + m_dir.filePath("proxy.log").toUtf8() + "\"\nLogLevel Connect\nMaxClients 50\n");
        config.close();
        m_proxy.setProcessChannelMode(QProcess::MergedChannels);
        m_proxy.start(tinyproxy, {"-d", "-c", config.fileName()});
        QVERIFY(m_proxy.waitForStarted());
        QTRY_VERIFY(proxyLog().contains("Reloading config file finished") || proxyLog().contains("listening"));

        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(kApiKey);
        m_hive = registry().put(new HiveServices(m_documents.path()), true);
        m_rest = new RestApiService(m_hive, this);
        RestPolicy policy;
        policy.attemptTimeout = std::chrono::seconds(10);
        policy.maxAttempts = 1;
        m_rest->setPolicy(policy);
    }
    void cleanupTestCase()
    {
        m_proxy.terminate();
        m_proxy.waitForFinished(3000);
        m_server.stop();
    }
    void cleanup()
    {
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"})
            qunsetenv(name);
    }

    // Which proxy an address takes from the environment.
    void environment_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("variables"); // NAME=value
        QTest::addColumn<QString>("proxy"); // "" for none, "-" for "the environment names none"
        QTest::newRow("nothing named") << "http://a.example/" << QStringList{} << "-";
        QTest::newRow("http for http") << "http://a.example/" << QStringList{"http_proxy=p:3128"} << "http://p:3128";
        QTest::newRow("http only: https goes straight")
            << "https://a.example/" << QStringList{"http_proxy=p:3128"} << "";
        QTest::newRow("upper case") << "https://a.example/" << QStringList{"HTTPS_PROXY=http://q:8080"}
                                    << "http://q:8080";
        QTest::newRow("lower case first")
            << "https://a.example/" << QStringList{"HTTPS_PROXY=http://q:1", "https_proxy=http://r:2"} << "http://r:2";
        QTest::newRow("all_proxy") << "https://a.example/" << QStringList{"all_proxy=socks5h://s:1080"}
                                   << "socks5h://s:1080";
        QTest::newRow("credentials") << "http://a.example/" << QStringList{"http_proxy=http://u:p%40ss@p:3128"}
                                     << "http://u:p%40ss@p:3128";
        QTest::newRow("no_proxy domain") << "http://api.a.example/"
                                         << QStringList{"http_proxy=p:1", "no_proxy=localhost, .a.example"} << "";
        QTest::newRow("no_proxy not a suffix")
            << "http://nota.example/" << QStringList{"http_proxy=p:1", "NO_PROXY=a.example"} << "http://p:1";
        QTest::newRow("no_proxy network")
            << "http://10.1.2.3:8080/" << QStringList{"http_proxy=p:1", "no_proxy=10.0.0.0/8"} << "";
        QTest::newRow("no_proxy port") << "http://a.example:8080/"
                                       << QStringList{"http_proxy=p:1", "no_proxy=a.example:9090"} << "http://p:1";
        QTest::newRow("no_proxy everything")
            << "http://a.example/" << QStringList{"http_proxy=p:1", "no_proxy=*"} << "";
        QTest::newRow("not a proxy") << "http://a.example/" << QStringList{"http_proxy=ftp://p:1"} << "";
    }
    void environment()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, variables);
        QFETCH(QString, proxy);
        const auto variable = [&](const char *name) {
            for (const QString &entry : variables) {
                if (entry.section('=', 0, 0) == QLatin1String(name))
                    return entry.section('=', 1).toUtf8();
            }
            return QByteArray();
        };
        const std::optional<ProxyChoice> choice = SystemProxy::fromEnvironment(QUrl(url), variable);
        if (proxy == "-") {
            QVERIFY(!choice);
            return;
        }
        QVERIFY(choice);
        QCOMPARE(QString::fromUtf8(choice->address()), proxy);
        if (!proxy.isEmpty())
            QVERIFY(!choice->displayName().contains("@"));
    }

    // With the proxy in the environment, the sign-in, a picture, a lesson's playlist and a
    // PDF all pass through it: every request in the server's list is in the proxy's log, and
    // the platform's five headers reach the server as before.
    void everythingGoesThroughTheProxy()
    {
        useProxy("http_proxy", proxyAddress());
        const qint64 seq = m_server.lastSeq();
        const qsizetype before = proxied().size();

        const RestResponse login = QCoro::waitFor(m_rest->post(
            "login", json{{"username", "791111111"}, {"password", "lumeno2026"}, {"country_code", "962"}}));
        QCOMPARE(login.statusCode(), 200);

        QNetworkAccessManager *pictures = MyHttpOverrides::createHttpClient(this);
        QNetworkReply *picture =
            pictures->get(QNetworkRequest(QUrl(m_server.origin() + "/store/images/course-2001.jpg")));
        QTRY_VERIFY(picture->isFinished());
        QCOMPARE(picture->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QNetworkRequest playlistRequest(QUrl(m_server.origin() + "/media/hls/lesson-1/index.m3u8"));
        playlistRequest.setRawHeader("Referer", m_server.origin().toUtf8());
        QNetworkReply *playlist = pictures->get(playlistRequest);
        QTRY_VERIFY(playlist->isFinished());
        QVERIFY(playlist->readAll().startsWith("#EXTM3U"));

        // A PDF whose connection breaks once: both of its requests pass too.
        QCOMPARE(m_server
                     .control("POST", "/control/faults",
                              {{"path", "course-syllabus"}, {"cut", true}, {"after_bytes", 100000}, {"times", 1}})
                     .status,
                 200);
        PdfDownload download;
        PdfDownload::Policy policy;
        policy.backOff.baseDelay = std::chrono::milliseconds(10);
        download.setPolicy(policy);
        QSignalSpy saved(&download, &PdfDownload::saved);
        download.start(QUrl(m_server.origin() + "/store/files/course-syllabus.pdf"), m_documents.path(), "Syllabus");
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);

        QStringList served;
        for (const json &request : m_server.requests("/")) {
            if (request["seq"].get<qint64>() <= seq || request["path"].get<std::string>().rfind("/control/", 0) == 0)
                continue;
            served.append(QString::fromStdString(request["method"].get<std::string>()) + ' ' + m_server.origin()
                          + QString::fromStdString(request["target"].get<std::string>()));
            if (request["path"].get<std::string>().find("/login") != std::string::npos) {
                for (const char *name : {"content-type", "accept", "authorization", "x-locale", "x-api-key"}) {
                    const auto &names = request["headers"];
                    QVERIFY2(std::find(names.begin(), names.end(), name) != names.end(), name);
                }
                QCOMPARE(request["bearer"].get<std::string>(), std::string("null"));
            }
        }
        QCOMPARE(served.size(), 5); // login, picture, playlist, the PDF twice
        QTRY_COMPARE(proxied().mid(before), served);
    }

    // no_proxy naming the server: the requests go straight to it.
    void noProxyGoesStraight()
    {
        useProxy("http_proxy", proxyAddress());
        qputenv("no_proxy", "localhost,127.0.0.1");
        const qsizetype before = proxied().size();
        const qint64 seq = m_server.lastSeq();
        QCOMPARE(QCoro::waitFor(m_rest->get("is-in-review")).statusCode(), 200);
        QNetworkReply *picture = MyHttpOverrides::createHttpClient(this)->get(
            QNetworkRequest(QUrl(m_server.origin() + "/store/images/course-2001.jpg")));
        QTRY_VERIFY(picture->isFinished());
        int straight = 0;
        for (const json &request : m_server.requests("/"))
            straight +=
                request["seq"].get<qint64>() > seq && request["path"].get<std::string>().rfind("/control/", 0) != 0;
        QCOMPARE(straight, 2);
        QTest::qWait(200); // a proxied request would be logged by now
        QCOMPARE(proxied().size(), before);
    }

    // A proxy that cannot be reached gives the connection-failure message naming it, never
    // its credentials.
    void unreachableProxy()
    {
        const quint16 closed = TestHttpServer::closedPort();
        useProxy("http_proxy", "http://student:s3cret@127.0.0.1:" + QByteArray::number(closed));
        const QString error = QCoro::waitFor(failureOf(m_rest));
        QCOMPARE(error, QStringLiteral("Could not connect to the proxy 127.0.0.1:%1").arg(closed));
    }

    // A proxy that asks for credentials: those in its address are used (and never shown);
    // without them its refusal is the failure, naming the proxy.
    void proxyWithCredentials()
    {
        const int port = TestHttpServer::closedPort();
        QFile config(m_dir.filePath("tinyproxy-auth.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nTimeout 60\nLogFile \""
                     + m_dir.filePath("proxy-auth.log").toUtf8()
                     + "\"\nLogLevel Connect\nMaxClients 20\nBasicAuth student s3cret\n");
        config.close();
        QProcess proxy;
        proxy.setProcessChannelMode(QProcess::MergedChannels);
        proxy.start(QStandardPaths::findExecutable(QStringLiteral("tinyproxy")), {"-d", "-c", config.fileName()});
        QVERIFY(proxy.waitForStarted());
        auto stop = qScopeGuard([&] {
            proxy.terminate();
            proxy.waitForFinished(3000);
        });
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        QTRY_VERIFY(QTcpSocketProbe::listening(quint16(port)));

        useProxy("http_proxy", "http://" + address.toUtf8());
        QCOMPARE(QCoro::waitFor(failureOf(m_rest)),
                 QStringLiteral("The proxy %1 refused the connection (HTTP 407)").arg(address));
        useProxy("http_proxy", "http://student:s3cret@" + address.toUtf8());
        QCOMPARE(QCoro::waitFor(failureOf(m_rest)), QString());
        QFile log(m_dir.filePath("proxy-auth.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("GET " + m_server.apiBase().toUtf8() + "is-in-review"));
    }

    // An https address asks the proxy for a tunnel (CONNECT) to its host and port, and the
    // exchange goes on inside it: here it meets a server that speaks no TLS.
    void httpsGoesThroughATunnel()
    {
        useProxy("https_proxy", proxyAddress());
        CurlHttp::Request request;
        request.method = "GET";
        request.url = QStringLiteral("https://127.0.0.1:%1/api/development/is-in-review").arg(m_server.port()).toUtf8();
        request.timeout = std::chrono::seconds(5);
        const CurlHttp::Outcome outcome = QCoro::waitFor(CurlHttp::perform(request));
        QCOMPARE(outcome.failure, CurlHttp::Outcome::Failure::Other);
        QVERIFY2(!outcome.error.contains("proxy"), qPrintable(outcome.error)); // the tunnel itself was made
        QTRY_VERIFY(proxied().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_server.port())));
    }
};

int main(int argc, char **argv)
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestProxy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_proxy.moc"
