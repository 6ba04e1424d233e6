#include "app/startup.h"
#include "core/appconfig.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "core/windowsscreenprivacy.h"
#include "features/shared/currentusercontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>

// The sign-in gate of the real shell against the local platform server.
class TestGate : public QObject {
    Q_OBJECT
    ServerProcess m_server;
    QQmlApplicationEngine *m_engine = nullptr;
    HiveServices *m_hive = nullptr;

    // Asks the REST service directly, past the login screen, and leaves storing the token to the
    // caller. get<std::string>() throws on a token that is not a string, so a null cannot pass as
    // an empty token.
    QString logIn()
    {
        nlohmann::ordered_json body = {{"username", "791111111"}, {"password", "lumeno2026"}, {"country_code", "962"}};
        const RestResponse response = TestSupport::await(RestApiService::shared().post("login", body));
        const auto json = nlohmann::ordered_json::parse(response.utf8Body().toStdString());
        return QString::fromStdString(json["data"]["token"].get<std::string>());
    }

    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst()); }

    // Opens the gate again, as a fresh start of the client would (past any blank page).
    void openGate()
    {
        Navigator::instance().reset();
        Navigator::instance().offAllNamed("/");
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        QVERIFY(m_server.start(QStringLiteral("gate-test-key-0018")));
        // Address and key are set before the shell is prepared and loaded, so nothing it starts
        // can go out with other settings.
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("gate-test-key-0018"));
        Startup::prepare();
        m_hive = registry().find<HiveServices>();
        m_engine = new QQmlApplicationEngine(this);
        // The clock starts before the root loads, so the lower bound below covers loading and the
        // gate's wait together.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Startup::loadRoot(*m_engine));
        // A first run: the logo for a second, then the login; the gate sends nothing.
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routes(), QStringList{"/dektop-login"}, 4000);
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_server.requestCount("profile-setting"), 0);
    }

    // Each test starts without a token, toast or changed retry policy, whatever ran before.
    void init()
    {
        ToastService::instance().dismissAll(ToastService::instance().ids());
        RestApiService::shared().setPolicy(RestPolicy{});
        m_hive->vault().clear();
    }

    void aValidTokenOpensTheNavigationShell()
    {
        m_hive->setToken(logIn());
        // The server's counts run on from test to test, so a baseline is taken: n before and n + 1
        // after means one profile request, without a retry.
        const int profiles = m_server.requestCount("profile-setting");
        QElapsedTimer clock;
        clock.start();
        openGate();
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        // The logo's one-second wait belongs to the start without a token; a stored token must
        // lead on sooner.
        QVERIFY(clock.elapsed() < 1000);
        auto *user = registry().find<CurrentUserController>();
        QVERIFY(user->hasDesktopUser());
        QCOMPARE(user->desktopUserName(), QStringLiteral("سارة الخطيب"));
        QCOMPARE(m_server.requestCount("profile-setting"), profiles + 1);
    }

    void anExpiredTokenLogsTheUserOut()
    {
        m_hive->setToken(logIn());
        const int logouts = m_server.requestCount("/logout");
        // The token expires on the server alone; the client still holds it and learns of the
        // expiry from the answer to the gate's request.
        QCOMPARE(m_server.control("POST", "/control/expire-tokens", {{"mobile", "791111111"}}).status, 200);
        openGate();
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        QVERIFY(!m_hive->getToken());
        QVERIFY(!registry().find<CurrentUserController>()->hasDesktopUser());
        // Polled, because the logout request may reach the server after the route has changed.
        QTRY_COMPARE(m_server.requestCount("/logout"), logouts + 1);
        QCOMPARE(ToastService::instance().rowCount(), 0);
    }

    void aProfileWithoutAUserEndsOnTheLogin()
    {
        const QString token = logIn();
        m_hive->setToken(token);
        // The request itself succeeds with status 200; only the user is missing from its empty
        // data object.
        nlohmann::ordered_json rule = {{"path", "profile-setting"},
                                       {"times", 1},
                                       {"status", 200},
                                       {"body", {{"data", nlohmann::ordered_json::object()}}}};
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
        openGate();
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        // Not an authentication failure: the token stays, and no toast is shown.
        QCOMPARE(m_hive->getToken(), std::optional<QString>(token));
        // Gives a late toast time to appear, since a count of zero read at once would prove
        // little.
        QTest::qWait(100);
        QCOMPARE(ToastService::instance().rowCount(), 0);
    }

    // While the gate waits, it draws the login screen's kinds of drawing unseen: under a
    // cover of the window's colour, out of the accessibility tree, and gone before the gate's
    // page fades out (when the cover would no longer hide it).
    void theWaitPreparesTheLoginsDrawingUnseen()
    {
        QQuickWindow *window = this->window();
        openGate();
        QTRY_VERIFY(TestSupport::findVisual(window->contentItem(), "rendererWarmUp"));
        QTRY_VERIFY(!TestSupport::findVisual(window->contentItem(), "navigator")->property("busy").toBool());
        QTest::qWait(100);
        QCOMPARE(Navigator::instance().routes(), QStringList{"/"});

        const QImage shot = window->grabWindow();
        QQuickItem *logo = TestSupport::findVisual(window->contentItem(), "appLogo");
        QVERIFY(logo);
        const qreal ratio = window->effectiveDevicePixelRatio();
        const QRectF box = logo->mapRectToScene(QRectF(0, 0, logo->width(), logo->height()));
        const QRect logoPixels =
            QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().adjusted(-2, -2, 2, 2);
        int differing = 0;
        for (int y = 0; y < shot.height(); y += 3) {
            for (int x = 0; x < shot.width(); x += 3) {
                if (!logoPixels.contains(x, y) && shot.pixelColor(x, y).rgb() != window->color().rgb())
                    ++differing;
            }
        }
        QCOMPARE(differing, 0);
        TestSupport::checkAccessibleTree(window, "the gate while it waits");

        bool goneWithTheWait = false;
        const QMetaObject::Connection watch = connect(&Navigator::instance(), &Navigator::stackChanged, this, [&] {
            goneWithTheWait = !TestSupport::findVisual(window->contentItem(), "rendererWarmUp");
        });
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routes(), QStringList{"/dektop-login"}, 4000);
        disconnect(watch);
        QVERIFY(goneWithTheWait);
    }

    // The screen-capture guard's blank page replaces the gate near the end of its wait, so
    // the wait ends while the gate's page is still leaving: the gate leads nowhere, and the
    // blank page stays.
    void theGuardDuringTheWaitKeepsTheBlankPage()
    {
        auto *privacy = registry().find<WindowsScreenPrivacy>();
        openGate();
        QTest::qWait(900);
        QVERIFY(TestSupport::findVisual(window()->contentItem(), "rendererWarmUp"));
        privacy->handleMethodCall("security_alert");
        QCOMPARE(Navigator::instance().routes(), QStringList{"/blankPage"});
        // The gate's page fades out under the blank page: its hidden drawing goes at once.
        QVERIFY(!TestSupport::findVisual(window()->contentItem(), "rendererWarmUp"));
        QTest::qWait(1500);
        QCOMPARE(Navigator::instance().routes(), QStringList{"/blankPage"});
        privacy->handleMethodCall("showApp");
        QCOMPARE(Navigator::instance().routes(), QStringList{"/blankPage"});
    }

    // The guard's page comes up while the profile is on its way; the answer that would lead
    // to the login (a failure, or an expired token's logout) leaves the blank page in place.
    void aLateProfileAnswerKeepsTheBlankPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("loggedOut");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"boom"})") << false;
        QTest::newRow("no user") << 200 << QByteArray(R"({"data":{}})") << false;
        QTest::newRow("expired token") << 401 << QByteArray(R"({"message":"Unauthenticated."})") << true;
    }
    void aLateProfileAnswerKeepsTheBlankPage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, loggedOut);
        m_hive->setToken(logIn());
        const int profiles = m_server.requestCount("profile-setting");
        nlohmann::ordered_json rule = {{"path", "profile-setting"},
                                       {"times", 1},
                                       {"delay_ms", 800},
                                       {"status", status},
                                       {"body", nlohmann::ordered_json::parse(body.toStdString())}};
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
        openGate();
        QTest::qWait(200);
        registry().find<WindowsScreenPrivacy>()->handleMethodCall("security_alert");
        QCOMPARE(Navigator::instance().routes(), QStringList{"/blankPage"});
        // The answer arrives and is handled (an expired token still clears the token).
        QTRY_COMPARE(m_server.requestCount("profile-setting"), profiles + 1);
        QTest::qWait(300);
        QCOMPARE(!m_hive->getToken(), loggedOut);
        QCOMPARE(Navigator::instance().routes(), QStringList{"/blankPage"});
        registry().find<WindowsScreenPrivacy>()->handleMethodCall("showApp");
        QCOMPARE(Navigator::instance().routes(), QStringList{"/blankPage"});
        // Nothing else leads away from it either.
        QVERIFY(!Navigator::instance().offAllNamed("/dektop-login"));
        QVERIFY(!Navigator::instance().toNamed("/dektop-nav"));
        Navigator::instance().back();
        QCOMPARE(Navigator::instance().routes(), QStringList{"/blankPage"});
    }

    void anUnreachableServerShowsTheErrorToast()
    {
        // The login needs the server, so it comes before the connections are refused.
        m_hive->setToken(logIn());
        RestPolicy quick;
        // Only the base delay is shortened, so the retries still happen but end within the 4
        // seconds allowed below.
        quick.baseDelay = std::chrono::milliseconds(10);
        RestApiService::shared().setPolicy(quick);
        QCOMPARE(m_server.control("POST", "/control/refuse", {{"ms", 3000}}).status, 200);
        // Measures the 3000 ms refusal so that the last line can wait out the rest of 3200 ms:
        // after 700 ms it waits 2500 more, and after 3200 or more it waits 0.
        QElapsedTimer refused;
        refused.start();
        openGate();
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routes(), QStringList{"/dektop-login"}, 4000);
        QTRY_COMPARE(ToastService::instance().texts(),
                     QStringList{TranslationService::instance()->text("errorOccuredPleaseCloseTheAppAndTryAgain")});
        // The server listens again before the next test.
        QTest::qWait(int(std::max<qint64>(0, 3200 - refused.elapsed())));
    }
};

// Written out instead of QTEST_MAIN so that the fresh home is in place before the application
// object exists.
int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestGate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gate.moc"
