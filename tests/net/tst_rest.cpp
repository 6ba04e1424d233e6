/*
 * Runs RestApiService against local HTTP servers and checks both sides of a call: the bytes that
 * reach the server, and the response or error that comes back. A fresh server and service are made
 * for each test or data row, while the Hive services, the certificates and the application
 * settings last for the whole run. Tests therefore put back what they change there, or init() sets
 * it again. Requests go through run(), which turns a raised RestError into a value, so a test
 * first checks which alternative it holds and then reads it. TestHttpServer serves the tests on
 * parsed requests, RawServer those that count connections, compare raw bytes or need TLS.
 */
#include "core/appconfig.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "net/restapiservice.h"
#include "store/hiveservices.h"
#include "support/httpserver.h"
#include "support/rawserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <zlib.h>

using Reply = TestHttpServer::Reply;

namespace {
// Runs a request to its end and returns its response, or the text of the error it raised.
template <typename Call>
std::variant<RestResponse, RestError> run(Call &&call)
{
    // The request is handed over as a callable so that it starts inside this block: an error
    // raised at the start and one raised while waiting are caught alike.
    try {
        return TestSupport::await(call());
    } catch (const RestError &error) {
        // Other exception types pass through and fail the test that made the call.
        return error;
    }
}

// Shortens the limit of one attempt and nothing else. The waits between attempts keep their
// defaults, and the refused port test measures those defaults.
RestPolicy quickPolicy()
{
    RestPolicy policy;
    policy.attemptTimeout = std::chrono::milliseconds(400);
    return policy;
}

// The gzip form of some bytes, as a server sends it with "Content-Encoding: gzip".
QByteArray gzipped(const QByteArray &plain)
{
    // Zeroed first, because zlib reads the allocator fields on initialisation and takes null as
    // "use the default".
    z_stream stream{};
    // 15 is the largest window; adding 16 asks zlib for a gzip header and trailer in place of its
    // own wrapper.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so that one deflate call with Z_FINISH can write the whole stream
    // and no loop is needed.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))) + 32, Qt::Uninitialized);
    // zlib declares its input pointer without const, but deflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Drops the unused tail, which was never initialised and would otherwise be sent as part of
    // the body.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Keeps order and repeated names, so the caller can check the sequence and spot a header sent
// twice.
QStringList names(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QStringList found;
    for (const auto &[name, value] : headers)
        found << QString::fromLatin1(name);
    return found;
}
} // namespace

// QtTest calls the private slots by name: initTestCase() once, then init() and cleanup() around
// each test function, or around each row where a matching _data function supplies rows.
class TestRest : public QObject {
    Q_OBJECT
    QTemporaryDir m_documents;
    // Shared by all tests, so a token set in one would show up as an Authorization header in the
    // next. The tests that set one call clearPreferences() at their end.
    HiveServices *m_hive = nullptr;
    // This and m_rest live for one test or row: init() makes them and cleanup() deletes them, so
    // the list of recorded requests starts empty each time.
    TestHttpServer *m_server = nullptr;
    RestApiService *m_rest = nullptr;
    QTemporaryDir m_certificates;

    // Certificates made with openssl: one self-signed for 127.0.0.1, one that expired in
    // 2020, one for another host.
    bool makeCertificates()
    {
        const QString dir = m_certificates.path();
        // Runs in the certificate directory, so the file names passed are relative to it. A
        // program that cannot start, takes over 30 s or exits with a code other than 0 gives
        // false.
        const auto openssl = [&](const QStringList &arguments) {
            QProcess process;
            process.setWorkingDirectory(dir);
            process.start(QStringLiteral("openssl"), arguments);
            return process.waitForFinished(30000) && process.exitCode() == 0;
        };
        // Makes a new key without a passphrase, which QSslKey can later load without being given
        // one, and a signing request. The address or host also goes into subjectAltName, where
        // clients look for the name to match.
        const auto request = [&](const QString &name, const QString &host, const QString &alternative) {
            return openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                            name + ".csr", "-subj", "/CN=" + host, "-addext", "subjectAltName=" + alternative});
        };
        // The certificates are signed with "openssl ca" because it takes explicit start and end
        // dates, needed for one that has already expired. It requires a configuration, a database
        // and a serial file. "copy_extensions = copy" carries subjectAltName over from the
        // request, and "unique_subject = no" admits two certificates with the same subject, as
        // "self-signed" and "expired" both have CN 127.0.0.1.
        QFile config(dir + "/ca.cnf");
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                     "default_md = sha256\npolicy = p\ncopy_extensions = copy\nunique_subject = no\n[p]\ncommonName = "
                     "supplied\n");
        config.close();
        // Opening for writing creates the empty file, which is how a database without certificates
        // looks.
        QFile(dir + "/index.txt").open(QIODevice::WriteOnly);
        QFile serial(dir + "/serial");
        serial.open(QIODevice::WriteOnly);
        // The serial number of the first certificate, in hexadecimal; openssl counts on from it.
        serial.write("01\n");
        serial.close();
        // With -selfsign the certificate is signed by the key of its own request, so no separate
        // authority is involved. Dates are written as year, month, day, hour, minute and second,
        // then Z for UTC.
        const auto sign = [&](const QString &name, const QString &from, const QString &to) {
            return openssl({"ca", "-batch", "-notext", "-config", "ca.cnf", "-selfsign", "-keyfile", name + ".key",
                            "-in", name + ".csr", "-out", name + ".pem", "-startdate", from, "-enddate", to});
        };
        const QString here = QStringLiteral("127.0.0.1"), elsewhere = QStringLiteral("elsewhere.example");
        // Stops at the first step that fails. The "self-signed" and "wrong-host" certificates run
        // to the end of 2099, so their dates are not what gets them refused; "expired" was valid
        // for one day.
        return request("self-signed", here, "IP:" + here) && sign("self-signed", "20250101000000Z", "20991231000000Z")
            && request("expired", here, "IP:" + here) && sign("expired", "20200101000000Z", "20200102000000Z")
            && request("wrong-host", elsewhere, "DNS:" + elsewhere)
            && sign("wrong-host", "20250101000000Z", "20991231000000Z");
    }

private slots:
    void initTestCase()
    {
        TranslationService::instance()->init();
        // Must come before init(), which passes the pointer to each new RestApiService.
        m_hive = registry().put(new HiveServices(m_documents.path()), true);
        AppConfig::instance().setApiKey(QStringLiteral("test-api-key-00018"));
        // A failure here makes QtTest skip the test functions, so none runs with missing
        // certificate files.
        QVERIFY(makeCertificates());
    }

    void init()
    {
        m_server = new TestHttpServer(this);
        // Set again for each test, because several point the address at a RawServer or a closed
        // port. They do so after m_rest has been built, so they also rely on the service reading
        // the address when a call is made.
        AppConfig::instance().setApiBaseUrl(QString::fromUtf8(m_server->origin()) + "/api/development/");
        m_rest = new RestApiService(m_hive, this);
        m_rest->setPolicy(quickPolicy());
        // Undoes the switch to "en" in the header test; the later checks of x-locale expect "ar".
        TranslationService::instance()->setLanguage("ar");
    }

    void cleanup()
    {
        // The client goes before the server it talks to.
        delete m_rest;
        delete m_server;
    }

    // Makes two calls on the same service and changes the token and the language in between.
    // Values cached when the service was built would make the second request repeat "null" and
    // "ar".
    void headersAreTheFiveInOrderAndReadAfreshPerCall()
    {
        m_server->answer(200, "{}");
        run([&] { return m_rest->get("panel/profile-setting"); });
        m_hive->setToken(QStringLiteral("tok-123"));
        TranslationService::instance()->setLanguage("en");
        run([&] { return m_rest->get("panel/profile-setting"); });
        // Comes after the second request, so that request must find the token whether or not its
        // write has finished.
        QVERIFY(m_hive->vault().waitForPendingWrites());

        QCOMPARE(m_server->requests.size(), 2);
        const auto &first = m_server->requests.at(0);
        QCOMPARE(first.target, QByteArray("/api/development/panel/profile-setting"));
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(first.header("Accept"), QByteArray("application/json"));
        // With no token stored, the header is still sent and carries the word null.
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer null"));
        QCOMPARE(first.header("x-locale"), QByteArray("ar"));
        QCOMPARE(first.header("x-api-key"), QByteArray("test-api-key-00018"));
        // Other headers, such as Host, are filtered out here. Comparing the remaining list checks
        // the order and also that none of the five is missing or repeated.
        QStringList order;
        for (const auto &[name, value] : first.headers) {
            if (QList<QByteArray>{"Content-Type", "Accept", "Authorization", "x-locale", "x-api-key"}.contains(name))
                order << QString::fromUtf8(name);
        }
        QCOMPARE(order, (QStringList{"Content-Type", "Accept", "Authorization", "x-locale", "x-api-key"}));

        const auto &second = m_server->requests.at(1);
        QCOMPARE(second.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(second.header("x-locale"), QByteArray("en"));
        m_hive->clearPreferences();
    }

    void queryIsAFormQueryInTheGivenOrder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryParameters>("parameters");
        QTest::addColumn<QByteArray>("target");
        const QByteArray base = "/api/development/";
        QTest::newRow("parameters in order")
            << "courses" << QueryParameters{{"offset", "0"}, {"limit", "10"}} << base + "courses?offset=0&limit=10";
        QTest::newRow("order kept, not sorted")
            << "courses" << QueryParameters{{"sort", "newest"}, {"free", "1"}} << base + "courses?sort=newest&free=1";
        // Form encoding turns the space into "+", "&" into %26, "=" into %3D and "/" into %2F; "é"
        // becomes its two UTF-8 bytes, %C3%A9, and "*" stays as it is.
        QTest::newRow("form encoding") << "courses" << QueryParameters{{"q", "a b&c=d/é~*"}}
                                       << base
                + "courses?q=a+b%26c%3Dd%2F%C3%A9~*"; // "~" is unreserved: the URL carries it plain
        // Four letters of two UTF-8 bytes each give eight escapes.
        QTest::newRow("arabic") << "courses" << QueryParameters{{"title", "دورة"}}
                                << base + "courses?title=%D8%AF%D9%88%D8%B1%D8%A9";
        // Without parameters nothing may be added to the path, neither a second "?" nor a trailing
        // "&".
        QTest::newRow("the path's own query")
            << "blogs?offset=10&limit=10" << QueryParameters{} << base + "blogs?offset=10&limit=10";
    }
    void queryIsAFormQueryInTheGivenOrder()
    {
        QFETCH(QString, path);
        QFETCH(QueryParameters, parameters);
        QFETCH(QByteArray, target);
        // The outcome is ignored, since the request line the server recorded is what counts.
        run([&] { return m_rest->get(path, parameters); });
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests.first().target, target);
    }

    void postBodyKeepsItsKeyOrderAndNoBodyIsNull()
    {
        // ordered_json keeps the keys as inserted. Plain nlohmann::json sorts them, which would
        // put country_code first.
        nlohmann::ordered_json body;
        body["username"] = "0790000000";
        body["password"] = "p@ss wörd";
        body["country_code"] = "962";
        run([&] { return m_rest->post("login", body); });
        run([&] { return m_rest->post("logout"); });
        QCOMPARE(m_server->requests.size(), 2);
        QCOMPARE(m_server->requests.at(0).method, QByteArray("POST"));
        QCOMPARE(m_server->requests.at(0).body,
                 QByteArray(R"({"username":"0790000000","password":"p@ss wörd","country_code":"962"})"));
        QCOMPARE(m_server->requests.at(1).target, QByteArray("/api/development/logout"));
        // A call without a body sends the JSON value null, four bytes, and not an empty body.
        QCOMPARE(m_server->requests.at(1).body, QByteArray("null"));
        QCOMPARE(m_server->requests.at(1).header("Content-Type"), QByteArray("application/json"));
    }

    // A status of 500 is a response and not an error: it arrives as RestResponse and causes no
    // retry.
    void anyStatusIsReturnedAfterOneAttempt()
    {
        m_server->answer(500, R"({"message":"boom"})");
        const auto result = run([&] { return m_rest->get("courses"); });
        QVERIFY(std::holds_alternative<RestResponse>(result));
        QCOMPARE(std::get<RestResponse>(result).statusCode(), 500);
        QCOMPARE(m_server->requests.size(), 1);
    }

    void aRefusedPortIsTriedFourTimesWithBackOff()
    {
        AppConfig::instance().setApiBaseUrl(
            QStringLiteral("http://127.0.0.1:%1/api/").arg(TestHttpServer::closedPort()));
        // Static because QtMessageHandler is a plain function pointer: the lambda that becomes one
        // cannot capture, so it can reach only variables of static storage. They are reset below
        // for the same reason.
        static QList<QPair<qint64, QString>> attempts;
        static QElapsedTimer clock;
        attempts.clear();
        clock.start();
        // No server sees a refused connection, so the attempts are counted by the messages logged
        // under "lumeno.net", one for each failed attempt. Messages of other categories are
        // dropped while this handler is installed.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
                if (QByteArray(context.category) == "lumeno.net")
                    attempts.append({clock.elapsed(), message});
            });
        const auto result = run([&] { return m_rest->get("courses"); });
        const qint64 elapsed = clock.elapsed();
        // Restored before the checks, because a failing QVERIFY or QCOMPARE returns from the
        // function at once and would leave the handler in place.
        qInstallMessageHandler(previous);

        QVERIFY(std::holds_alternative<RestError>(result));
        QCOMPARE(std::get<RestError>(result).kind(), RestError::Kind::Socket);
        QCOMPARE(attempts.size(), 4);
        QVERIFY(attempts.last().second.contains("after 4 attempt(s)"));
        // Waits of 400, 800 and 1600 ms, each scattered by up to 25 %.
        const QList<qint64> expected{400, 800, 1600};
        // Each gap between two messages is one wait, with 5 ms of slack below and 150 ms above.
        // For the first that is 400 * 0.75 - 5 = 295 ms to 400 * 1.25 + 150 = 650 ms.
        for (int i = 1; i < 4; ++i) {
            const qint64 gap = attempts.at(i).first - attempts.at(i - 1).first;
            QVERIFY2(gap >= expected.at(i - 1) * 0.75 - 5 && gap <= expected.at(i - 1) * 1.25 + 150,
                     qPrintable(QString("gap %1: %2 ms").arg(i).arg(gap)));
        }
        // The waits add up to 2800 ms; less 25 % is 2100, and plus 25 % is 3500, with 400 ms to
        // spare for the attempts themselves.
        QVERIFY2(elapsed >= 2100 && elapsed <= 3900, qPrintable(QString::number(elapsed)));
    }

    void aSilentServerTimesOutEveryAttempt()
    {
        RestPolicy policy = quickPolicy();
        policy.attemptTimeout = std::chrono::milliseconds(250);
        // Shrinks the waits between attempts, so that the time measured is nearly all timeouts.
        policy.baseDelay = std::chrono::milliseconds(10);
        m_rest->setPolicy(policy);
        m_server->setHandler([](const auto &) { return Reply{200, "application/json", {}, Reply::Mode::NoAnswer}; });
        QElapsedTimer clock;
        clock.start();
        const auto result = run([&] { return m_rest->get("courses"); });
        QVERIFY(std::holds_alternative<RestError>(result));
        QCOMPARE(std::get<RestError>(result).kind(), RestError::Kind::Timeout);
        QCOMPARE(m_server->requests.size(), 4);
        // Four attempts of 250 ms take at least 1000 ms. There is no upper bound, so a slow
        // machine does not fail the test.
        QVERIFY(clock.elapsed() >= 4 * 250);
    }

    // Once an answer has begun the request has reached the server, so a broken body ends the call
    // after one request, with kind Other and not Socket.
    void aConnectionCutInTheBodyIsNotTriedAgain()
    {
        m_server->setHandler([](const auto &) {
            return Reply{200, "application/json", R"({"data":{"purchases":[1,2,3,)", Reply::Mode::CutBody};
        });
        const auto result = run([&] { return m_rest->get("panel/webinars/purchases"); });
        QVERIFY(std::holds_alternative<RestError>(result));
        QCOMPARE(std::get<RestError>(result).kind(), RestError::Kind::Other);
        QCOMPARE(m_server->requests.size(), 1);
    }

    // An answer of announced length is kept with room after it, so that its parse needs no
    // copy of the body; an absurd announced length reserves nothing and fails as a cut answer.
    void anAnnouncedBodyIsParsedInPlace()
    {
        m_server->answer(200, R"({"data":{"id":7}})");
        const auto result = run([&] { return m_rest->get("x"); });
        QVERIFY(std::holds_alternative<RestResponse>(result));
        const RestResponse &response = std::get<RestResponse>(result);
        QCOMPARE(response.utf8Body(), QByteArray(R"({"data":{"id":7}})"));
        // Compares addresses and not contents: equal pointers show that both accessors give the
        // same buffer, without a copy.
        QCOMPARE(response.utf8Body().constData(), response.rawBody().constData());

        // The header announces 10^12 bytes, about 1 TB, while the body sent is 8 bytes long.
        m_server->setHandler([](const auto &) {
            return Reply{
                200, "application/json", R"({"data":)", Reply::Mode::CutBody, {{"Content-Length", "1000000000000"}}};
        });
        const auto huge = run([&] { return m_rest->get("x"); });
        QVERIFY(std::holds_alternative<RestError>(huge));
        QCOMPARE(std::get<RestError>(huge).kind(), RestError::Kind::Other);
    }

    // What each attempt does on the wire, seen by a server that records every connection:
    // one attempt is one connection carrying one request, and no answer is followed.
    void attemptsOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("server"); // what the server does, see below
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("status"); // 0: the call raises
        QTest::addColumn<int>("errorKind"); // of RestError::Kind when it raises
        const int socket = int(RestError::Kind::Socket), timeout = int(RestError::Kind::Timeout),
                  other = int(RestError::Kind::Other);
        // A connection reset before any answer is tried again, for POST as for GET, up to four
        // connections in all. In the "reset3" rows the fourth one is answered, so the call
        // succeeds with 200.
        QTest::newRow("reset every time, GET") << QByteArray("GET") << "reset" << 4 << 0 << socket;
        QTest::newRow("reset every time, POST") << QByteArray("POST") << "reset" << 4 << 0 << socket;
        QTest::newRow("reset three times, GET") << QByteArray("GET") << "reset3" << 4 << 200 << 0;
        QTest::newRow("reset three times, POST") << QByteArray("POST") << "reset3" << 4 << 200 << 0;
        // An orderly close without an answer, unlike a reset, is not retried, and neither is an
        // answer that breaks off halfway, even when a reset ends it.
        QTest::newRow("closed without an answer, GET") << QByteArray("GET") << "close" << 1 << 0 << other;
        QTest::newRow("closed without an answer, POST") << QByteArray("POST") << "close" << 1 << 0 << other;
        QTest::newRow("half an answer, then closed") << QByteArray("GET") << "half" << 1 << 0 << other;
        QTest::newRow("half an answer, then reset") << QByteArray("GET") << "halfreset" << 1 << 0 << other;
        QTest::newRow("500") << QByteArray("GET") << "500" << 1 << 500 << 0;
        // Redirects come back to the caller with their own status.
        QTest::newRow("301, GET") << QByteArray("GET") << "301" << 1 << 301 << 0;
        QTest::newRow("302, GET") << QByteArray("GET") << "302" << 1 << 302 << 0;
        QTest::newRow("302, POST") << QByteArray("POST") << "302" << 1 << 302 << 0;
        QTest::newRow("307, POST") << QByteArray("POST") << "307" << 1 << 307 << 0;
        QTest::newRow("silent, short limit") << QByteArray("GET") << "silent" << 4 << 0 << timeout;
    }
    void attemptsOnTheWire()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, server);
        QFETCH(int, connections);
        QFETCH(int, status);
        QFETCH(int, errorKind);
        RawServer raw;
        // The body is 16 bytes long, so leaving off the last 8 in the "half" cases below delivers
        // the headers and half of the body.
        const QByteArray answer = RawServer::answer(200, R"({"success":true})");
        raw.setScript([&](int index, const QByteArray &) -> RawServer::Action {
            // The index counts connections from 0, so "reset3" resets 0, 1 and 2 and lets the
            // fourth through to the normal answer below.
            if (server == "reset" || (server == "reset3" && index < 3))
                return RawServer::reset();
            if (server == "close")
                return RawServer::write({});
            if (server == "half")
                return RawServer::write(answer.left(answer.size() - 8));
            if (server == "halfreset")
                return {RawServer::Action::Kind::WriteThenReset, answer.left(answer.size() - 8)};
            if (server == "silent")
                return {RawServer::Action::Kind::Silent, {}};
            // Names that are not numbers give 0, so "reset3" on its fourth connection passes this
            // test and gets the 200 answer.
            const int code = server.toInt();
            // Location points back to this same server, so a client that followed it would show up
            // as a second connection.
            if (code >= 300)
                return RawServer::write(RawServer::answer(code, "{}", {"Location: " + raw.origin() + "/elsewhere"}));
            return RawServer::write(answer);
        });
        AppConfig::instance().setApiBaseUrl(QString::fromUtf8(raw.origin()) + "/api/");
        RestPolicy policy;
        // The limit is short only where it is meant to expire; elsewhere 5 s keeps a slow machine
        // from turning another outcome into a timeout. The waits between attempts keep their
        // defaults, which the gap check below needs.
        policy.attemptTimeout = std::chrono::milliseconds(server == "silent" ? 300 : 5000);
        m_rest->setPolicy(policy);

        nlohmann::ordered_json body;
        // A text outside ASCII and a null value, to check that both reach the wire as dump()
        // writes them.
        body["comment"] = "تعليق";
        body["reply_id"] = nullptr;
        const auto result =
            run([&] { return verb == "GET" ? m_rest->get("is-in-review") : m_rest->post("blogs/comments", body); });
        // Waits until the server has recorded the expected number, then looks again after a pause,
        // so that a connection too many is found as well as one too few.
        QTRY_COMPARE(raw.connections.size(), connections);
        QTest::qWait(50); // nothing more comes
        QCOMPARE(raw.connections.size(), connections);

        if (status) {
            QVERIFY(std::holds_alternative<RestResponse>(result));
            QCOMPARE(std::get<RestResponse>(result).statusCode(), status);
        } else {
            QVERIFY(std::holds_alternative<RestError>(result));
            QCOMPARE(int(std::get<RestError>(result).kind()), errorKind);
        }
        for (const RawServer::Connection &connection : std::as_const(raw.connections)) {
            // One request per connection, the same bytes every time.
            QCOMPARE(connection.received.count(verb + " /api/"), 1);
            // A retry must send the whole body again; one that resumed from a partly read buffer
            // would differ here.
            QCOMPARE(connection.body(), raw.connections.first().body());
            QVERIFY(
                connection.received.startsWith(verb + (verb == "GET" ? " /api/is-in-review" : " /api/blogs/comments")));
        }
        if (verb == "POST")
            QCOMPARE(raw.connections.first().body(), QByteArray::fromStdString(body.dump()));
        // Matches "reset" and "reset3". Both have been checked to have four connections, so
        // indexes 0 to 3 exist.
        if (server.startsWith("reset")) {
            // Waits of 400, 800 and 1600 ms, each scattered by up to 25 %; a gap also holds the
            // failed exchange itself (a few milliseconds on loopback).
            const QList<QPair<qint64, qint64>> bounds{{300, 500}, {600, 1000}, {1200, 2000}};
            QStringList gaps;
            for (int i = 1; i < 4; ++i) {
                const qint64 gap = raw.connections.at(i).acceptedMs - raw.connections.at(i - 1).acceptedMs;
                gaps << QString::number(gap);
                QVERIFY2(gap >= bounds.at(i - 1).first && gap <= bounds.at(i - 1).second + 60,
                         qPrintable(QStringLiteral("gap %1: %2 ms").arg(i).arg(gap)));
            }
            qInfo().noquote() << "gaps between the connections (ms):" << gaps.join(", ");
        }
    }

    // Exactly the headers the client means, on the raw bytes: Host, the five in their order,
    // Content-Length with a body, what it decodes, who it is, and the connection's end.
    void onlyTheMeantHeaders_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("token");
        QTest::newRow("GET, signed out") << QByteArray("GET") << QString();
        QTest::newRow("GET, signed in") << QByteArray("GET") << QStringLiteral("tok-123");
        QTest::newRow("POST, signed out") << QByteArray("POST") << QString();
        QTest::newRow("POST, signed in") << QByteArray("POST") << QStringLiteral("tok-123");
    }
    void onlyTheMeantHeaders()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, token);
        // An empty token stands for signed out and is not stored, so that the header falls back to
        // "Bearer null".
        if (!token.isEmpty())
            m_hive->setToken(token);
        RawServer raw;
        raw.setScript([](int, const QByteArray &) { return RawServer::write(RawServer::answer(200, "{}")); });
        AppConfig::instance().setApiBaseUrl(QString::fromUtf8(raw.origin()) + "/api/");
        const auto result = run([&] { return verb == "GET" ? m_rest->get("courses") : m_rest->post("logout"); });
        QVERIFY(std::holds_alternative<RestResponse>(result));
        QCOMPARE(raw.connections.size(), 1);
        const RawServer::Connection &connection = raw.connections.first();
        QVERIFY(connection.received.startsWith(
            verb + (verb == "GET" ? " /api/courses HTTP/1.1\r\n" : " /api/logout HTTP/1.1\r\n")));

        const auto headers = connection.headers();
        QStringList expected{"Host",          "User-Agent", "Accept-Encoding", "Content-Type", "Accept",
                             "Authorization", "x-locale",   "x-api-key",       "Connection"};
        if (verb == "POST")
            expected << "Content-Length";
        QStringList sent = names(headers);

        // Compared as sets, because the order of the other headers is left open. A set hides
        // repeats, which is why the sizes are compared as well.
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()), QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(sent.size(), expected.size()); // none twice
        QStringList five;
        for (const QString &name : sent)
            if (QStringList{"Content-Type", "Accept", "Authorization", "x-locale", "x-api-key"}.contains(name))
                five << name;
        QCOMPARE(five, (QStringList{"Content-Type", "Accept", "Authorization", "x-locale", "x-api-key"}));

        // Gives the first header of that exact name, or an empty array if there is none.
        const auto value = [&](const char *name) {
            for (const auto &[key, v] : headers)
                if (key == name)
                    return v;
            return QByteArray();
        };
        qInfo().noquote() << "headers sent:" << sent.join(", ") << "| User-Agent:" << value("User-Agent")
                          << "| Accept-Encoding:" << value("Accept-Encoding");
        // The port belongs in Host because it is not the default one for the scheme.
        QCOMPARE(value("Host"), "127.0.0.1:" + QByteArray::number(raw.port()));
        QCOMPARE(value("Authorization"), "Bearer " + (token.isEmpty() ? QByteArray("null") : token.toUtf8()));
        QCOMPARE(value("x-locale"), QByteArray("ar"));
        QCOMPARE(value("Connection"), QByteArray("close"));
        QVERIFY2(value("User-Agent").startsWith("Lumeno-Desktop/" + QByteArray(LUMENO_VERSION) + " ("),
                 value("User-Agent"));
        // Splitting "gzip, deflate" leaves a space before the second name, hence the trimming. A
        // coding outside this list fails the test.
        for (const QByteArray &coding : value("Accept-Encoding").split(','))
            QVERIFY2(QList<QByteArray>({"gzip", "deflate", "br", "zstd"}).contains(coding.trimmed()), coding);
        if (verb == "POST") {
            // The length of the body null.
            QCOMPARE(value("Content-Length"), QByteArray("4"));
            QCOMPARE(connection.body(), QByteArray("null"));
        }
        m_hive->clearPreferences();
    }

    // What the client offers to decode, it decodes.
    void aCompressedAnswerArrivesDecoded()
    {
        const QByteArray plain = QStringLiteral(R"({"title":"دورة","items":[1,2,3]})").toUtf8();
        RawServer raw;
        raw.setScript([&](int, const QByteArray &request) {
            // Answers 406 if the request does not mention gzip, so a client that stops offering it
            // fails on the status check and not on a puzzling body comparison.
            if (!request.contains("gzip"))
                return RawServer::write(RawServer::answer(406, "{}"));
            return RawServer::write(RawServer::answer(200, gzipped(plain), {"Content-Encoding: gzip"}));
        });
        AppConfig::instance().setApiBaseUrl(QString::fromUtf8(raw.origin()) + "/api/");
        const auto result = run([&] { return m_rest->get("courses"); });
        QVERIFY(std::holds_alternative<RestResponse>(result));
        QCOMPARE(std::get<RestResponse>(result).statusCode(), 200);
        // Even rawBody() holds the decoded bytes; the gzip form does not reach the caller.
        QCOMPARE(std::get<RestResponse>(result).rawBody(), plain);
    }

    // A certificate the client cannot trust ends the call at once: one connection, no retry.
    void untrustedCertificatesFailAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("self-signed") << "self-signed";
        QTest::newRow("expired") << "expired";
        QTest::newRow("another host's") << "wrong-host";
    }
    void untrustedCertificatesFailAtOnce()
    {
        QFETCH(QString, name);
        QFile certificateFile(m_certificates.filePath(name + ".pem"));
        QFile keyFile(m_certificates.filePath(name + ".key"));
        // Both files come from makeCertificates(), under the name given in the row.
        QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        RawServer raw;
        raw.useTls(QSslCertificate(&certificateFile), QSslKey(&keyFile, QSsl::Rsa));
        AppConfig::instance().setApiBaseUrl(QString::fromUtf8(raw.origin()) + "/api/");
        const auto result = run([&] { return m_rest->get("courses"); });
        QVERIFY(std::holds_alternative<RestError>(result));
        QCOMPARE(std::get<RestError>(result).kind(), RestError::Kind::Other);
        // Kind Other is also what a cut answer gives, so the text is needed to show that the
        // certificate was the cause.
        QVERIFY2(QByteArray(std::get<RestError>(result).what()).contains("certificate"),
                 std::get<RestError>(result).what());
        QTest::qWait(100);
        QCOMPARE(raw.connections.size(), 1);
    }

    void bodyIsReadInItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text"); // empty: reading raises
        // Encoded explicitly as UTF-8, so the bytes sent are known and the same text serves as the
        // expected result.
        const QByteArray arabic = QStringLiteral(R"({"title":"دورة"})").toUtf8();
        QTest::newRow("json without charset is UTF-8")
            << QByteArray("application/json") << arabic << QStringLiteral(R"({"title":"دورة"})");
        QTest::newRow("json with charset")
            << QByteArray("application/json; charset=UTF-8") << arabic << QStringLiteral(R"({"title":"دورة"})");
        // The byte E9 is "é" in Latin-1. Read as UTF-8 it would be an incomplete sequence.
        QTest::newRow("text without charset is Latin-1")
            << QByteArray("text/plain") << QByteArray("caf\xe9") << QStringLiteral("café");
        // The charset value is in quotes, which have to be removed before the name is looked up.
        QTest::newRow("Latin-1 named") << QByteArray("text/html; charset=\"ISO-8859-1\"") << QByteArray("\xe9t\xe9")
                                       << QStringLiteral("été");
        // FF and FE do not occur in valid UTF-8. The empty text marks the row as one where reading
        // raises.
        QTest::newRow("invalid UTF-8") << QByteArray("application/json") << QByteArray("{\"a\":\"\xff\xfe\"}")
                                       << QString();
    }
    void bodyIsReadInItsCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        m_server->answer(200, raw, contentType);
        const auto result = run([&] { return m_rest->get("x"); });
        QVERIFY(std::holds_alternative<RestResponse>(result));
        const RestResponse &response = std::get<RestResponse>(result);
        // The call itself has succeeded by now, even for undecodable bytes; the error is raised
        // when text() is asked for.
        if (text.isEmpty())
            QVERIFY_THROWS_EXCEPTION(RestError, response.text());
        else
            QCOMPARE(response.text(), text);
    }

    void backOffDelays_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("u");
        QTest::addColumn<qint64>("micros");
        // The wait starts at 400 ms, doubles with each attempt and is scaled by 0.75 + 0.5 * u, so
        // u = 0.5 leaves it unchanged and u = 0 gives 300 ms. For attempt 2 and u = 0.9999 that is
        // 800000 * 1.24995 = 999960 microseconds.
        QTest::newRow("first, middle") << 1 << 0.5 << qint64(400000);
        QTest::newRow("first, lowest") << 1 << 0.0 << qint64(300000);
        QTest::newRow("second, near the highest") << 2 << 0.9999 << qint64(999960);
        QTest::newRow("third, middle") << 3 << 0.5 << qint64(1600000);
        // Attempt 10 would come to 400 ms * 512 = 204.8 s without the cap.
        QTest::newRow("capped at 30 s") << 10 << 0.5 << qint64(30000000);
        // Attempt 40 would double 39 times; the exponent is held down before the 30 s cap applies,
        // and the result is the same as for attempt 10.
        QTest::newRow("exponent capped at 31") << 40 << 0.5 << qint64(30000000);
    }
    void backOffDelays()
    {
        QFETCH(int, attempt);
        QFETCH(double, u);
        QFETCH(qint64, micros);
        // Passing u in place of a random number makes the result exact, and RestPolicy{} ties the
        // rows to the default delays.
        QCOMPARE(RestApiService::delayFor(attempt, u, RestPolicy{}).count(), micros);
    }

    void postDebugLineMasksTheSecrets()
    {
        const QString line = RestApiService::maskedHeaders(
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer abc"}, {"x-api-key", "key"}});
        QVERIFY(line.contains("Content-Type: application/json"));
        QVERIFY(!line.contains("abc"));
        // Looks for the value together with its colon, because "key" alone also occurs in the
        // header name x-api-key, which may stay visible.
        QVERIFY(!line.contains(": key"));
    }
};

int main(int argc, char *argv[])
{
    // Called before the application and the test object exist, so that paths looked up from then
    // on lie in the fresh home.
    TestSupport::useFreshHome();
    // The requests, the servers and the timed waits need an application object for their event
    // loop.
    QCoreApplication app(argc, argv);
    TestRest test;
    // qExec returns 0 when all tests pass, so the exit code tells the caller whether the run
    // succeeded.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rest.moc"
