// The local platform server against the client's own REST service and decoders: every
// endpoint the client calls, the token and API-key rules, the Referer rule of the media,
// the fault switches and the password reset. The server runs as a real process.
#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/shared/currentusercontroller.h"
#include "features/shared/sharedremotedatasources.h"
#include "models/records.h"
#include "net/apiresponsehandler.h"
#include "net/restapiservice.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include "serverprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSet>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <variant>

using json = nlohmann::ordered_json;

// Compares a JSON value with what it should be, both shown as JSON text.
#define JSON_COMPARE(actual, expected)                                                                                 \
    QCOMPARE(QString::fromStdString(json(actual).dump()), QString::fromStdString(json(expected).dump()))

namespace {
// One key serves both sides: initTestCase hands it to the server process on its command line and
// to the client through AppConfig. apiKeyIsRequired also cuts it short to show that a prefix is
// refused, and consoleKeepsSecretsOut looks for it in the console output.
const QString kApiKey = QStringLiteral("srv-test-key-00018");
const QString kSara = QStringLiteral("791111111");
// This account is registered under country code 964, while signIn falls back to 962. Every sign-in
// with this number therefore has to pass "964"; without it the login is answered 401 and signIn
// returns an empty string.
const QString kOmar = QStringLiteral("7701234567");
const QString kReem = QStringLiteral("795555555"); // bought the fixture courses and nothing else
// The fixture accounts used here share this password, which is why signIn has it as a default.
// passwordResetWithTheCodeFromTheConsole changes it for one account and has to put it back,
// because the server process and its accounts live on for the tests that follow.
const QString kPassword = QStringLiteral("lumeno2026");
// Used in two directions: no public list may contain one of these ids, and the purchases of the
// fixture student must be exactly this set.
const QSet<qint64> kFixtureCourses = {2901, 2902, 2903, 2904, 2905};

// Malformed text gives a discarded value here, not an exception, because the last argument turns
// exceptions off. faultSwitches depends on that: it asks is_discarded() to tell a spoilt 200
// answer from a real one.
json parse(const RestResponse &response)
{
    return json::parse(response.utf8Body().toStdString(), nullptr, false);
}

// Decodes a JSON value with one of the client's records, as the client would.
template <typename T>
T decode(const json &value)
{
    // The parser owns the document that the parsed object points into, so it has to stay alive
    // until fromJson has built the record. Both are locals of this function, and the record is
    // returned by value, so nothing refers to the parser afterwards.
    simdjson::dom::parser parser;
    const std::string text = value.dump();
    // value() throws when the text is not a JSON object, so a null or a list given here ends the
    // test with an exception instead of yielding an empty record.
    return T::fromJson(parser.parse(text).get_object().value());
}

// Reads a string and turns every other kind, null included, into an empty QString. Callers can
// thus test a field with isEmpty() or startsWith() without first asking for its kind; signIn
// relies on it when an answer carries a token that is no string.
QString text(const json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The kinds of JSON value a record's keys may hold (besides null).
enum class Kind { Integer, Text, Boolean, Object, List };

// Every listed key that the record carries holds its kind or null; an error text otherwise.
QString checkKinds(const json &record, std::initializer_list<std::pair<const char *, Kind>> kinds)
{
    // The lookups by key below need an object, so anything else is reported at once with its JSON
    // text.
    if (!record.is_object())
        return QStringLiteral("not an object: ") + QString::fromStdString(record.dump());
    // The first key that does not fit ends the check, so the returned text names one key even when
    // several are wrong. Keys that the record carries but the caller did not list are not looked
    // at.
    for (const auto &[key, kind] : kinds) {
        // An absent key and a null both pass. A test that needs a field to be present has to check
        // that by itself, as contentTreeHasEveryKindOfLesson does for a session's date.
        if (!record.contains(key) || record[key].is_null())
            continue;
        const json &value = record[key];
        // Integer accepts whole JSON numbers only: 25 fits, while 25.0 is a floating-point value
        // to the JSON library and is reported, as is the text "25".
        const bool fits = (kind == Kind::Integer && value.is_number_integer())
            || (kind == Kind::Text && value.is_string()) || (kind == Kind::Boolean && value.is_boolean())
            || (kind == Kind::Object && value.is_object()) || (kind == Kind::List && value.is_array());
        if (!fits)
            return QStringLiteral("\"%1\" has the wrong kind: %2").arg(key, QString::fromStdString(value.dump()));
    }
    // The empty string means that everything fits. Tests compare the result with QString(), so a
    // failing comparison prints the error text itself.
    return {};
}

// Walks a content tree (chapters, then items and their sub-items).
void walkItems(const json &items, const std::function<void(const json &, int depth)> &visit, int depth = 0)
{
    // Pre-order: an item is visited before its sub-items, and siblings in the order they were
    // sent. Items directly in a chapter have depth 0, so an item inside a text lesson inside a
    // text lesson has depth 2. A null in place of a list gives no iterations.
    for (const json &item : items) {
        visit(item, depth);
        // The JSON is const here, and a const lookup of a missing key is not allowed, so the key
        // is tested first. Files and sessions without sub-items simply end the recursion.
        if (item.contains("sub_items"))
            walkItems(item["sub_items"], visit, depth + 1);
    }
}

// Returns the first item in walk order that matches, at any depth, or nullptr when none does. The
// pointer leads into the tree passed in, so that tree has to outlive it: either a named variable,
// or a temporary used up within the same expression.
const json *findItem(const json &chapters, const std::function<bool(const json &)> &match)
{
    const json *found = nullptr;
    for (const json &chapter : chapters) {
        // walkItems cannot be stopped early, so the walk goes on after a hit. Testing found first
        // keeps the earliest match and skips the predicate for the rest.
        walkItems(chapter["items"], [&](const json &item, int) {
            if (!found && match(item))
                found = &item;
        });
    }
    return found;
}

// A request run to its end inside a coroutine, so that an error it raises comes back as a
// value: the response, or the error.
QCoro::Task<std::variant<RestResponse, RestError>> attempt(RestApiService &rest, QString path)
{
    // The path is a by-value parameter, so the coroutine frame holds its own copy across the
    // suspension. The service is held by reference and has to live until the task is done;
    // faultSwitches waits for the task while its service is still in scope.
    try {
        co_return co_await rest.get(path);
    } catch (const RestError &error) {
        // Only RestError is turned into a value. Any other exception still passes through the task
        // to whoever waits for it.
        co_return error;
    }
}

// Bytes that a shifted, repeated or dropped piece cannot leave unchanged.
QByteArray patterned(int size)
{
    // The buffer starts uninitialized because the loop writes every byte of it.
    QByteArray bytes(size, Qt::Uninitialized);
    // The unsigned product wraps modulo 2^32 and its top byte is kept. For i = 0, 1, 2 the bytes
    // are 0x00, 0x9E and 0x3C. The same size gives the same content each time, so a test can build
    // the expected bytes again.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 2654435761u) >> 24);
    return bytes;
}

// The order of the list is kept, so comparing the result checks the sorting as well as the
// selection. A course without an id appears as -1 and makes the comparison fail instead of
// silently dropping out.
QList<qint64> idsOf(const QList<CourseModel> &courses)
{
    QList<qint64> ids;
    for (const CourseModel &course : courses)
        ids << course.id.value_or(-1);
    return ids;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, all against the one server
// process in m_server. Read marks, comments, passwords and fault rules therefore carry over from
// one test to the next, and a test that changes something others look at has to restore it.
// Members go away in reverse order, so the server object is destroyed before the directory it
// serves files from.
class TestPlatformServer : public QObject {
    Q_OBJECT
    QTemporaryDir m_documents;
    // Handed to the server as its media directory. Tests write into it while the server runs and
    // the new files are served at once, so no restart is needed for a new fixture file.
    QTemporaryDir m_media;
    // Tests that need other options, such as a short session lifetime or another listening
    // address, start a ServerProcess of their own and leave this one as it is.
    ServerProcess m_server;
    HiveServices *m_hive = nullptr;
    RestApiService *m_rest = nullptr;
    SharedRemoteDatasources *m_shared = nullptr;

    // Waits for the request in a nested event loop and returns the answer whatever its status is.
    // A RestError from the service comes out as an exception here; tests that expect one go
    // through attempt().
    RestResponse get(const QString &path, const QueryParameters &parameters = {})
    {
        return QCoro::waitFor(m_rest->get(path, parameters));
    }
    // Without a body the optional stays empty, which is a different request from one with an empty
    // JSON object; the notification tests use that form for marking something as read.
    RestResponse post(const QString &path, std::optional<json> body = std::nullopt)
    {
        return QCoro::waitFor(m_rest->post(path, std::move(body)));
    }
    // Signs in through the login endpoint and keeps the token where the client keeps it.
    QString signIn(const QString &mobile, const QString &password = kPassword, const QString &country = "962")
    {
        const RestResponse response = post("login",
                                           json{{"username", mobile.toStdString()},
                                                {"password", password.toStdString()},
                                                {"country_code", country.toStdString()}});
        // The body is parsed before the status is looked at, which is harmless for a refused login
        // because malformed text does not throw in parse().
        const json body = parse(response);
        // A refused login returns an empty string and leaves the stored token as it was. Tests
        // that expect a refusal clear the token first, so that an older session cannot be mistaken
        // for a new one.
        if (response.statusCode() != 200)
            return {};
        const QString token = text(body["data"]["token"]);
        // From here on the requests made through m_rest and m_shared belong to this student, until
        // another signIn or forgetToken.
        m_hive->setToken(token);
        return token;
    }
    // Clears the stored preferences as a whole, the token among them. The session on the server is
    // not ended by this, which the password reset test uses: it keeps the old token aside and
    // stores it again later.
    void forgetToken() { m_hive->clearPreferences(); }
    // Returns a copy of the chapters, read with whatever session is current. Each call is a new
    // request, so calling it again after a toggle shows the server's new state. An answer without
    // a "data" key gives null.
    json contentOf(int courseId) { return parse(get(QStringLiteral("courses/%1/content").arg(courseId)))["data"]; }

    // Puts a file into the served directory, creating the folders in its path. Opening for writing
    // only truncates, so an existing file of that name is replaced in full.
    void writeMedia(const QString &relative, const QByteArray &content)
    {
        const QString path = m_media.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile is closed, and its buffer flushed, when it goes out of scope at the end of
        // this function. The content is therefore on disk before the caller sends its next
        // request.
        file.write(content);
    }

    // One GET on a socket of its own: the head as it came, and the body bytes that arrived
    // before the server closed.
    struct RawAnswer {
        QByteArray head;
        QByteArray body;
        QByteArray header(const QByteArray &name) const
        {
            // Splitting at the line feed leaves a carriage return at the end of each line, which
            // trimmed() takes off the value. The status line has no colon and is passed over.
            // Names are compared without regard to case, the first match wins, and a missing
            // header gives an empty array.
            for (const QByteArray &line : head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                    return line.mid(colon + 1).trimmed();
            }
            return {};
        }
    };
    // Goes past the client's network stack, so the test sees the bytes that were sent, including
    // bodies that break off before their announced length. Extra headers have to end with a line
    // break of their own, because the blank line that closes the request head is appended right
    // after them.
    RawAnswer rawGet(const QString &path, const QByteArray &extraHeaders = {})
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_server.port()));
        // An empty answer makes the caller's next check on the head fail, so a refused connection
        // shows up there.
        if (!socket.waitForConnected(2000))
            return {};
        socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders
                     + "\r\n");
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        // "Connection: close" makes the server end the connection after its answer, and that is
        // what ends this loop. The five seconds are an upper bound for a server that keeps the
        // socket open; each wait lasts at most 200 ms so that both conditions are looked at again.
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
            socket.waitForReadyRead(200);
            received += socket.readAll();
        }
        // Bytes may have arrived together with the close that ended the loop, so the buffer is
        // read once more.
        received += socket.readAll();
        RawAnswer answer;
        // The first empty line separates head and body; the separator is 4 bytes long and belongs
        // to neither. Without it no body is reported.
        const qsizetype end = received.indexOf("\r\n\r\n");
        answer.head = received.left(end);
        answer.body = end < 0 ? QByteArray() : received.mid(end + 4);
        return answer;
    }

private slots:
    void initTestCase()
    {
        // The language decides which texts the server sends, and the expected titles and names in
        // these tests are the Arabic ones unless a test switches to English.
        TranslationService::instance()->init();
        TranslationService::instance()->setLanguage("ar");
        // Fixes the connectivity the client sees to a wired connection, so that the result does
        // not depend on the network of the machine running the tests.
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::ethernet});
        // A small media directory in the layout that scripts/prepare-media.sh makes.
        writeMedia("hls/lesson-1/index.m3u8",
                   "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nsegment000.ts\n#EXT-X-ENDLIST\n");
        // The segment and the picture only need to exist and be served; nothing here plays or
        // decodes them. The playlist and the PDF begin with their real signatures because tests
        // check those.
        writeMedia("hls/lesson-1/segment000.ts", QByteArray(4096, 'G'));
        writeMedia("pdf/course-syllabus.pdf", "%PDF-1.4\n%%EOF\n");
        writeMedia("images/course-2001.jpg", "\xFF\xD8\xFF\xE0 picture");
        // The server has to be running before the next lines, because its base address includes
        // the port it listens on. A failure here ends the whole run, since Qt Test skips the tests
        // when initTestCase fails.
        QVERIFY(m_server.start(kApiKey, {"--media", m_media.path()}));

        // Address and key are set before the REST service is created and before its first request
        // goes out.
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(kApiKey);
        m_hive = registry().put(new HiveServices(m_documents.path()), true);
        m_rest = new RestApiService(m_hive, this);
        RestPolicy policy;
        // A generous limit for one attempt, so that a slow machine does not turn into a retry and
        // thus into a second request in the server's log. Tests about time limits build a service
        // with a policy of their own.
        policy.attemptTimeout = std::chrono::seconds(10);
        m_rest->setPolicy(policy);
        m_shared = registry().put(new SharedRemoteDatasources(ConnectivityService::instance(), *m_rest), true);
        registry().put(new CurrentUserController(m_hive, m_shared), true);
    }

    // Qt Test calls this before every test and before every row of a data-driven one. Each
    // therefore starts as a guest with Arabic texts, whatever the one before left behind. Nothing
    // on the server is reset here.
    void init()
    {
        TranslationService::instance()->setLanguage("ar");
        forgetToken();
    }

    void cleanupTestCase() { m_server.stop(); }

    // ---- Accounts ------------------------------------------------------------------

    void signInGivesTokenAndProfileInTheAskedLanguage()
    {
        // A number typed with its leading zero belongs to the same account.
        const QString token = signIn("0" + kSara);
        // signIn returns the token only if it is a JSON string. The next check rules out the text
        // "null", which would be a non-empty string and pass this one.
        QVERIFY(!token.isEmpty());
        QVERIFY(token != "null");

        const Result<UserModel> profile = QCoro::waitFor(m_shared->getUserDataDesktop());
        QVERIFY2(profile.isSuccess(), qPrintable(profile.isFailure() ? profile.failure().message() : QString()));
        QCOMPARE(profile.value().id.value_or(0), 1001);
        QCOMPARE(profile.value().fullName.value_or(QString()), QStringLiteral("سارة الخطيب"));

        // The same account is read again with the other language set. The second name proves that
        // the language travels with each request and is not fixed when the session begins.
        TranslationService::instance()->setLanguage("en");
        const RestResponse english = get("panel/profile-setting");
        // The dotted path tells the handler where in the answer the record is: the object under
        // "user" inside "data".
        const auto user =
            ApiResponseHandler::handleSingleResponse<UserModel>(english, &UserModel::fromJson, "data.user");
        QVERIFY(user.isSuccess());
        QCOMPARE(user.value().fullName.value_or(QString()), QStringLiteral("Sara Al-Khatib"));
        QVERIFY(user.value().avatar->startsWith(m_server.origin() + "/store/images/"));
    }

    // Each row changes one thing about a login that would succeed. The last row leaves the message
    // empty because only its status is fixed; refusedSignIns then skips the comparison of the
    // text.
    void refusedSignIns_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << kSara << "lumeno2025"
                                        << "962" << 401 << "auth.unauthorized";
        QTest::newRow("unknown number") << "790000009" << kPassword << "962" << 401 << "auth.unauthorized";
        QTest::newRow("another country's code") << kSara << kPassword << "964" << 401 << "auth.unauthorized";
        QTest::newRow("device limit") << "793333333" << kPassword << "962" << 403
                                      << "device_limit_reached_please_try_again";
        QTest::newRow("no password") << kSara << ""
                                     << "962" << 422 << "";
    }
    void refusedSignIns()
    {
        QFETCH(QString, mobile);
        QFETCH(QString, password);
        QFETCH(QString, country);
        QFETCH(int, status);
        QFETCH(QString, message);
        const RestResponse response = post("login",
                                           json{{"username", mobile.toStdString()},
                                                {"password", password.toStdString()},
                                                {"country_code", country.toStdString()}});
        QCOMPARE(response.statusCode(), status);
        json body = parse(response);
        // The body is not const, so looking up a missing "data" key adds it as null. The check
        // thus holds for an answer without data as well as for one with an explicit null.
        QVERIFY(body["data"].is_null());
        if (!message.isEmpty())
            QCOMPARE(text(body["message"]), message);
        // A refused login is a validation failure for the client, never an authentication
        // failure that would log a signed-in user out.
        QVERIFY(!text(body["message"]).contains("Unauthenticated"));
    }

    // The panel endpoints want a live session: a missing, unknown, expired or ended one
    // gives 401 with "Unauthenticated".
    void tokenRule_data()
    {
        // The row "no token" needs no branch in tokenRule: init() has cleared the stored token, so
        // the requests go out without one.
        QTest::addColumn<QString>("state");
        QTest::newRow("no token") << "none";
        QTest::newRow("unknown token") << "unknown";
        QTest::newRow("expired token") << "expired";
        QTest::newRow("after logout") << "logged out";
    }
    void tokenRule()
    {
        QFETCH(QString, state);
        if (state == "unknown") {
            m_hive->setToken(QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
        } else if (state == "expired") {
            // Expires just the token of this sign-in, and the count in the answer proves that the
            // server found it. Without that check a request with a mistyped token could pass for
            // the expired case.
            const QString token = signIn(kSara);
            const auto answer = m_server.control("POST", "/control/expire-tokens", {{"token", token.toStdString()}});
            JSON_COMPARE(answer.body["expired"], 1);
        } else if (state == "logged out") {
            signIn(kSara);
            QCOMPARE(post("logout").statusCode(), 200);
        }
        // A mix of reading and changing endpoints, some outside the panel path. The bodies sent to
        // them are not complete for each one; that the answer is still 401 shows that the session
        // is checked before the body.
        const QList<std::pair<QByteArray, QString>> endpoints = {
            {"GET", "panel/profile-setting"}, {"GET", "panel/webinars/purchases"},
            {"GET", "panel/notifications"},   {"POST", "panel/notifications/5002/seen"},
            {"POST", "panel/comments"},       {"POST", "panel/comments/9001/report"},
            {"POST", "courses/2001/toggle"},
        };
        for (const auto &[method, path] : endpoints) {
            const RestResponse response = method == "GET" ? get(path) : post(path, json{{"comment", "x"}});
            QVERIFY2(response.statusCode() == 401, qPrintable(path));
            QVERIFY2(text(parse(response)["message"]).contains("Unauthenticated"), qPrintable(path));
        }
    }

    void expiredTokenLogsTheClientOut()
    {
        signIn(kSara);
        QVERIFY(QCoro::waitFor(m_shared->getUserDataDesktop()).isSuccess());
        // The server is shared with the earlier tests, some of which log out too, so the count is
        // compared with its value from before and not with a fixed number.
        const int logouts = m_server.requestCount("/api/development/logout");
        // Expires by number this time: every session of the student ends on the server while the
        // client still holds its token. The next profile request is the one that finds out.
        m_server.control("POST", "/control/expire-tokens", {{"mobile", kSara.toStdString()}});
        const Result<UserModel> profile = QCoro::waitFor(m_shared->getUserDataDesktop());
        QVERIFY(profile.isFailure());
        QCOMPARE(profile.failure().kind(), Failure::Kind::Auth);
        QVERIFY(profile.failure().message().contains("Unauthenticated"));
        // The failed request has to make the client drop its token by itself; the test does
        // nothing to clear it. The logout request is sent in the background, which is why its
        // arrival is polled for below.
        QVERIFY(!m_hive->getToken());
        // The client's logout went out with the old token, and the server took it.
        QTRY_COMPARE(m_server.requestCount("/api/development/logout"), logouts + 1);
    }

    // The switches given on the command line: a session lifetime, a fault rule, a speed limit.
    void switchesFromTheCommandLine()
    {
        // A server of its own, because a one-second session lifetime would end the sessions of all
        // other tests. Being local, it stops with this test.
        ServerProcess configured;
        QVERIFY(configured.start(kApiKey,
                                 {"--token-ttl", "1", "--fault", R"({"path": "pakages", "status": 502, "times": 1})",
                                  "--speed-limit", "10000000"}));
        const auto base = configured.apiBase();
        const QList<QPair<QByteArray, QByteArray>> key = {{"x-api-key", kApiKey.toUtf8()},
                                                          {"Content-Type", "application/json"}};
        // The rule fires once: the first answer is 502, the second 200. The requests are plain
        // ones, so nothing retries between them and each call is exactly one request to the
        // server.
        QCOMPARE(plainRequest("GET", base + "pakages", key).status, 502);
        QCOMPARE(plainRequest("GET", base + "pakages", key).status, 200);
        QCOMPARE(configured.control("GET", "/control/state").body["speed_limit"].get<long>(), 10000000L);

        const PlainAnswer login = plainRequest(
            "POST", base + "login", key, R"({"username":"791111111","password":"lumeno2026","country_code":"962"})");
        QCOMPARE(login.status, 200);
        const QByteArray token =
            QByteArray::fromStdString(json::parse(login.body.toStdString())["data"]["token"].get<std::string>());
        const auto withToken = key + QList<QPair<QByteArray, QByteArray>>{{"Authorization", "Bearer " + token}};
        QCOMPARE(plainRequest("GET", base + "panel/profile-setting", withToken).status, 200);
        // The lifetime given is 1 second. The request just before succeeds within it; after
        // waiting 1300 ms the same token is refused.
        QTest::qWait(1300);
        const PlainAnswer late = plainRequest("GET", base + "panel/profile-setting", withToken);
        QCOMPARE(late.status, 401);
        QVERIFY(late.body.contains("Unauthenticated"));
    }

    // Each row is a start that must not succeed, with a piece of the message it has to print. The
    // port 70000 lies beyond 65535, the largest there is. The rule "{status" fails as JSON, while
    // the one with cut and reset is valid JSON and fails because it names two actions.
    void startRefusedWithBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no API key") << QStringList{"--port", "0"} << "no API key";
        QTest::newRow("a configuration without a key")
            << QStringList{"--config", "/nonexistent/lumeno.json"} << "cannot read the configuration";
        QTest::newRow("a fault rule that is no JSON")
            << QStringList{"--api-key", "k", "--port", "0", "--fault", "{status"} << "not JSON";
        QTest::newRow("a fault rule with two actions")
            << QStringList{"--api-key", "k", "--port", "0", "--fault", R"({"cut": true, "reset": true})"} << "one of";
        QTest::newRow("a port out of range") << QStringList{"--api-key", "k", "--port", "70000"} << "--port";
        QTest::newRow("an unknown option") << QStringList{"--api-key", "k", "--verbose"} << "unknown option";
    }
    void startRefusedWithBadOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess process;
        // Both output channels are merged, so the message is found no matter which of them the
        // server writes it to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(LUMENO_SERVER), arguments);
        // A server that accepted the options would go on running and exceed these five seconds, so
        // a wrong start fails here instead of hanging the test.
        QVERIFY(process.waitForFinished(5000));
        QVERIFY(process.exitCode() != 0);
        const QString output = QString::fromUtf8(process.readAll());
        QVERIFY2(output.contains(message), qPrintable(output));
        QVERIFY(!output.contains("listening"));
    }

    // The row with a part of the key shows that the comparison covers the whole value and a
    // matching beginning is not enough.
    void apiKeyIsRequired_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("status");
        QTest::newRow("the configured key") << kApiKey.toUtf8() << 200;
        QTest::newRow("another key") << QByteArray("lmn-desktop-2026ab") << 403;
        QTest::newRow("no key") << QByteArray() << 403;
        QTest::newRow("a part of the key") << kApiKey.left(10).toUtf8() << 403;
    }
    void apiKeyIsRequired()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, status);
        QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
        // An empty key in the row means that the header is left out entirely, not that it is sent
        // without a value.
        if (!key.isEmpty())
            headers.append({"x-api-key", key});
        const PlainAnswer answer =
            plainRequest("POST", m_server.apiBase() + "login", headers,
                         R"({"username":"791111111","password":"lumeno2026","country_code":"962"})");
        QCOMPARE(answer.status, status);
        // A refused request is not carried out: no token is handed out.
        QCOMPARE(answer.body.contains("\"token\""), status == 200);
    }

    // ---- The student's data ----------------------------------------------------------

    void purchasesDecodeAsTheClientReadsThem()
    {
        // The whole chain is run: sign-in, the client's list decoder with its path into the
        // answer, then the records. The count of 7 belongs to this student's fixture data and
        // changes with it.
        signIn(kSara);
        const auto purchases = ApiResponseHandler::handleListResponse<PurchaseCourseModel>(
            get("panel/webinars/purchases"), &PurchaseCourseModel::fromJson, "data.purchases");
        QVERIFY(purchases.isSuccess());
        QCOMPARE(purchases.value().size(), 7);
        // These are the fields the client relies on for each purchase: the nested course is there
        // and agrees with the id beside it, and the picture is an absolute address on the server's
        // origin.
        for (const PurchaseCourseModel &purchase : purchases.value()) {
            QVERIFY(purchase.webinar);
            QCOMPARE(purchase.webinarId, purchase.webinar->id);
            QVERIFY(!purchase.webinar->title->isEmpty());
            QVERIFY(purchase.webinar->image->startsWith(m_server.origin()));
            QVERIFY(purchase.webinar->teacher);
            QCOMPARE(purchase.webinar->authHasBought, true);
        }
        // The 30 % off organic chemistry costs 31.5: a fractional price that stays fractional.
        const auto chemistry = std::find_if(purchases.value().begin(), purchases.value().end(),
                                            [](const PurchaseCourseModel &p) { return p.webinarId == 2007; });
        QVERIFY(chemistry != purchases.value().end());
        QCOMPARE(chemistry->totalAmount.value_or(QString()), QStringLiteral("31.5"));
        QVERIFY(chemistry->webinar->activeSpecialOffer);

        // The second half covers the student without purchases: the answer has to be a success
        // with an empty list, not a failure.
        forgetToken();
        signIn(kOmar, kPassword, "964");
        const auto none = ApiResponseHandler::handleListResponse<PurchaseCourseModel>(
            get("panel/webinars/purchases"), &PurchaseCourseModel::fromJson, "data.purchases");
        QVERIFY(none.isSuccess());
        QVERIFY(none.value().isEmpty());
    }

    void notificationsAndTheirReadMarks()
    {
        signIn(kSara);
        // Fetches the list anew on each call and maps each id to its status, so every use below
        // shows the server's state at that moment. A record whose fields have the wrong kinds gets
        // the status "bad", which none of the comparisons accept, and the reason goes to the log.
        const auto statuses = [this] {
            std::map<int, std::string> out;
            const json answer = parse(get("panel/notifications"));
            for (const json &n : answer["data"]["notifications"]) {
                const QString error = checkKinds(n,
                                                 {{"id", Kind::Integer},
                                                  {"title", Kind::Text},
                                                  {"message", Kind::Text},
                                                  {"type", Kind::Text},
                                                  {"status", Kind::Text},
                                                  {"created_at", Kind::Integer}});
                if (!error.isEmpty())
                    qWarning().noquote() << error;
                out[n["id"].get<int>()] = error.isEmpty() ? n["status"].get<std::string>() : "bad";
            }
            return out;
        };
        // Kept in a variable that is not const, because operator[] on a map needs to be able to
        // insert. An id that is missing reads as an empty string and fails the comparison.
        auto before = statuses();
        QCOMPARE(before.size(), std::size_t(8));
        QCOMPARE(std::count_if(before.begin(), before.end(), [](auto &e) { return e.second == "unread"; }), 4);
        QCOMPARE(before[5002], std::string("unread"));

        // The client's POST without a body sends the text null.
        const RestResponse seen = post("panel/notifications/5002/seen");
        JSON_COMPARE(parse(seen)["success"], true);
        QCOMPARE(statuses()[5002], std::string("read"));

        // Another student's notification is not Sara's to read.
        const RestResponse foreign = post("panel/notifications/5009/seen");
        QCOMPARE(foreign.statusCode(), 404);
        JSON_COMPARE(parse(foreign)["success"], false);

        // Read marks belong to their student: what is addressed to everyone and read by
        // Sara is still unread for Omar, and his reading changes nothing for her.
        forgetToken();
        signIn(kOmar, kPassword, "964");
        auto omar = statuses();
        QCOMPARE(omar.size(), std::size_t(4));
        QCOMPARE(omar[5001], std::string("unread"));
        QCOMPARE(post("panel/notifications/5001/seen").statusCode(), 200);
        QCOMPARE(statuses()[5001], std::string("read"));
        QCOMPARE(statuses()[5004], std::string("unread"));
        forgetToken();
        signIn(kSara);
        // count() is used because the notification has to be absent from her list, whatever its
        // status. It is the id that her attempt above was refused for.
        QCOMPARE(statuses().count(5009), std::size_t(0));
    }

    // ---- Catalogue ---------------------------------------------------------------------

    void catalogueQueries_data()
    {
        // Each row gives path, query, the place of the list in the answer, and the ids in the
        // exact order expected. Three rows together fix the paging: the first page holds ten
        // courses, the second the remaining four, and an offset of 40 gives an empty list, not an
        // error.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryParameters>("query");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QList<qint64>>("ids");
        using Q = QueryParameters;
        QTest::newRow("newest, first page")
            << "courses" << Q{{"offset", "0"}, {"limit", "10"}, {"sort", "newest"}} << "data"
            << QList<qint64>{2014, 2013, 2012, 2011, 2010, 2009, 2008, 2007, 2006, 2005};
        QTest::newRow("second page") << "courses" << Q{{"offset", "10"}, {"limit", "10"}} << "data"
                                     << QList<qint64>{2004, 2003, 2002, 2001};
        QTest::newRow("past the end") << "courses" << Q{{"offset", "40"}, {"limit", "10"}} << "data" << QList<qint64>{};
        QTest::newRow("free") << "courses" << Q{{"offset", "0"}, {"limit", "10"}, {"free", "1"}} << "data"
                              << QList<qint64>{2013, 2012, 2008, 2006, 2003};
        // Filtering comes before paging. The free courses are 2013, 2012, 2008, 2006, 2003; offset
        // 1 skips the first of them and limit 2 leaves 2012 and 2008.
        QTest::newRow("free, limit 2") << "courses" << Q{{"offset", "1"}, {"limit", "2"}, {"free", "1"}} << "data"
                                       << QList<qint64>{2012, 2008};
        QTest::newRow("best sellers") << "courses" << Q{{"offset", "0"}, {"limit", "3"}, {"sort", "bestsellers"}}
                                      << "data" << QList<qint64>{2003, 2008, 2002};
        QTest::newRow("best rated") << "courses" << Q{{"offset", "0"}, {"limit", "2"}, {"sort", "best_rates"}} << "data"
                                    << QList<qint64>{2005, 2001};
        QTest::newRow("discounted") << "courses" << Q{{"offset", "0"}, {"limit", "10"}, {"discount", "1"}} << "data"
                                    << QList<qint64>{2010, 2007, 2005, 2002};
        QTest::newRow("upcoming") << "courses" << Q{{"offset", "0"}, {"limit", "10"}, {"upcoming", "1"}} << "data"
                                  << QList<qint64>{2012};
        QTest::newRow("with points") << "courses" << Q{{"offset", "0"}, {"limit", "10"}, {"reward", "1"}} << "data"
                                     << QList<qint64>{2014};
        QTest::newRow("filter options")
            << "courses" << Q{{"offset", "0"}, {"limit", "10"}, {"filter_option[0]", "1"}, {"filter_option[1]", "6"}}
            << "data" << QList<qint64>{2014, 2013, 2009, 2008, 2001};
        // Bundles come in a nested list, hence the different payload path. The row after it
        // expects an empty list, which has to decode as a success.
        QTest::newRow("bundles") << "bundles" << Q{{"offset", "0"}, {"limit", "10"}} << "data.bundles"
                                 << QList<qint64>{2504, 2502, 2503, 2501};
        QTest::newRow("free bundles") << "bundles" << Q{{"offset", "0"}, {"limit", "10"}, {"free", "1"}}
                                      << "data.bundles" << QList<qint64>{};
        QTest::newRow("featured") << "featured-courses" << Q{} << "data" << QList<qint64>{2001, 2002, 2005, 2009, 2010};
    }
    void catalogueQueries()
    {
        QFETCH(QString, path);
        QFETCH(QueryParameters, query);
        QFETCH(QString, payload);
        QFETCH(QList<qint64>, ids);
        const auto courses =
            ApiResponseHandler::handleListResponse<CourseModel>(get(path, query), &CourseModel::fromJson, payload);
        // On a failure the client's own message is printed, which says more than a comparison of
        // an empty list would.
        QVERIFY2(courses.isSuccess(), qPrintable(courses.isFailure() ? courses.failure().message() : QString()));
        QCOMPARE(idsOf(courses.value()), ids);
    }

    void catalogueFollowsTheLanguageAndTheViewer()
    {
        // Course 2001 is the last of the four on the second page, so it is picked by position. The
        // lambda returns a copy of the record, because the decoded list ends with it.
        const auto titleOf2001 = [this] {
            const auto courses = ApiResponseHandler::handleListResponse<CourseModel>(
                get("courses", {{"offset", "10"}, {"limit", "10"}}), &CourseModel::fromJson, "data");
            return courses.value().last();
        };
        const CourseModel guest = titleOf2001();
        QCOMPARE(guest.title.value_or(QString()), QStringLiteral("أساسيات الجبر"));
        QCOMPARE(guest.priceString.value_or(QString()), QStringLiteral("25 د.أ"));
        QCOMPARE(guest.auth, false);
        // For a guest the field is absent altogether, which is different from false: there is no
        // account that could have bought the course.
        QVERIFY(!guest.authHasBought);
        // The language and the viewer change together here, so the second reading shows both
        // effects: the English title and price texts follow the language, and purchase, progress
        // and badges follow the account.
        TranslationService::instance()->setLanguage("en");
        signIn(kSara);
        const CourseModel sara = titleOf2001();
        QCOMPARE(sara.title.value_or(QString()), QStringLiteral("Algebra Foundations"));
        QCOMPARE(sara.authHasBought, true);
        QVERIFY(sara.progressPercent.value_or(0) > 0);
        QVERIFY(sara.badges && !sara.badges->isEmpty());
        QCOMPARE(sara.badges->first().badge->title.value_or(QString()), QStringLiteral("Bestseller"));

        // An offset that is no number is refused with 422 instead of being read as 0.
        const RestResponse bad = get("courses", {{"offset", "ten"}, {"limit", "10"}});
        QCOMPARE(bad.statusCode(), 422);
    }

    void packagesInstructorsAndReview()
    {
        const auto packages = ApiResponseHandler::handleListResponse<Datum>(get("pakages"), &Datum::fromJson, "data");
        QVERIFY(packages.isSuccess());
        QCOMPARE(packages.value().size(), 3);
        // Packages are compared by position, so the fixture's order matters: index 1 is the second
        // one.
        QCOMPARE(packages.value().at(1).price.value_or(0), 29.99);

        const auto instructors =
            ApiResponseHandler::handleListResponse<UserModel>(get("instructors"), &UserModel::fromJson, "data.users");
        QVERIFY(instructors.isSuccess());
        QCOMPARE(instructors.value().size(), 8);
        // The list has to contain at least one instructor without a biography and one without a
        // picture, so that the client's handling of missing values is exercised. The name is the
        // one field required for all.
        QVERIFY(std::any_of(instructors.value().begin(), instructors.value().end(),
                            [](const UserModel &u) { return !u.bio; }));
        QVERIFY(std::any_of(instructors.value().begin(), instructors.value().end(),
                            [](const UserModel &u) { return !u.avatar; }));
        for (const UserModel &user : instructors.value())
            QVERIFY(!user.fullName->isEmpty());

        QCOMPARE(QCoro::waitFor(m_shared->isReviewing()), false);
        // Switched through the control endpoint and put back two lines later. faultSwitches reads
        // the same flag and expects false, so leaving it on would break tests further down.
        m_server.control("POST", "/control/review", {{"is_reviewing", true}});
        QCOMPARE(QCoro::waitFor(m_shared->isReviewing()), true);
        m_server.control("POST", "/control/review", {{"is_reviewing", false}});
    }

    // ---- Course content ----------------------------------------------------------------

    void contentTreeHasEveryKindOfLesson()
    {
        signIn(kSara);
        const RestResponse response = get("courses/2001/content");
        QCOMPARE(response.statusCode(), 200);
        const json chapters = parse(response)["data"];
        QVERIFY(chapters.is_array() && chapters.size() >= 3);
        // Counters filled while walking the tree: how many items of each kind there are, how deep
        // it goes and how many are read. They are checked after the loop, because no single item
        // can show that every kind occurs.
        int videos = 0, pdfs = 0, sessions = 0, hidden = 0, deepest = 0, read = 0;
        for (const json &chapter : chapters) {
            // The expected value is the empty string that checkKinds returns when everything fits;
            // a misfit prints the key and its value.
            QCOMPARE(checkKinds(chapter,
                                {{"type", Kind::Text},
                                 {"id", Kind::Integer},
                                 {"title", Kind::Text},
                                 {"topics_count", Kind::Integer},
                                 {"created_at", Kind::Integer},
                                 {"check_all_contents_pass", Kind::Integer},
                                 {"items", Kind::List}}),
                     QString());
            // The comparisons inside the lambda return from the lambda alone when they fail. The
            // test is then marked as failed while the walk goes on with the next item.
            walkItems(chapter["items"], [&](const json &item, int depth) {
                QCOMPARE(checkKinds(item,
                                    {{"can", Kind::Object},
                                     {"auth_has_read", Kind::Boolean},
                                     {"type", Kind::Text},
                                     {"created_at", Kind::Integer},
                                     {"link", Kind::Text},
                                     {"id", Kind::Integer},
                                     {"title", Kind::Text},
                                     {"file_type", Kind::Text},
                                     {"storage", Kind::Text},
                                     {"volume", Kind::Text},
                                     {"video_link", Kind::Text},
                                     {"video_link_iframe", Kind::Text},
                                     {"summary", Kind::Text},
                                     {"downloadable", Kind::Integer},
                                     {"time", Kind::Integer},
                                     {"question_count", Kind::Integer},
                                     {"date", Kind::Integer},
                                     {"access_after_day", Kind::Integer},
                                     {"check_previous_parts", Kind::Integer},
                                     {"status", Kind::Text},
                                     {"sub_items", Kind::List}}),
                         QString());
                JSON_COMPARE(item["can"]["view"], true);
                deepest = std::max(deepest, depth);
                // Counts items marked as read; a null here is not equal to true and adds nothing.
                read += item["auth_has_read"] == true;
                if (item["file_type"] == "video") {
                    ++videos;
                    // Video links are absolute and lead to the media path, while a PDF's link is
                    // only a path. Whoever opens a PDF has to put the origin in front, as the
                    // request at the end of this test does.
                    QVERIFY(text(item["video_link"]).startsWith(m_server.origin() + "/media/hls/"));
                } else if (item["file_type"] == "pdf") {
                    ++pdfs;
                    QVERIFY(text(item["video_link"]).startsWith("/store/files/"));
                } else if (item["type"] == "session") {
                    ++sessions;
                    QVERIFY(item["date"].is_number_integer());
                } else if (item["type"] == "text_lesson" && item["sub_items"].empty()) {
                    ++hidden;
                }
            });
        }
        QVERIFY(videos >= 3);
        QVERIFY(pdfs >= 2);
        QVERIFY(sessions >= 1);
        QCOMPARE(hidden, 1);
        // Depth counts from 0 for a chapter's own items, so 2 means an item within two nested
        // lessons.
        QCOMPARE(deepest, 2);
        QCOMPARE(read, 4);

        // A PDF lesson's file comes from the web origin, with no platform headers.
        const json *pdf = findItem(chapters, [](const json &item) { return item["file_type"] == "pdf"; });
        const PlainAnswer file = plainRequest("GET", m_server.origin() + text((*pdf)["video_link"]));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.contentType, QByteArray("application/pdf"));
        QVERIFY(file.body.startsWith("%PDF"));
    }

    void contentForOthersAndUnknownCourses()
    {
        // A guest and a student who did not buy the course see the outline, locked.
        const json guest = contentOf(2004);
        QVERIFY(!guest.empty());
        JSON_COMPARE(guest[0]["items"][0]["can"]["view"], false);
        // Null and not false: without an account there is no read state to report.
        QVERIFY(guest[0]["items"][0]["auth_has_read"].is_null());
        signIn(kOmar, kPassword, "964");
        JSON_COMPARE(contentOf(2004)[0]["items"][0]["can"]["view"], false);
        // A free course opens for any signed-in student.
        JSON_COMPARE(contentOf(2003)[0]["items"][0]["can"]["view"], true);

        // An unknown number, an empty id and an id that is no number all have to end in the same
        // 404 with a message, so the client needs no special case for a malformed address.
        for (const QString &path : {QStringLiteral("courses/9999/content"), QStringLiteral("courses//content"),
                                    QStringLiteral("courses/abc/content")}) {
            const RestResponse response = get(path);
            QVERIFY2(response.statusCode() == 404, qPrintable(path));
            QVERIFY(parse(response).contains("message"));
        }
    }

    void readTogglesAreKeptPerStudent()
    {
        signIn(kSara);
        const json chapters = contentOf(2002);
        // Picks an item of the given type that is still unread, wherever it is in the tree, so the
        // test does not depend on fixed ids. The pointers it returns lead into chapters, which
        // stays unchanged and alive to the end of the test.
        const auto unread = [&](const char *type) {
            return findItem(
                chapters, [type](const json &item) { return item["type"] == type && item["auth_has_read"] == false; });
        };
        const json *file = unread("file");
        const json *lesson = unread("text_lesson");
        const json *session = unread("session");
        QVERIFY(file && lesson && session);
        // The id is sent as text and the kind goes in "item": file_id, text_lesson_id or
        // session_id. fixtureContentTrees and toggleRecordKeepsTheRawBody cover further forms of
        // the id.
        const auto toggle = [this](const json &item, const char *kind, bool status) {
            return post(
                "courses/2002/toggle",
                json{{"item", kind}, {"item_id", std::to_string(item["id"].get<long long>())}, {"status", status}});
        };
        QCOMPARE(toggle(*file, "file_id", true).statusCode(), 200);
        QCOMPARE(toggle(*lesson, "text_lesson_id", true).statusCode(), 200);
        QCOMPARE(toggle(*session, "session_id", true).statusCode(), 200);
        // The tree is fetched again because chapters still holds the state from before the
        // toggles.
        const json after = contentOf(2002);
        for (const json *item : {file, lesson, session}) {
            const int id = (*item)["id"];
            JSON_COMPARE((*findItem(after, [id](const json &i) { return i["id"] == id; }))["auth_has_read"], true);
        }
        QCOMPARE(toggle(*file, "file_id", false).statusCode(), 200);
        const int fileId = (*file)["id"];
        // findItem points into a temporary tree here. That works because the comparison copies the
        // value within the same expression, before the temporary is destroyed.
        JSON_COMPARE(
            (*findItem(contentOf(2002), [fileId](const json &i) { return i["id"] == fileId; }))["auth_has_read"],
            false);

        // The kind key must name the item's type, and the item must be the course's.
        QCOMPARE(toggle(*file, "text_lesson_id", true).statusCode(), 404);
        QCOMPARE(post("courses/2002/toggle", json{{"item", "file_id"}, {"item_id", "20010011"}, {"status", true}})
                     .statusCode(),
                 404);
        // The refusals differ by cause: 404 for an item that does not fit the kind or the course,
        // 422 for an id that is no number, 403 for a course the student may not open.
        QCOMPARE(
            post("courses/2002/toggle", json{{"item", "file_id"}, {"item_id", "x"}, {"status", true}}).statusCode(),
            422);
        // A paid course that was not bought cannot be marked.
        QCOMPARE(post("courses/2004/toggle", json{{"item", "file_id"}, {"item_id", "20040011"}, {"status", true}})
                     .statusCode(),
                 403);

        // Omar's view of the same course is his own.
        forgetToken();
        signIn(kOmar, kPassword, "964");
        // The course is free, so it can be marked without a purchase. The same item then has to be
        // unread for the other student, which proves that the mark is stored per account.
        QCOMPARE(post("courses/2003/toggle", json{{"item", "file_id"}, {"item_id", "20030022"}, {"status", true}})
                     .statusCode(),
                 200);
        forgetToken();
        signIn(kSara);
        JSON_COMPARE((*findItem(contentOf(2003), [](const json &i) { return i["id"] == 20030022; }))["auth_has_read"],
                     false);
    }

    // Requests served at once on several threads lose nothing.
    void concurrentChangesAreAllKept()
    {
        signIn(kSara);
        std::vector<int> ids;
        // The tree is a temporary that lives until the walk is over; only the ids are copied out
        // of it.
        walkItems(contentOf(2005)[1]["items"], [&ids](const json &item, int) {
            if (item["type"] == "file")
                ids.push_back(item["id"]);
        });
        QVERIFY(ids.size() >= 3);
        // QCoro tasks start running when they are created, so by the time the first one is waited
        // for, all the requests are on their way. Waiting for each one as it is made would send
        // them one after another and test nothing about threads.
        std::vector<QCoro::Task<RestResponse>> requests;
        for (int id : ids)
            requests.push_back(m_rest->post(
                "courses/2005/toggle", json{{"item", "file_id"}, {"item_id", std::to_string(id)}, {"status", true}}));
        for (int id : {5005, 5006, 5008})
            requests.push_back(m_rest->post(QStringLiteral("panel/notifications/%1/seen").arg(id)));
        for (auto &request : requests)
            QCOMPARE(QCoro::waitFor(std::move(request)).statusCode(), 200);

        // Read back only after every request has been answered. A change lost between two threads
        // would show here as an item still unread, although its request had been answered with
        // 200.
        const json chapters = contentOf(2005);
        for (int id : ids)
            JSON_COMPARE((*findItem(chapters, [id](const json &i) { return i["id"] == id; }))["auth_has_read"], true);
        const json notifications = parse(get("panel/notifications"));
        for (const json &n : notifications["data"]["notifications"]) {
            if (n["id"] == 5005 || n["id"] == 5006 || n["id"] == 5008)
                JSON_COMPARE(n["status"], "read");
        }
    }

    // ---- Fixture courses -----------------------------------------------------------------

    // The fixture courses are in no public list, for a guest or for their buyer, and are
    // exactly what the fixture student bought; she may open every one of them.
    void fixtureCoursesAreUnlistedButBought()
    {
        using Q = QueryParameters;
        // A limit of 100 is meant to bring each list in one page; the catalogue rows above show 14
        // listed courses. The sortings and filters are included because each is a way for an
        // unlisted course to slip in.
        const QList<std::tuple<QString, Q, QString>> lists = {
            {"courses", Q{{"offset", "0"}, {"limit", "100"}}, "data"},
            {"courses", Q{{"offset", "0"}, {"limit", "100"}, {"sort", "bestsellers"}}, "data"},
            {"courses", Q{{"offset", "0"}, {"limit", "100"}, {"sort", "best_rates"}}, "data"},
            {"courses", Q{{"offset", "0"}, {"limit", "100"}, {"sort", "inexpensive"}}, "data"},
            {"courses", Q{{"offset", "0"}, {"limit", "100"}, {"downloadable", "1"}}, "data"},
            {"courses",
             Q{{"offset", "0"},
               {"limit", "100"},
               {"filter_option[0]", "1"},
               {"filter_option[1]", "2"},
               {"filter_option[2]", "3"},
               {"filter_option[3]", "4"}},
             "data"},
            {"featured-courses", Q{}, "data"},
            {"bundles", Q{{"offset", "0"}, {"limit", "100"}}, "data.bundles"},
        };
        // The guest's round comes first, relying on init() having cleared the token. The session
        // opened in the second round stays for the purchases and contents checked afterwards.
        for (const bool signedIn : {false, true}) {
            if (signedIn)
                QVERIFY(!signIn(kReem).isEmpty());
            for (const auto &[path, query, payload] : lists) {
                const auto courses = ApiResponseHandler::handleListResponse<CourseModel>(
                    get(path, query), &CourseModel::fromJson, payload);
                QVERIFY(courses.isSuccess());
                // An empty list would satisfy the loop below without checking anything, so it
                // counts as a failure.
                QVERIFY(!courses.value().isEmpty());
                for (const qint64 id : idsOf(courses.value()))
                    QVERIFY2(!kFixtureCourses.contains(id),
                             qPrintable(QStringLiteral("%1 lists %2").arg(path).arg(id)));
            }
        }

        const auto purchases = ApiResponseHandler::handleListResponse<PurchaseCourseModel>(
            get("panel/webinars/purchases"), &PurchaseCourseModel::fromJson, "data.purchases");
        QVERIFY(purchases.isSuccess());
        QSet<qint64> bought;
        for (const PurchaseCourseModel &purchase : purchases.value()) {
            QVERIFY(purchase.webinar);
            QCOMPARE(purchase.webinar->authHasBought, true);
            bought.insert(purchase.webinarId.value_or(-1));
        }
        // The number and the set are both compared: a course bought twice would vanish in the set,
        // but not in the number.
        QCOMPARE(purchases.value().size(), kFixtureCourses.size());
        QCOMPARE(bought, kFixtureCourses);
        for (const qint64 id : kFixtureCourses)
            JSON_COMPARE(contentOf(int(id))[0]["items"][0]["can"]["view"], true);
    }

    // The shapes the content screen is tried on.
    void fixtureContentTrees()
    {
        signIn(kReem);
        // Every video of a tree as "<id>@<depth>", the id as its JSON text.
        const auto videosOf = [](const json &chapters) {
            QStringList videos;
            for (const json &chapter : chapters) {
                walkItems(chapter["items"], [&videos](const json &item, int depth) {
                    if (item["file_type"] == "video")
                        videos << QStringLiteral("%1@%2").arg(QString::fromStdString(item["id"].dump())).arg(depth);
                });
            }
            return videos;
        };

        // 2901: the only video, two text lessons deep, after a PDF, a live session and an
        // empty text lesson in the first chapter; the second chapter holds a PDF only.
        const json deep = contentOf(2901);
        QCOMPARE(deep.size(), std::size_t(2));
        JSON_COMPARE(deep[0]["id"], 29010001);
        const json &first = deep[0]["items"];
        QCOMPARE(first.size(), std::size_t(4));
        JSON_COMPARE(first[0]["file_type"], "pdf");
        JSON_COMPARE(first[1]["type"], "session");
        JSON_COMPARE(first[2]["type"], "text_lesson");
        JSON_COMPARE(first[2]["sub_items"], json::array());
        JSON_COMPARE(first[3]["id"], 29010014);
        JSON_COMPARE(first[3]["sub_items"][0]["id"], 29010141);
        JSON_COMPARE(first[3]["sub_items"][0]["sub_items"][0]["id"], 29011411);
        QCOMPARE(videosOf(deep), QStringList{"29011411@2"});
        JSON_COMPARE(deep[1]["items"].size(), 1);
        JSON_COMPARE(deep[1]["items"][0]["file_type"], "pdf");

        // 2902: PDFs, sessions and text lessons with sub-items, and no video.
        const json noVideo = contentOf(2902);
        std::map<std::string, int> kinds;
        for (const json &chapter : noVideo) {
            walkItems(chapter["items"], [&kinds](const json &item, int depth) {
                // Files are counted by their file type, everything else by its type. "nested" is
                // an extra counter for items below depth 0, so one item can raise two counters.
                ++kinds[item["type"] == "file" ? item["file_type"].get<std::string>()
                                               : item["type"].get<std::string>()];
                if (depth > 0)
                    ++kinds["nested"];
            });
        }
        QCOMPARE(videosOf(noVideo), QStringList());
        QVERIFY(kinds["pdf"] >= 2 && kinds["session"] >= 2 && kinds["text_lesson"] >= 2 && kinds["nested"] >= 2);

        // 2903: one item deep inside sends its id as text, the others as numbers; a toggle
        // that names it is taken.
        QStringList textIds;
        int numberIds = 0;
        for (const json &chapter : contentOf(2903)) {
            walkItems(chapter["items"], [&](const json &item, int) {
                if (item["id"].is_string())
                    textIds << text(item["id"]);
                else if (item["id"].is_number_integer())
                    ++numberIds;
            });
        }
        QCOMPARE(textIds, QStringList{"29032111"});
        QCOMPARE(numberIds, 6);
        // Marks the item as read and then unread again. Both directions are checked against a
        // fresh tree, and the item ends up unread.
        for (const bool status : {true, false}) {
            QCOMPARE(post("courses/2903/toggle", json{{"item", "file_id"}, {"item_id", "29032111"}, {"status", status}})
                         .statusCode(),
                     200);
            // The id is compared with a JSON string; comparing with the number 29032111 would
            // match nothing, because the JSON library treats a text and a number as different
            // values.
            JSON_COMPARE(
                (*findItem(contentOf(2903), [](const json &i) { return i["id"] == "29032111"; }))["auth_has_read"],
                status);
        }

        // 2904: 40 chapters of 25 video lessons, numbered, every id its own.
        TranslationService::instance()->setLanguage("en");
        const json bulk = contentOf(2904);
        QCOMPARE(bulk.size(), std::size_t(40));
        // Filled over all chapters: 40 times 25 items make 1000 ids, and an id used twice anywhere
        // would leave the set smaller.
        std::set<long long> ids;
        for (const json &chapter : bulk) {
            QCOMPARE(chapter["items"].size(), std::size_t(25));
            JSON_COMPARE(chapter["topics_count"], 25);
            for (const json &item : chapter["items"]) {
                JSON_COMPARE(item["file_type"], "video");
                QVERIFY(text(item["video_link"]).startsWith(m_server.origin() + "/media/hls/lesson-"));
                ids.insert(item["id"].get<long long>());
            }
        }
        QCOMPARE(ids.size(), std::size_t(1000));
        // Indexes count from 0 and titles from 1, so index 39 is "Chapter 40" and its item 24 is
        // "Lesson 40.25".
        JSON_COMPARE(bulk[39]["title"], "Chapter 40");
        JSON_COMPARE(bulk[39]["items"][24]["title"], "Lesson 40.25");

        // 2905: titles that are awkward as file names, a null one, the large handout and a video.
        const json downloads = contentOf(2905);
        json titles = json::array();
        for (const json &item : downloads[0]["items"]) {
            JSON_COMPARE(item["file_type"], "pdf");
            titles.push_back(item["title"]);
        }
        QCOMPARE(titles.size(), std::size_t(8));
        // The fifth title is 300 Arabic letters long. It is checked by length and letter range,
        // then removed, so that the remaining seven can be compared as one list, null included.
        const QString arabic = text(titles[4]);
        QCOMPARE(arabic.size(), 300);
        QVERIFY(std::all_of(arabic.begin(), arabic.end(),
                            [](QChar c) { return c.unicode() >= 0x0621 && c.unicode() <= 0x064A; }));
        titles.erase(4);
        JSON_COMPARE(titles,
                     json::array({"../../etc/passwd", "a/b\\c", "   ", "CON", "line one\nline two",
                                  "Course syllabus copy", nullptr}));
        const json *handout = findItem(downloads, [](const json &i) { return i["id"] == 29050021; });
        QVERIFY(handout);
        JSON_COMPARE((*handout)["video_link"], "/store/files/large-handout.pdf");
        QCOMPARE(videosOf(downloads).size(), 1);
    }

    // The large handout is no prepared file: the server sends whatever file of that name
    // the media hold, and 404 while there is none.
    void largeHandoutComesFromTheMedia()
    {
        const QString url = m_server.origin() + "/store/files/large-handout.pdf";
        // Makes sure that the file is missing, whatever an earlier test left. The server has to
        // notice both its absence and, a moment later, its arrival without a restart.
        QFile::remove(m_media.filePath("pdf/large-handout.pdf"));
        QCOMPARE(plainRequest("GET", url).status, 404);
        // 24 MiB, and patterned so that a piece sent twice, left out or out of place changes the
        // comparison. A uniform filling would hide a swap of two pieces.
        const QByteArray content = patterned(24 * 1024 * 1024);
        writeMedia("pdf/large-handout.pdf", content);
        const PlainAnswer answer = plainRequest("GET", url);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.contentType, QByteArray("application/pdf"));
        QVERIFY(answer.body == content);
    }

    // Every read toggle is recorded under the request log's running number, with its body
    // byte for byte and its answer's status, whatever became of it.
    void toggleRecordKeepsTheRawBody()
    {
        const QString token = signIn(kReem);
        QVERIFY(!token.isEmpty());
        // A rule left over from before could answer one of the four toggles and spoil the expected
        // statuses, so the list is emptied first.
        QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200);
        const QList<QPair<QByteArray, QByteArray>> headers = {{"x-api-key", kApiKey.toUtf8()},
                                                              {"Authorization", "Bearer " + token.toUtf8()}};
        struct Sent {
            QString course;
            QByteArray body;
            json recorded; // the body as recorded
            int status;
        };
        // The line break and the uneven spacing are there on purpose: a server that parsed the
        // body and wrote it out again would lose them, and the recorded text would differ.
        const QByteArray spaced = "{\"item\": \"text_lesson_id\",\n  \"item_id\": 29010014, \"status\": false}";
        // Each row ends differently: accepted with a textual id, accepted with a numeric one,
        // refused as incomplete JSON, and answered by a fault rule. The third also uses a course
        // id that is no number and still gets 400, so the body is what it fails on.
        const QList<Sent> sent = {
            {"2903", R"({"status":true,"item_id":"29032111","item":"file_id"})",
             R"({"status":true,"item_id":"29032111","item":"file_id"})", 200},
            {"2901", spaced, spaced.toStdString(), 200},
            {"abc", R"({"item":)", R"({"item":)", 400},
            // Answered by a fault switch before its body was read: no body to show.
            {"2905", "{}", nullptr, 503},
        };
        // The log and the toggle record both hold entries from earlier tests. Taking the last
        // running number now lets the loops below keep only what this test sends.
        const qint64 before = m_server.lastSeq();
        for (const Sent &toggle : sent) {
            // The rule is set just before the one request it is meant for, and with a count of 1
            // it is gone afterwards.
            if (toggle.status == 503)
                QCOMPARE(m_server
                             .control("POST", "/control/faults",
                                      {{"path", "courses/2905/toggle"}, {"status", 503}, {"times", 1}})
                             .status,
                         200);
            // Sent as plain requests, so the bytes of the body reach the server exactly as written
            // above and nothing is repeated on a 503.
            const QString url = m_server.apiBase() + "courses/" + toggle.course + "/toggle";
            QCOMPARE(plainRequest("POST", url, headers, toggle.body).status, toggle.status);
        }

        QList<json> logged;
        for (const json &request : m_server.requests(QStringLiteral("/api/development/courses/"))) {
            if (request["seq"].get<qint64>() > before)
                logged << request;
        }
        const json toggles = m_server.control("GET", "/control/toggles").body["toggles"];
        QList<json> recorded;
        for (const json &toggle : toggles) {
            if (toggle["seq"].get<qint64>() > before)
                recorded << toggle;
        }
        QCOMPARE(logged.size(), sent.size());
        QCOMPARE(recorded.size(), sent.size());
        // The requests were sent one after another, so all three lists are in the same order and
        // can be compared by index. The running number in the record has to be the one from the
        // request log, which is what ties the two together.
        for (qsizetype i = 0; i < sent.size(); ++i) {
            JSON_COMPARE(recorded[i],
                         (json{{"seq", logged[i]["seq"]},
                               {"course", sent[i].course.toStdString()},
                               {"body", sent[i].recorded},
                               {"status", sent[i].status}}));
        }
    }

    // ---- Blog ----------------------------------------------------------------------------

    void blogPagesCategoriesAndComments()
    {
        // Kept across the pages: an article that appears on two of them fails at the insertion
        // below.
        std::set<int> seen;
        // Starts at the largest value so that the first article passes. After that each creation
        // time may be at most the one before, across page borders too; equal times are allowed.
        std::int64_t previous = std::numeric_limits<std::int64_t>::max();
        // The blog holds 23 articles: two full pages, three on the third, and an empty fourth page
        // that still has to answer with success.
        const QList<int> pageSizes = {10, 10, 3, 0};
        for (int page = 0; page < pageSizes.size(); ++page) {
            // The client puts the query in the path itself.
            const json answer = parse(get(QStringLiteral("blogs?offset=%1&limit=10").arg(page * 10)));
            JSON_COMPARE(answer["success"], true);
            QCOMPARE(int(answer["data"].size()), pageSizes[page]);
            for (const json &article : answer["data"]) {
                QCOMPARE(checkKinds(article,
                                    {{"id", Kind::Integer},
                                     {"title", Kind::Text},
                                     {"image", Kind::Text},
                                     {"description", Kind::Text},
                                     {"content", Kind::Text},
                                     {"created_at", Kind::Integer},
                                     {"locale", Kind::Text},
                                     {"author", Kind::Object},
                                     {"comment_count", Kind::Integer},
                                     {"comments", Kind::List},
                                     {"category", Kind::Text},
                                     {"badges", Kind::List}}),
                         QString());
                QVERIFY(seen.insert(article["id"].get<int>()).second);
                QVERIFY(article["created_at"].get<std::int64_t>() <= previous);
                previous = article["created_at"];
                decode<UserModel>(article["author"]);
                for (const json &badge : article["badges"])
                    QVERIFY(decode<CustomBadges>(badge).badge);
            }
        }
        const json categories = parse(get("blogs/categories"));
        JSON_COMPARE(categories["success"], true);
        QCOMPARE(categories["data"].size(), std::size_t(5));

        // Article 7001: two comments with a reply each; every reply is also a top-level comment.
        const json first = parse(get("blogs?offset=0&limit=10"))["data"][0];
        JSON_COMPARE(first["id"], 7001);
        JSON_COMPARE(first["comment_count"], 4);
        // Maps a top-level comment's id to the ids of its replies. Only comments with replies get
        // an entry.
        std::map<int, std::vector<int>> replies;
        std::set<int> topLevel;
        for (const json &comment : first["comments"]) {
            QCOMPARE(checkKinds(comment,
                                {{"id", Kind::Integer},
                                 {"status", Kind::Text},
                                 {"comment_user_type", Kind::Text},
                                 {"create_at", Kind::Integer},
                                 {"comment", Kind::Text},
                                 {"blog", Kind::Object},
                                 {"webinar", Kind::Object},
                                 {"user", Kind::Object},
                                 {"replies", Kind::List}}),
                     QString());
            topLevel.insert(comment["id"].get<int>());
            decode<UserModel>(comment["user"]);
            for (const json &reply : comment["replies"]) {
                QCOMPARE(checkKinds(reply,
                                    {{"id", Kind::Integer},
                                     {"comment_user_type", Kind::Text},
                                     {"user", Kind::Object},
                                     {"create_at", Kind::Integer},
                                     {"comment", Kind::Text}}),
                         QString());
                replies[comment["id"]].push_back(reply["id"]);
            }
        }
        // The count of 4 above matches these four top-level entries, so a reply is counted once
        // although it appears both on its own and under its parent.
        QCOMPARE(topLevel, (std::set<int>{9001, 9002, 9003, 9004}));
        QCOMPARE(replies[9001], std::vector<int>{9002});
        QCOMPARE(replies[9003], std::vector<int>{9004});
    }

    void commentsAndReportsAreStored()
    {
        signIn(kOmar, kPassword, "964");
        // A null reply_id makes a comment on the article itself, a number makes a reply to that
        // comment. Both ids are taken as JSON so that null can be passed.
        const auto comment = [this](json articleId, json replyId, const std::string &text) {
            return post("panel/comments",
                        json{{"item_id", articleId}, {"item_name", "blog"}, {"comment", text}, {"reply_id", replyId}});
        };
        const RestResponse posted = comment(7003, nullptr, "سؤال: هل أحتاج خبرة سابقة؟");
        QCOMPARE(posted.statusCode(), 200);
        JSON_COMPARE(parse(posted)["success"], true);
        QVERIFY(!text(parse(posted)["message"]).isEmpty());
        const int newId = parse(posted)["data"]["id"];
        QCOMPARE(comment(7003, newId, "  لا، الدورة تبدأ من الصفر  ").statusCode(), 200);

        // The article is picked by its position: offset 2 with limit 1 is the third in the list,
        // and the next line makes sure that it is the right one.
        const json article = parse(get("blogs?offset=2&limit=1"))["data"][0];
        JSON_COMPARE(article["id"], 7003);
        // The article had one comment before; the new one and the reply to it make 3. They follow
        // in the order they were written, hence indexes 1 and 2, and the reply is found again
        // under its parent with the same id.
        JSON_COMPARE(article["comment_count"], 3);
        const json &mine = article["comments"][1];
        JSON_COMPARE(mine["id"], newId);
        JSON_COMPARE(mine["user"]["id"], 1002);
        QCOMPARE(mine["replies"].size(), std::size_t(1));
        // The reply was sent with two spaces on either side and comes back without them. A comment
        // of nothing but spaces is therefore empty, which gives the 422 below.
        JSON_COMPARE(mine["replies"][0]["comment"], "لا، الدورة تبدأ من الصفر");
        JSON_COMPARE(article["comments"][2]["id"], mine["replies"][0]["id"]);

        QCOMPARE(comment(7003, nullptr, "   ").statusCode(), 422);
        QCOMPARE(comment(7999, nullptr, "hello").statusCode(), 404);
        // The comment exists but belongs to article 7001, so as a parent for a reply under 7003 it
        // is not found.
        QCOMPARE(comment(7003, 9001, "a reply to another article's comment").statusCode(), 404);
        JSON_COMPARE(parse(comment(7003, nullptr, "   "))["success"], false);

        const RestResponse report =
            post(QStringLiteral("panel/comments/%1/report").arg(newId), json{{"message", "spam"}});
        JSON_COMPARE(parse(report)["success"], true);
        QVERIFY(!text(parse(report)["message"]).isEmpty());
        QCOMPARE(post("panel/comments/9001/report", json{{"message", ""}}).statusCode(), 422);
        QCOMPARE(post("panel/comments/12345/report", json{{"message", "spam"}}).statusCode(), 404);
        const json reports = m_server.control("GET", "/control/state").body["platform"]["reports"];
        // Two of the three reports were refused; the state must hold the accepted one and nothing
        // else.
        QCOMPARE(reports.size(), std::size_t(1));
        JSON_COMPARE(reports[0]["comment_id"], newId);
    }

    // ---- Password reset ------------------------------------------------------------------

    void passwordResetWithTheCodeFromTheConsole()
    {
        // Opened before the reset and kept aside, so that it can be shown later that the new
        // password also ended this session.
        const QString oldToken = signIn(kOmar, kPassword, "964");
        forgetToken();
        const json number = {{"mobile", kOmar.toStdString()}, {"country_code", "964"}};
        // The number exists under 964 only. With another country's code it is unknown, and no code
        // is printed for it.
        QCOMPARE(post("send-otp", json{{"mobile", kOmar.toStdString()}, {"country_code", "962"}}).statusCode(), 404);
        QCOMPARE(post("send-otp", number).statusCode(), 200);
        // The code is taken from the console line, the one place where the server hands it out.
        // The pattern wants exactly five digits, ended by a word boundary.
        const QRegularExpressionMatch printed = m_server.waitForLine(
            QRegularExpression(QStringLiteral(R"(One-time code for \+964 7701234567: (\d{5})\b)")));
        QVERIFY(printed.hasMatch());
        const std::string code = printed.captured(1).toStdString();
        // A guess that is certain to be wrong: if the code happens to be 12345, the other value is
        // used.
        const std::string wrong = code == "12345" ? "54321" : "12345";

        const auto validate = [&](const std::string &c) {
            return post("validate-user", json{{"code", c}, {"mobile", kOmar.toStdString()}, {"country_code", "964"}});
        };
        const auto reset = [&](const std::string &c, const std::string &password, const std::string &confirmation) {
            return post("reset-password-mobile",
                        json{{"mobile", kOmar.toStdString()},
                             {"country_code", "964"},
                             {"password", password},
                             {"password_confirmation", confirmation},
                             {"code", c}});
        };
        // The client has to see a wrong code as a validation failure, not an authentication
        // failure, and checking the right one must not use it up, because the resets below still
        // need it.
        const auto refused = ApiResponseHandler::handleSingleResponse<None>(validate(wrong));
        QVERIFY(refused.isFailure());
        QCOMPARE(refused.failure().kind(), Failure::Kind::Validation);
        QVERIFY(ApiResponseHandler::handleSingleResponse<None>(validate(code)).isSuccess());

        // Neither a confirmation that differs nor a wrong code uses up the right one: the third
        // call succeeds with it. That call also shows that a password of five letters is accepted
        // here.
        QCOMPARE(reset(code, "new-pass-1", "new-pass-2").statusCode(), 422);
        QCOMPARE(reset(wrong, "new-pass-1", "new-pass-1").statusCode(), 422);
        const RestResponse done = reset(code, "short", "short");
        QCOMPARE(done.statusCode(), 200);
        QVERIFY(!text(parse(done)["message"]).isEmpty());
        // The code is used up, the old password and the old session are gone.
        QCOMPARE(reset(code, "again-123", "again-123").statusCode(), 422);
        QVERIFY(signIn(kOmar, kPassword, "964").isEmpty());
        // Puts the old session's token back into the client to ask the server about it; it has to
        // be refused although it was never logged out.
        m_hive->setToken(oldToken);
        QCOMPARE(get("panel/profile-setting").statusCode(), 401);
        forgetToken();
        QVERIFY(!signIn(kOmar, "short", "964").isEmpty());

        // Five wrong guesses end a code.
        QCOMPARE(post("send-otp", number).statusCode(), 200);
        // The first code's line is still in the console output. The negative lookahead leaves that
        // code out, so the pattern can match only the line for the new one.
        const QString next =
            m_server
                .waitForLine(QRegularExpression(
                    QStringLiteral(R"(One-time code for \+964 7701234567: (?!%1)(\d{5})\b)").arg(printed.captured(1))))
                .captured(1);
        QVERIFY(!next.isEmpty());
        // If the new code equals the standing wrong guess, another value is sent, so all five
        // attempts are truly wrong. The sixth attempt carries the right code and is refused all
        // the same.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(validate(next.toStdString() == wrong ? "99999" : wrong).statusCode(), 422);
        QCOMPARE(validate(next.toStdString()).statusCode(), 422);

        // Put the demo password back for the tests that follow.
        QCOMPARE(post("send-otp", number).statusCode(), 200);
        // Two codes have been printed by now, and both are excluded so that the third is the one
        // found.
        const QString last = m_server
                                 .waitForLine(QRegularExpression(
                                     QStringLiteral(R"(One-time code for \+964 7701234567: (?!%1|%2)(\d{5})\b)")
                                         .arg(printed.captured(1), next)))
                                 .captured(1);
        QCOMPARE(reset(last.toStdString(), kPassword.toStdString(), kPassword.toStdString()).statusCode(), 200);
    }

    // ---- Media ---------------------------------------------------------------------------

    void streamsNeedThePlatformReferer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("referer");
        QTest::addColumn<int>("status");
        const QString origin = "ORIGIN";
        QTest::newRow("playlist, no referer") << "/media/hls/lesson-1/index.m3u8"
                                              << "" << 403;
        QTest::newRow("playlist, the web origin") << "/media/hls/lesson-1/index.m3u8" << origin << 200;
        QTest::newRow("playlist, a page of the origin")
            << "/media/hls/lesson-1/index.m3u8" << origin + "/course/x" << 200;
        QTest::newRow("playlist, another site") << "/media/hls/lesson-1/index.m3u8"
                                                << "http://elsewhere.example" << 403;
        // The Referer begins with the whole origin and then goes on with more host name. It has to
        // be refused, so a plain comparison of the beginning would not do; the row before it shows
        // that a path after the origin is fine.
        QTest::newRow("playlist, a look-alike host")
            << "/media/hls/lesson-1/index.m3u8" << origin + ".evil.example" << 403;
        QTest::newRow("segment, no referer") << "/media/hls/lesson-1/segment000.ts"
                                             << "" << 403;
        QTest::newRow("segment, the web origin") << "/media/hls/lesson-1/segment000.ts" << origin << 200;
        // With the right Referer a missing file gives 404; without one the rows above get 403
        // whether or not they name an existing file.
        QTest::newRow("missing lesson") << "/media/hls/lesson-9/index.m3u8" << origin << 404;
        // The encoded slashes would lead from the PDF folder to a playlist that needs the Referer.
        // The path is answered as not found instead of being followed.
        QTest::newRow("around the Referer rule") << "/store/files/..%2F..%2Fhls%2Flesson-1%2Findex.m3u8"
                                                 << "" << 404;
        QTest::newRow("pdf, no referer needed") << "/store/files/course-syllabus.pdf"
                                                << "" << 200;
        QTest::newRow("picture") << "/store/images/course-2001.jpg"
                                 << "" << 200;
        QTest::newRow("hidden file") << "/store/images/..hidden"
                                     << "" << 404;
        QTest::newRow("badge icon") << "/store/badges/star.svg"
                                    << "" << 200;
    }
    void streamsNeedThePlatformReferer()
    {
        QFETCH(QString, path);
        QFETCH(QString, referer);
        QFETCH(int, status);
        referer.replace("ORIGIN", m_server.origin());
        QList<QPair<QByteArray, QByteArray>> headers;
        // An empty entry in the table means that no Referer header is sent at all.
        if (!referer.isEmpty())
            headers.append({"Referer", referer.toUtf8()});
        const PlainAnswer answer = plainRequest("GET", m_server.origin() + path, headers);
        QCOMPARE(answer.status, status);
        if (path.endsWith(".m3u8") && status == 200) {
            QCOMPARE(answer.contentType, QByteArray("application/vnd.apple.mpegurl"));
            QVERIFY(answer.body.startsWith("#EXTM3U"));
        }
    }

    void speedTestFileAtAKnownRate()
    {
        // Without a limit first, to see that the file is whole: 5 * 1024 * 1024 = 5242880 bytes.
        const PlainAnswer fast = plainRequest("GET", m_server.origin() + "/5MB.bin");
        QCOMPARE(fast.status, 200);
        QCOMPARE(fast.body.size(), 5 * 1024 * 1024);

        // At this rate the 5242880 bytes take about 1.31 seconds, long enough for the time to
        // establish the connection to matter little.
        const long rate = 4'000'000; // bytes per second
        QCOMPARE(m_server.control("POST", "/control/speed-limit", {{"bytes_per_second", rate}}).status, 200);
        const PlainAnswer paced = plainRequest("GET", m_server.origin() + "/5MB.bin");
        QCOMPARE(paced.body.size(), 5 * 1024 * 1024);
        // The probe's figure: bytes * 8 / seconds / 1048576.
        const double mbps = paced.body.size() * 8.0 / (paced.elapsedMs / 1000.0) / 1048576.0;
        const double expected = rate * 8.0 / 1048576.0;
        // The expected figure is 4000000 * 8 / 1048576, about 30.5. Between roughly 25.9 and 33.6
        // is accepted: more room below, because overhead only makes a transfer slower, and less
        // above, because a faster one means that the limit does not hold.
        QVERIFY2(mbps > expected * 0.85 && mbps < expected * 1.1, qPrintable(QString::number(mbps)));
        QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200); // also lifts the limit
        // Measured against the paced run on the same machine rather than against a fixed time.
        QVERIFY(plainRequest("GET", m_server.origin() + "/5MB.bin").elapsedMs < paced.elapsedMs / 2);
    }

    // ---- Fault switches ------------------------------------------------------------------

    void faultSwitches_data()
    {
        // A rule with "times" expires after that many answers, one without it stays until it is
        // deleted. The outcome is what the client ends up with, and the two numbers limit how many
        // requests it took to get there.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("outcome"); // what the client's request ends with
        // How many requests reached the server: the client's attempts, and for a reset
        // connection also the one resend the network stack makes by itself.
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        QTest::newRow("a chosen status, once") << R"({"path": "is-in-review", "status": 503, "times": 1})"
                                               << "503" << 1 << 1;
        QTest::newRow("a chosen status and body")
            << R"({"path": "is-in-review", "status": 401, "body": {"message": "Unauthenticated."}, "times": 1})"
            << "401" << 1 << 1;
        QTest::newRow("malformed JSON") << R"({"path": "is-in-review", "malformed": true, "times": 1})"
                                        << "not JSON" << 1 << 1;
        // Two resets use up the rule and the third attempt is answered, so 3 requests. If every
        // attempt is reset, the client gives up after 4; with one resend for each that makes up to
        // 8.
        QTest::newRow("reset twice, then answered") << R"({"path": "is-in-review", "reset": true, "times": 2})"
                                                    << "200" << 3 << 3;
        QTest::newRow("reset every time") << R"({"path": "is-in-review", "reset": true})"
                                          << "error Socket" << 4 << 8;
        // The test allows 800 ms per attempt. A delay of 1200 ms runs into that limit once and the
        // second attempt succeeds, hence 2 requests; a delay of 200 ms stays within it and needs
        // just 1.
        QTest::newRow("delayed past the time limit once") << R"({"path": "is-in-review", "delay_ms": 1200, "times": 1})"
                                                          << "200" << 2 << 2;
        QTest::newRow("delayed within the time limit") << R"({"path": "is-in-review", "delay_ms": 200})"
                                                       << "200" << 1 << 1;
        QTest::newRow("another method is not hit") << R"({"path": "is-in-review", "method": "POST", "status": 500})"
                                                   << "200" << 1 << 1;
        QTest::newRow("another path is not hit") << R"({"path": "pakages", "status": 500})"
                                                 << "200" << 1 << 1;
    }
    void faultSwitches()
    {
        QFETCH(QString, rule);
        QFETCH(QString, outcome);
        QFETCH(int, fewest);
        QFETCH(int, most);
        // A service of its own with a short limit and short pauses, so that the rows with retries
        // finish quickly and the shared one keeps its policy. It uses the same stored preferences.
        RestApiService rest(m_hive);
        RestPolicy policy;
        policy.attemptTimeout = std::chrono::milliseconds(800);
        policy.baseDelay = std::chrono::milliseconds(20);
        rest.setPolicy(policy);

        QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200);
        QCOMPARE(m_server.control("POST", "/control/faults", json::parse(rule.toStdString())).status, 200);
        // The log already holds requests for this path from other tests and rows, so only the
        // difference counts.
        const int before = m_server.requestCount("is-in-review");
        QString got;
        const auto result = QCoro::waitFor(attempt(rest, "is-in-review"));
        // The variant holds either the error that ended the request or the answer, and both are
        // reduced to one short text that can be compared with the row's outcome.
        if (const auto *error = std::get_if<RestError>(&result)) {
            got = error->kind() == RestError::Kind::Socket  ? "error Socket"
                : error->kind() == RestError::Kind::Timeout ? "error Timeout"
                                                            : "error Other";
        } else {
            const RestResponse &response = std::get<RestResponse>(result);
            got = QString::number(response.statusCode());
            // A status of 200 alone does not tell a good answer from a malformed one, so the body
            // decides between "not JSON" and the real value.
            if (response.statusCode() == 200 && parse(response).is_discarded())
                got = "not JSON";
            else if (response.statusCode() == 200)
                JSON_COMPARE(parse(response)["data"]["is_reviewing"], false);
        }
        QCOMPARE(got, outcome);
        // Every request is logged, even the ones the server cut short; the delayed one
        // only once its answer has gone.
        QTRY_VERIFY(m_server.requestCount("is-in-review") - before >= fewest);
        // The minimum has been reached by now. This pause gives a request too many the time to
        // show up, so that the upper limit means something.
        QTest::qWait(100);
        const int reached = m_server.requestCount("is-in-review") - before;
        QVERIFY2(reached >= fewest && reached <= most, qPrintable(QString::number(reached)));
        // Rules without a count are still in force at this point and would hit later tests that
        // use the same path.
        QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200);
    }

    // A cut answer announces its whole length, sends half of it and breaks the connection
    // off with a reset. (Checked on the wire: Qt 6.4 takes about one such answer in five
    // for a complete one, so the client's view of it is no measure of the server.)
    void cutAnswersBreakOffHalfway_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("an API answer") << "/api/development/is-in-review" << QByteArray("HTTP/1.1 200 OK");
        // Sent without a token, so the answer being cut is a 401. The fault applies to whatever
        // the server would have answered.
        QTest::newRow("a refused API answer") << "/api/development/panel/profile-setting" << QByteArray("HTTP/1.1 401");
        QTest::newRow("the speed-test file") << "/5MB.bin" << QByteArray("HTTP/1.1 200 OK");
    }
    void cutAnswersBreakOffHalfway()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, head);
        QCOMPARE(
            m_server.control("POST", "/control/faults", {{"path", path.toStdString()}, {"cut", true}, {"times", 1}})
                .status,
            200);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_server.port()));
        QVERIFY(socket.waitForConnected(2000));
        // No "Connection: close" here: the request leaves the connection open, so its end comes
        // from the fault rule and not from the client's wish.
        socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " + kApiKey.toUtf8()
                     + "\r\n\r\n");
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        // Ends when the server breaks off the connection; the five seconds only limit the wait if
        // it does not.
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
            socket.waitForReadyRead(200);
            received += socket.readAll();
        }
        received += socket.readAll();
        QCOMPARE(socket.error(), QAbstractSocket::RemoteHostClosedError);
        QVERIFY2(received.startsWith(head), received.left(60).constData());
        const qsizetype end = received.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        const QRegularExpressionMatch length =
            QRegularExpression("Content-Length: (\\d+)").match(QString::fromLatin1(received.left(end)));
        QVERIFY(length.hasMatch());
        // Taken from the answer itself, so the test works for any length. It has to be above zero,
        // since half of nothing would prove nothing.
        const qsizetype announced = length.captured(1).toLongLong();
        QVERIFY(announced > 0);
        // What follows the head and its 4-byte separator is the body that arrived. Half is rounded
        // down: for the speed-test file 5242880 / 2 = 2621440 bytes.
        QCOMPARE(received.size() - end - 4, announced / 2);
    }

    // The other spoilt answers, as the bytes that reach a client: a body short of its
    // announced length and then an orderly close; the real answer in UTF-16 under a content
    // type that names no character set; the real answer grown to the size asked, still JSON
    // of the same shape with ids of its own; a status with a text body of the type given.
    void spoiltAnswersOnTheWire_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rule");
        const QString notifications = "/api/development/panel/notifications";
        // All rules are given without path and count; the test adds both, so each rule fits its
        // row's path and fires once.
        QTest::newRow("short") << notifications << R"({"short": true})";
        QTest::newRow("charset") << notifications << R"({"charset": "utf-16"})";
        QTest::newRow("inflate a list") << notifications << R"({"inflate": 3000000})";
        QTest::newRow("inflate a record") << "/api/development/is-in-review"
                                          << R"({"inflate": 100000})";
        QTest::newRow("status with text")
            << notifications << R"({"status": 500, "body": "<html>down</html>", "content_type": "text/html"})";
    }
    void spoiltAnswersOnTheWire()
    {
        QFETCH(QString, path);
        QFETCH(QString, rule);
        const QString token = signIn(kSara);
        // One fixed request is used for both exchanges, with the same token, so the spoilt answer
        // can be compared byte for byte with the real one.
        const QByteArray request = "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: "
            + kApiKey.toUtf8() + "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\nConnection: close\r\n\r\n";
        // Returns the raw bytes together with the socket's last error. The limit is ten seconds
        // here because one of the answers is grown to three million bytes.
        const auto exchange = [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_server.port()));
            if (!socket.waitForConnected(2000))
                return std::make_pair(QByteArray(), QAbstractSocket::UnknownSocketError);
            socket.write(request);
            QByteArray received;
            QElapsedTimer timer;
            timer.start();
            while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
                socket.waitForReadyRead(200);
                received += socket.readAll();
            }
            received += socket.readAll();
            return std::make_pair(received, socket.error());
        };
        const auto split = [](const QByteArray &received) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            return std::make_pair(received.left(end), end < 0 ? QByteArray() : received.mid(end + 4));
        };
        // The pattern needs a line break before the name, so the status line cannot match. The
        // last header has no line break after it, because the head was cut off at the blank line;
        // the value then runs to the end. A missing header gives an empty string.
        const auto header = [](const QByteArray &head, const char *name) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("\r\n%1: ([^\r]*)").arg(QLatin1String(name)),
                                   QRegularExpression::CaseInsensitiveOption)
                    .match(QString::fromLatin1(head));
            return match.captured(1);
        };
        // Rules left from before would spoil the reference answer, so the list is emptied before
        // the first exchange.
        QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200);
        const auto [realHead, real] = split(exchange().first);
        QVERIFY(!real.isEmpty());
        json rules = json::parse(rule.toStdString());
        rules["path"] = path.toStdString();
        rules["times"] = 1;
        QCOMPARE(m_server.control("POST", "/control/faults", rules).status, 200);
        const auto [received, error] = exchange();
        const auto [head, body] = split(received);
        // The rule was used up by this one answer. A rule still listed would mean that the answer
        // came through without it.
        QCOMPARE(m_server.control("GET", "/control/state").body["faults"].size(), std::size_t(0));
        const QString tag = QTest::currentDataTag();
        if (tag == "short") {
            // All that was sent came, then the end of the stream: no reset.
            QCOMPARE(error, QAbstractSocket::RemoteHostClosedError);
            QCOMPARE(header(head, "Content-Length").toLongLong(), real.size());
            // Content-Length gives the full size, while the body is the first half of the real
            // one, rounded down.
            QCOMPARE(body, real.left(real.size() / 2));
        } else if (tag == "charset") {
            QCOMPARE(header(head, "Content-Type"), QStringLiteral("application/json"));
            // The body begins with the byte order mark for little-endian UTF-16. Those two bytes
            // are skipped before decoding, and the text then has to equal the real answer read as
            // UTF-8.
            QVERIFY(body.startsWith("\xFF\xFE"));
            QCOMPARE(QStringDecoder(QStringDecoder::Utf16LE).decode(body.mid(2)), QString::fromUtf8(real));
            QVERIFY(!QString::fromUtf8(real).isSimpleText()); // Arabic text, beyond Latin-1
        } else if (tag.startsWith("inflate")) {
            const qsizetype wanted = rules["inflate"].get<qsizetype>();
            // The answer has to reach the size asked and may exceed it by no more than one real
            // answer and 64 KiB.
            QVERIFY2(body.size() >= wanted && body.size() < wanted + real.size() + 64 * 1024,
                     qPrintable(QString::number(body.size())));
            QCOMPARE(header(head, "Content-Length").toLongLong(), body.size());
            const json grown = json::parse(body.toStdString());
            const json before = json::parse(real.toStdString());
            if (tag == "inflate a record") {
                // A single record has no list to lengthen, so the size comes from an extra
                // "padding" text beside the data, which itself stays as it was.
                JSON_COMPARE(grown["data"], before["data"]);
                QVERIFY(grown["padding"].is_string());
            } else {
                const json &list = grown["data"]["notifications"];
                QVERIFY(list.size() > before["data"]["notifications"].size() * 10);
                std::set<long long> ids;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    ids.insert(list[i]["id"].get<long long>());
                    // The grown list repeats the original entries in turn: with 8 of them, entry
                    // 10 has the title of entry 2. The first round has to be identical to the
                    // original, ids included; the copies after it keep the title but need ids of
                    // their own, which the set counts.
                    const json &model = before["data"]["notifications"][i % before["data"]["notifications"].size()];
                    JSON_COMPARE(list[i]["title"], model["title"]);
                    if (i < before["data"]["notifications"].size())
                        JSON_COMPARE(list[i], model);
                }
                QCOMPARE(ids.size(), list.size());
            }
        } else {
            QVERIFY(head.startsWith("HTTP/1.1 500"));
            QCOMPARE(header(head, "Content-Type"), QStringLiteral("text/html"));
            QCOMPARE(body, QByteArray("<html>down</html>"));
        }
    }

    // A slow body: the real answer, whole and with its length, its body sent at the rate.
    void slowBodyArrivesWholeAtTheRate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("rate"); // bytes per second
        // 400000 bytes at 400000 per second take about one second. The third row is for rates so
        // low that a few bytes make up a whole second.
        QTest::newRow("a PDF file") << "/store/files/large-handout.pdf" << 400'000;
        QTest::newRow("a long API answer") << "/api/development/courses/2904/content" << 600'000;
        QTest::newRow("a few bytes a second") << "/api/development/is-in-review" << 40;
    }
    void slowBodyArrivesWholeAtTheRate()
    {
        QFETCH(QString, path);
        QFETCH(int, rate);
        // Written here so that the size is known: largeHandoutComesFromTheMedia puts a file of 24
        // MiB under the same name, which would take a minute at this rate.
        writeMedia("pdf/large-handout.pdf", patterned(400'000));
        QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200);
        const QString url = m_server.origin() + path;
        const QList<QPair<QByteArray, QByteArray>> headers = {{"x-api-key", kApiKey.toUtf8()}};
        // The reference answer is fetched before the rule is set and before the log position is
        // taken, so it does not count among the logged requests below.
        const PlainAnswer whole = plainRequest("GET", url, headers);
        QCOMPARE(whole.status, 200);

        const qint64 before = m_server.lastSeq();
        QCOMPARE(
            m_server.control("POST", "/control/faults", {{"path", path.toStdString()}, {"rate", rate}, {"times", 1}})
                .status,
            200);
        const PlainAnswer slow = plainRequest("GET", url, headers);
        // A slow body is still a complete answer: no error, the same type and the same bytes. That
        // sets this rule apart from the cut and short ones.
        QCOMPARE(slow.error, int(QNetworkReply::NoError));
        QCOMPARE(slow.status, 200);
        QCOMPARE(slow.contentType, whole.contentType);
        QVERIFY(slow.body == whole.body);
        // For the PDF row that is 400000 * 1000 / 400000 = 1000 ms, so 950 to 1800 ms are
        // accepted. The fixed 300 ms leave room for the connection when the expected time itself
        // is short.
        const double expectedMs = whole.body.size() * 1000.0 / rate;
        QVERIFY2(slow.elapsedMs >= expectedMs * 0.95 && slow.elapsedMs < expectedMs * 1.5 + 300,
                 qPrintable(QStringLiteral("%1 ms, not about %2").arg(slow.elapsedMs).arg(expectedMs)));
        // The rule is used up: the next answer goes as usual.
        QCOMPARE(plainRequest("GET", url, headers).status, 200);
        QList<json> logged;
        for (const json &request : m_server.requests(path)) {
            if (request["seq"].get<qint64>() > before)
                logged << request;
        }
        // Exactly the slow request and the one after it; the fault column names the rule for the
        // first and is null for the second.
        QCOMPARE(logged.size(), 2);
        JSON_COMPARE(logged[0]["fault"], "slow body");
        JSON_COMPARE(logged[1]["fault"], nullptr);
    }

    void refusedConnectionsComeBack()
    {
        RestApiService rest(m_hive);
        RestPolicy policy;
        policy.baseDelay = std::chrono::milliseconds(200);
        rest.setPolicy(policy);
        QCOMPARE(m_server.control("POST", "/control/refuse", {{"ms", 700}}).status, 200);
        // Gives the server a moment to close its listening socket after answering the control
        // request.
        QTest::qWait(50);
        // A plain request, with no retry, shows that connections really are refused before the
        // client's own behaviour is looked at.
        QCOMPARE(plainRequest("GET", m_server.apiBase() + "is-in-review").error,
                 int(QNetworkReply::ConnectionRefusedError));
        QElapsedTimer timer;
        timer.start();
        // Refused at first; the client tries again after its back-off and gets through.
        const RestResponse response = QCoro::waitFor(rest.get("is-in-review"));
        QCOMPARE(response.statusCode(), 200);
        // The refusal lasts 700 ms, of which at least 50 have passed when the timer starts. An
        // answer before 400 ms would mean that the port came back too early.
        QVERIFY(timer.elapsed() >= 400);
        // The platform's state outlives the closed socket.
        QVERIFY(!signIn(kSara).isEmpty());
        QCOMPARE(get("panel/profile-setting").statusCode(), 200);
    }

    // The PDF files answer ranges as a file server does: a range from a byte, to a byte and
    // the last bytes (206 with Content-Range), the whole file for a list of ranges or an
    // If-Range that names another version, 416 for a range past the end; the same ETag and
    // Last-Modified on every answer.
    void filesAnswerRanges_data()
    {
        // The file has 100000 bytes. "first" and "length" say which part of it the body must be; a
        // length of -1 means that the body and its length are not checked, as for 416.
        QTest::addColumn<QByteArray>("headers"); // "{etag}" and "{date}" stand for the file's
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("length");
        QTest::newRow("whole") << QByteArray() << 200 << QByteArray() << 0 << 100000;
        QTest::newRow("from a byte") << QByteArray("Range: bytes=40000-\r\n") << 206
                                     << QByteArray("bytes 40000-99999/100000") << 40000 << 60000;
        // Both ends of a range are included, so 10-19 is 10 bytes long.
        QTest::newRow("between two bytes")
            << QByteArray("Range: bytes=10-19\r\n") << 206 << QByteArray("bytes 10-19/100000") << 10 << 10;
        // A range without a start counts from the end: the last 5 of 100000 bytes begin at 99995.
        QTest::newRow("the last bytes") << QByteArray("Range: bytes=-5\r\n") << 206
                                        << QByteArray("bytes 99995-99999/100000") << 99995 << 5;
        QTest::newRow("the last byte") << QByteArray("Range: bytes=99999-\r\n") << 206
                                       << QByteArray("bytes 99999-99999/100000") << 99999 << 1;
        // The last byte is number 99999, so a range starting at 100000 has nothing to give. The
        // answer names the total size without a range.
        QTest::newRow("past the end") << QByteArray("Range: bytes=100000-\r\n") << 416 << QByteArray("bytes */100000")
                                      << 0 << -1;
        QTest::newRow("several ranges") << QByteArray("Range: bytes=0-1,5-6\r\n") << 200 << QByteArray() << 0 << 100000;
        QTest::newRow("If-Range with its ETag") << QByteArray("Range: bytes=50000-\r\nIf-Range: {etag}\r\n") << 206
                                                << QByteArray("bytes 50000-99999/100000") << 50000 << 50000;
        QTest::newRow("If-Range with its date") << QByteArray("Range: bytes=50000-\r\nIf-Range: {date}\r\n") << 206
                                                << QByteArray("bytes 50000-99999/100000") << 50000 << 50000;
        QTest::newRow("If-Range with another ETag")
            << QByteArray("Range: bytes=50000-\r\nIf-Range: \"another\"\r\n") << 200 << QByteArray() << 0 << 100000;
        // If-Range needs a strong match, so the W/ prefix alone makes the tag count as different
        // and the whole file is sent.
        QTest::newRow("If-Range with a weak ETag")
            << QByteArray("Range: bytes=50000-\r\nIf-Range: W/{etag}\r\n") << 200 << QByteArray() << 0 << 100000;
    }
    void filesAnswerRanges()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(int, first);
        QFETCH(int, length);
        QByteArray content(100000, Qt::Uninitialized);
        // A plain i * 7 would repeat every 256 bytes; the part i / 251 shifts the pattern, so byte
        // 0 is 0 while byte 256 is 1. A range taken from the wrong place therefore differs.
        // Writing the file anew for each row also removes the four extra bytes the row before has
        // added.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((i * 7 + i / 251) & 0xFF);
        writeMedia("pdf/ranges.pdf", content);
        // Asked for without a range first, to learn the tag and date that the rows with If-Range
        // need to send back.
        const RawAnswer plain = rawGet("/store/files/ranges.pdf");
        const QByteArray etag = plain.header("ETag");
        const QByteArray date = plain.header("Last-Modified");
        QVERIFY(etag.startsWith('"') && etag.endsWith('"'));
        QVERIFY2(QRegularExpression(R"(^[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT$)")
                     .match(QString::fromLatin1(date))
                     .hasMatch(),
                 date.constData());
        // The placeholders are filled in on a copy, because the fetched row value is used as it
        // stands. Rows without them pass through unchanged.
        const RawAnswer answer =
            rawGet("/store/files/ranges.pdf", QByteArray(headers).replace("{etag}", etag).replace("{date}", date));
        QVERIFY2(answer.head.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.head.constData());
        QCOMPARE(answer.header("Content-Range"), contentRange);
        QCOMPARE(answer.header("ETag"), etag);
        QCOMPARE(answer.header("Last-Modified"), date);
        QCOMPARE(answer.header("Accept-Ranges"), QByteArray("bytes"));
        if (length >= 0) {
            QCOMPARE(answer.header("Content-Length"), QByteArray::number(length));
            QVERIFY(answer.body == content.mid(first, length));
        }
        // Another version of the file has another tag.
        QTest::qWait(10);
        // Both the size and the time of writing change, the latter by the pause of 10 ms at least.
        // The new tag is what makes an If-Range with the old one fall back to the whole file.
        writeMedia("pdf/ranges.pdf", content + "more");
        QVERIFY(rawGet("/store/files/ranges.pdf").header("ETag") != etag);
    }

    // A cut or a short body can break off after a number of bytes, for as many answers as
    // the rule says: the answer's own head (a range's too) and exactly those bytes arrive.
    void answersBreakAfterBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("after");
        QTest::addColumn<QByteArray>("range");
        // The break point counts bytes of the body, so 0 still lets the complete head through.
        // 99999 is one byte short of the whole, and 200000 lies beyond the end.
        QTest::newRow("reset right after the head") << "cut" << 0 << QByteArray();
        QTest::newRow("reset half way") << "cut" << 50000 << QByteArray();
        QTest::newRow("reset one byte short") << "cut" << 99999 << QByteArray();
        QTest::newRow("closed short of a range") << "short" << 1000 << QByteArray("Range: bytes=60000-\r\n");
        QTest::newRow("past the body: whole") << "cut" << 200000 << QByteArray();
    }
    void answersBreakAfterBytes()
    {
        QFETCH(QString, kind);
        QFETCH(int, after);
        QFETCH(QByteArray, range);
        const QByteArray content(100000, 'p');
        writeMedia("pdf/breaks.pdf", content);
        QCOMPARE(
            m_server
                .control("POST", "/control/faults",
                         {{"path", "breaks.pdf"}, {kind.toStdString(), true}, {"after_bytes", after}, {"times", 2}})
                .status,
            200);
        // The body is 100000 bytes long, or 40000 for the range from 60000. A break point past the
        // end changes nothing: min(200000, 100000) is the whole body.
        const int expected = std::min(after, range.isEmpty() ? 100000 : 40000);
        for (int round = 0; round < 2; ++round) {
            const RawAnswer answer = rawGet("/store/files/breaks.pdf", range);
            QVERIFY(answer.head.startsWith(range.isEmpty() ? "HTTP/1.1 200" : "HTTP/1.1 206"));
            // The announced length is that of the unbroken answer, in both rounds; only the number
            // of bytes that arrive falls short.
            QCOMPARE(answer.header("Content-Length"), QByteArray::number(range.isEmpty() ? 100000 : 40000));
            QVERIFY(!answer.header("ETag").isEmpty());
            QCOMPARE(answer.body.size(), expected);
        }
        // The third answer is whole, and the log counts what each answer sent.
        QCOMPARE(rawGet("/store/files/breaks.pdf", range).body.size(), range.isEmpty() ? 100000 : 40000);
        const QList<json> logged = m_server.requests("breaks.pdf");
        QVERIFY(logged.size() >= 3);
        // Listed as each answer ends: a broken one may end after the next has begun.
        QList<int> bytes;
        // The log may hold answers from earlier rows, so only its last three entries are taken.
        // Sorted, the two broken ones come first, because they cannot be longer than the whole
        // one.
        for (qsizetype i = logged.size() - 3; i < logged.size(); ++i)
            bytes.append(logged.at(i)["bytes"].get<int>());
        std::sort(bytes.begin(), bytes.end());
        QCOMPARE(bytes, (QList<int>{expected, expected, range.isEmpty() ? 100000 : 40000}));
        QCOMPARE(m_server.control("GET", "/control/state").body["faults"].size(), std::size_t(0));
    }

    void faultRulesAreChecked_data()
    {
        QTest::addColumn<QString>("rule");
        // Each row breaks one rule of the format: exactly one action, known keys, values within
        // range, and extra keys only beside the action they belong to.
        QTest::newRow("no action") << R"({"path": "x"})";
        QTest::newRow("two actions") << R"({"status": 500, "reset": true})";
        QTest::newRow("unknown key") << R"({"status": 500, "when": "now"})";
        QTest::newRow("a body without a status") << R"({"cut": true, "body": {}})";
        QTest::newRow("negative delay") << R"({"delay_ms": -5})";
        QTest::newRow("no rate") << R"({"rate": 0})";
        QTest::newRow("a rate and another action") << R"({"rate": 1000, "status": 500})";
        QTest::newRow("a rate and a reset") << R"({"reset": true, "rate": 1000})";
        QTest::newRow("a character set not offered") << R"({"charset": "latin-1"})";
        QTest::newRow("a content type without a status") << R"({"short": true, "content_type": "text/html"})";
        QTest::newRow("nothing to inflate to") << R"({"inflate": 0})";
        QTest::newRow("a break point without a break") << R"({"status": 500, "after_bytes": 10})";
        QTest::newRow("a negative break point") << R"({"cut": true, "after_bytes": -1})";
    }
    void faultRulesAreChecked()
    {
        QFETCH(QString, rule);
        QCOMPARE(m_server.control("POST", "/control/faults", json::parse(rule.toStdString())).status, 400);
        // A refused rule must leave nothing behind. The list is expected to be empty, so this also
        // relies on the tests before having removed their own rules.
        QCOMPARE(m_server.control("GET", "/control/state").body["faults"].size(), std::size_t(0));
    }

    // Listens on loopback unless told otherwise, and even then the control endpoint
    // answers loopback peers only.
    void loopbackOnlyByDefault()
    {
        QHostAddress outside;
        // Looks for an IPv4 address of this machine other than loopback; with several, the last
        // one found is used. Where there is none the test is skipped, since nothing could be
        // reached from outside.
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                outside = address;
        }
        if (outside.isNull())
            QSKIP("this machine has no address besides loopback");
        const QString viaOutside = QStringLiteral("http://%1:%2").arg(outside.toString()).arg(m_server.port());
        // The shared server was started without a host option, so it does not listen on this
        // address at all and the connection is refused before any HTTP is spoken.
        QCOMPARE(plainRequest("GET", viaOutside + "/control/state").error, int(QNetworkReply::ConnectionRefusedError));

        ServerProcess everywhere;
        // A second server that listens on all addresses. Reached through the outside address, its
        // peer is not a loopback one: control requests get 403, the API answers as usual, and
        // through loopback the control endpoint still works.
        QVERIFY(everywhere.start(kApiKey, {"--host", "0.0.0.0"}));
        const QString remote = QStringLiteral("http://%1:%2").arg(outside.toString()).arg(everywhere.port());
        QCOMPARE(plainRequest("GET", remote + "/control/state").status, 403);
        QCOMPARE(plainRequest("POST", remote + "/control/refuse", {}, R"({"ms": 1000})").status, 403);
        QCOMPARE(
            plainRequest("GET", remote + "/api/development/is-in-review", {{"x-api-key", kApiKey.toUtf8()}}).status,
            200);
        QCOMPARE(everywhere.control("GET", "/control/state").status, 200);
    }

    // Last, over everything the tests did: the console shows every request but no token,
    // password or API key. The one-time codes are the exception, by design.
    void consoleKeepsSecretsOut()
    {
        const QString token = signIn(kSara);
        get("panel/profile-setting");
        // Waits for the line of the request just made, so that the console text read next is up to
        // date. It also shows that requests do appear there; without that, the checks for missing
        // secrets would hold for an empty console.
        QVERIFY(
            m_server.waitForLine(QRegularExpression("GET /api/development/panel/profile-setting -> 200")).hasMatch());
        const QString console = m_server.console();
        QVERIFY(console.contains("POST /api/development/login -> 200"));
        QVERIFY(!console.contains(kApiKey));
        QVERIFY(!console.contains(token));
        QVERIFY(!console.contains(kPassword));
        QVERIFY(!console.contains("new-pass-1"));
        // Such a line is printed when a code is requested, which only the password reset test
        // does. This check therefore needs that test to have run earlier against the same server,
        // and fails when this one is run alone.
        QVERIFY(console.contains("One-time code for"));
    }
};

int main(int argc, char *argv[])
{
    // Comes before everything else, so that the application object and the stores created later
    // find the fresh home directory from the start.
    TestSupport::useFreshHome();
    QCoreApplication app(argc, argv);
    // Created after the application object, which the timers, sockets and processes of the tests
    // need, and destroyed before it.
    TestPlatformServer test;
    // The result is the number of failed tests, so the exit code is 0 only when all passed. The
    // arguments go to Qt Test, which lets a single test or row be named on the command line.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platformserver.moc"
