#include "core/appconfig.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "net/restapiservice.h"
#include "store/hiveservices.h"
#include "support/httpserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using Reply = TestHttpServer::Reply;

namespace {
// Runs a request to its end and returns its response, or the text of the error it raised.
template<typename Call>
std::variant<RestResponse, RestError> run(Call &&call)
{
    try {
        return TestSupport::await(call());
    } catch (const RestError &error) {
        return error;
    }
}

RestPolicy quickPolicy()
{
    RestPolicy policy;
    policy.attemptTimeout = std::chrono::milliseconds(400);
    return policy;
}
} // namespace

class TestRest : public QObject {
    Q_OBJECT
    QTemporaryDir m_documents;
    HiveServices *m_hive = nullptr;
    TestHttpServer *m_server = nullptr;
    RestApiService *m_rest = nullptr;

private slots:
    void initTestCase()
    {
        TranslationService::instance()->init();
        m_hive = registry().put(new HiveServices(m_documents.path()), true);
        AppConfig::instance().setApiKey(QStringLiteral("test-api-key-00018"));
    }

    void init()
    {
        m_server = new TestHttpServer(this);
        AppConfig::instance().setApiBaseUrl(QString::fromUtf8(m_server->origin()) + "/api/development/");
        m_rest = new RestApiService(m_hive, this);
        m_rest->setPolicy(quickPolicy());
        TranslationService::instance()->setLanguage("ar");
    }

    void cleanup()
    {
        delete m_rest;
        delete m_server;
    }

    void headersAreTheFiveInOrderAndReadAfreshPerCall()
    {
        m_server->answer(200, "{}");
        run([&] { return m_rest->get("panel/profile-setting"); });
        m_hive->setToken(QStringLiteral("tok-123"));
        TranslationService::instance()->setLanguage("en");
        run([&] { return m_rest->get("panel/profile-setting"); });
        QVERIFY(m_hive->vault().waitForPendingWrites());

        QCOMPARE(m_server->requests.size(), 2);
        const auto &first = m_server->requests.at(0);
        QCOMPARE(first.target, QByteArray("/api/development/panel/profile-setting"));
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(first.header("Accept"), QByteArray("application/json"));
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer null"));
        QCOMPARE(first.header("x-locale"), QByteArray("ar"));
        QCOMPARE(first.header("x-api-key"), QByteArray("test-api-key-00018"));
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
        QTest::newRow("parameters in order") << "courses" << QueryParameters{{"offset", "0"}, {"limit", "10"}}
                                             << base + "courses?offset=0&limit=10";
        QTest::newRow("order kept, not sorted") << "courses" << QueryParameters{{"sort", "newest"}, {"free", "1"}}
                                                << base + "courses?sort=newest&free=1";
        QTest::newRow("form encoding") << "courses" << QueryParameters{{"q", "a b&c=d/é~*"}}
                                       << base + "courses?q=a+b%26c%3Dd%2F%C3%A9~*"; // "~" is unreserved: the URL carries it plain
        QTest::newRow("arabic") << "courses" << QueryParameters{{"title", "دورة"}}
                                << base + "courses?title=%D8%AF%D9%88%D8%B1%D8%A9";
        QTest::newRow("the path's own query") << "blogs?offset=10&limit=10" << QueryParameters{}
                                              << base + "blogs?offset=10&limit=10";
    }
    void queryIsAFormQueryInTheGivenOrder()
    {
        QFETCH(QString, path);
        QFETCH(QueryParameters, parameters);
        QFETCH(QByteArray, target);
        run([&] { return m_rest->get(path, parameters); });
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests.first().target, target);
    }

    void postBodyKeepsItsKeyOrderAndNoBodyIsNull()
    {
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
        QCOMPARE(m_server->requests.at(1).body, QByteArray("null"));
        QCOMPARE(m_server->requests.at(1).header("Content-Type"), QByteArray("application/json"));
    }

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
        AppConfig::instance().setApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(TestHttpServer::closedPort()));
        static QList<QPair<qint64, QString>> attempts;
        static QElapsedTimer clock;
        attempts.clear();
        clock.start();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context,
                                                                    const QString &message) {
            if (QByteArray(context.category) == "lumeno.net")
                attempts.append({clock.elapsed(), message});
        });
        const auto result = run([&] { return m_rest->get("courses"); });
        const qint64 elapsed = clock.elapsed();
        qInstallMessageHandler(previous);

        QVERIFY(std::holds_alternative<RestError>(result));
        QCOMPARE(std::get<RestError>(result).kind(), RestError::Kind::Socket);
        QCOMPARE(attempts.size(), 4);
        QVERIFY(attempts.last().second.contains("after 4 attempt(s)"));
        // Waits of 400, 800 and 1600 ms, each scattered by up to 25 %.
        const QList<qint64> expected{400, 800, 1600};
        for (int i = 1; i < 4; ++i) {
            const qint64 gap = attempts.at(i).first - attempts.at(i - 1).first;
            QVERIFY2(gap >= expected.at(i - 1) * 0.75 - 5 && gap <= expected.at(i - 1) * 1.25 + 150,
                     qPrintable(QString("gap %1: %2 ms").arg(i).arg(gap)));
        }
        QVERIFY2(elapsed >= 2100 && elapsed <= 3900, qPrintable(QString::number(elapsed)));
    }

    void aSilentServerTimesOutEveryAttempt()
    {
        RestPolicy policy = quickPolicy();
        policy.attemptTimeout = std::chrono::milliseconds(250);
        policy.baseDelay = std::chrono::milliseconds(10);
        m_rest->setPolicy(policy);
        m_server->setHandler([](const auto &) { return Reply{.mode = Reply::Mode::NoAnswer}; });
        QElapsedTimer clock;
        clock.start();
        const auto result = run([&] { return m_rest->get("courses"); });
        QVERIFY(std::holds_alternative<RestError>(result));
        QCOMPARE(std::get<RestError>(result).kind(), RestError::Kind::Timeout);
        QCOMPARE(m_server->requests.size(), 4);
        QVERIFY(clock.elapsed() >= 4 * 250);
    }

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

    void bodyIsReadInItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");   // empty: reading raises
        const QByteArray arabic = QStringLiteral(R"({"title":"دورة"})").toUtf8();
        QTest::newRow("json without charset is UTF-8") << QByteArray("application/json") << arabic
                                                       << QStringLiteral(R"({"title":"دورة"})");
        QTest::newRow("json with charset") << QByteArray("application/json; charset=UTF-8") << arabic
                                           << QStringLiteral(R"({"title":"دورة"})");
        QTest::newRow("text without charset is Latin-1") << QByteArray("text/plain") << QByteArray("caf\xe9")
                                                         << QStringLiteral("café");
        QTest::newRow("Latin-1 named") << QByteArray("text/html; charset=\"ISO-8859-1\"") << QByteArray("\xe9t\xe9")
                                       << QStringLiteral("été");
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
        QTest::newRow("first, middle") << 1 << 0.5 << qint64(400000);
        QTest::newRow("first, lowest") << 1 << 0.0 << qint64(300000);
        QTest::newRow("second, near the highest") << 2 << 0.9999 << qint64(999960);
        QTest::newRow("third, middle") << 3 << 0.5 << qint64(1600000);
        QTest::newRow("capped at 30 s") << 10 << 0.5 << qint64(30000000);
        QTest::newRow("exponent capped at 31") << 40 << 0.5 << qint64(30000000);
    }
    void backOffDelays()
    {
        QFETCH(int, attempt);
        QFETCH(double, u);
        QFETCH(qint64, micros);
        QCOMPARE(RestApiService::delayFor(attempt, u, RestPolicy{}).count(), micros);
    }

    void postDebugLineMasksTheSecrets()
    {
        const QString line = RestApiService::maskedHeaders(
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer abc"}, {"x-api-key", "key"}});
        QVERIFY(line.contains("Content-Type: application/json"));
        QVERIFY(!line.contains("abc"));
        QVERIFY(!line.contains(": key"));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QCoreApplication app(argc, argv);
    TestRest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rest.moc"
