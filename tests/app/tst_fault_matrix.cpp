#include "app/startup.h"
#include "core/appconfig.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/auth/dauthcontroller.h"
#include "features/home/dhomecontroller.h"
#include "features/shared/currentusercontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <chrono>

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const QString kApiKey = QStringLiteral("fault-matrix-key-0018");
const QString kStudent = QStringLiteral("791111111");
const QString kPassword = QStringLiteral("lumeno2026");
constexpr std::size_t kLargeAnswer = 100 * 1024 * 1024;
// Within a cell the client tries as hard as it does for real, only faster: the waits
// between attempts are short, and the attempt's time limit is short where the server is
// made to keep silent past it.
constexpr auto kShortLimit = 400ms;
constexpr int kSilenceMs = 1500;
// The worst the user-interface thread may stall in any cell (a debug build, 100 MB
// answers included).
constexpr qint64 kWorstStallMs = 1000;

// The lateness of a 10 ms timer on the user-interface thread, at its worst.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            worstMs = std::max(worstMs, (now - m_last) / 1'000'000 - 10);
            m_last = now;
        });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    qint64 worstMs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

// Every record as its JSON text: what a list holds, compared whole.
template <typename Records>
QStringList dumps(const Records &records)
{
    QStringList out;
    for (const auto &record : records)
        out << QString::fromStdString(record.toJson());
    return out;
}
} // namespace

// The four requests a student's session lives on (the login, the purchases, the
// notifications and the profile of the sign-in gate), each met with every fault a
// network or a server can deal it, through the real shell against the local platform
// server. Each cell checks the failure the user is told of (or the silence), that the
// window keeps drawing and answering, and that nothing shown or stored before is lost.
// The table of outcomes is printed at the end.
class TestFaultMatrix : public TestSupport::ShellTest {
    Q_OBJECT
    ServerProcess m_server;
    QQmlApplicationEngine *m_engine = nullptr;
    HiveServices *m_hive = nullptr;
    DHomeController *m_home = nullptr;
    QStringList m_table;

    static QString text(const char *key) { return TranslationService::instance()->text(QString::fromUtf8(key)); }
    static QStringList toasts() { return ToastService::instance().texts(); }

    QString restLogIn()
    {
        const json body = {
            {"username", kStudent.toStdString()}, {"password", kPassword.toStdString()}, {"country_code", "962"}};
        const RestResponse response = TestSupport::await(RestApiService::shared().post(QStringLiteral("login"), body));
        const json answer = json::parse(response.utf8Body().toStdString());
        return QString::fromStdString(answer["data"]["token"].get<std::string>());
    }

    void setPolicy(std::chrono::milliseconds attemptLimit)
    {
        RestPolicy policy;
        policy.attemptTimeout = attemptLimit;
        policy.baseDelay = 20ms;
        RestApiService::shared().setPolicy(policy);
    }

    QString fieldText(const char *name)
    {
        QQuickItem *field = item(QString::fromLatin1(name));
        QQuickItem *input = field ? find(field, QStringLiteral("formField")) : nullptr;
        return input ? input->property("text").toString() : QString();
    }

    void typeInto(const char *name, const QString &keys)
    {
        QQuickItem *field = item(QString::fromLatin1(name));
        QVERIFY(field);
        click(find(field, QStringLiteral("formField")));
        QTRY_VERIFY(find(field, QStringLiteral("formField"))->hasActiveFocus());
        for (const QChar c : keys) {
            const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A');
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key(key), QString(c), Qt::NoModifier);
        }
    }

    // The window draws again when asked to.
    bool drawsAgain()
    {
        bool swapped = false;
        const auto connection = connect(m_window, &QQuickWindow::frameSwapped, this, [&] { swapped = true; });
        m_window->update();
        QElapsedTimer clock;
        clock.start();
        while (!swapped && clock.elapsed() < 3000)
            QTest::qWait(10);
        disconnect(connection);
        return swapped;
    }

    void clearFaults() { QCOMPARE(m_server.control("DELETE", "/control/faults").status, 200); }

    // Installs the fault on the request's path; a refused connection closes the server's
    // listening socket for a while instead.
    void installFault(const QString &fault, const QString &path, const json &wrongTypes)
    {
        json rule = {{"path", path.toStdString()}};
        if (fault == "refused") {
            QCOMPARE(m_server.control("POST", "/control/refuse", {{"ms", kSilenceMs}}).status, 200);
            return;
        }
        if (fault == "reset before the answer")
            rule["reset"] = true;
        else if (fault == "reset halfway through the body")
            rule["cut"] = true;
        else if (fault == "no answer past the attempt limit")
            rule["delay_ms"] = kSilenceMs;
        else if (fault == "body short of its Content-Length")
            rule["short"] = true;
        else if (fault == "500 with a JSON body")
            rule["status"] = 500;
        else if (fault == "500 without a JSON body") {
            rule["status"] = 500;
            rule["body"] = "<html><body><h1>Internal Server Error</h1></body></html>";
            rule["content_type"] = "text/html";
        } else if (fault == "malformed JSON")
            rule["malformed"] = true;
        else if (fault == "valid, with wrong types") {
            rule["status"] = 200;
            rule["body"] = wrongTypes;
        } else if (fault == "valid, 100 MB")
            rule["inflate"] = kLargeAnswer;
        else if (fault == "body in a character set it does not name")
            rule["charset"] = "utf-16";
        else
            QFAIL(qPrintable("no such fault: " + fault));
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
    }

    // After a refused connection, the server listens again.
    void serverBack() { QTRY_VERIFY_WITH_TIMEOUT(m_server.control("GET", "/control/state").status == 200, 5000); }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        QVERIFY(m_server.start(kApiKey));
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(kApiKey);
        Startup::prepare();
        m_hive = registry().find<HiveServices>();
        m_home = registry().find<DHomeController>();
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
        QVERIFY(m_window);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routes(), QStringList{"/dektop-login"}, 4000);
    }

    void init()
    {
        clearFaults();
        ToastService::instance().dismissAll(ToastService::instance().ids());
        setPolicy(20s);
    }

    void cleanupTestCase()
    {
        RestApiService::shared().setPolicy(RestPolicy{});
        if (m_table.isEmpty())
            return;
        QString table = QStringLiteral("| request | fault | outcome | worst stall |\n|---|---|---|---|\n");
        for (const QString &row : std::as_const(m_table))
            table += row + QLatin1Char('\n');
        std::fputs(qPrintable(table), stdout);
    }

    void matrix_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("fault");
        for (const char *request : {"login", "purchases", "notifications", "profile"}) {
            for (const char *fault :
                 {"refused", "reset before the answer", "reset halfway through the body",
                  "no answer past the attempt limit", "body short of its Content-Length", "500 with a JSON body",
                  "500 without a JSON body", "malformed JSON", "valid, with wrong types", "valid, 100 MB",
                  "body in a character set it does not name"})
                QTest::addRow("%s: %s", request, fault) << QString::fromLatin1(request) << QString::fromLatin1(fault);
        }
    }
    void matrix()
    {
        QFETCH(QString, request);
        QFETCH(QString, fault);

        // What the user is told: a toast matching this, none, or (a valid answer) the data.
        const QString cut = QStringLiteral("^The connection closed before the whole answer arrived: .+");
        const QString notJson = QStringLiteral("^The server's answer is not valid JSON \\(.+\\)$");
        const QString wrongType = QStringLiteral("expected an integer.*, got a string");
        QMap<QString, QString> expected = {
            {"refused", "^Could not connect to the server$"},
            {"reset before the answer", "^The connection closed before the server answered$"},
            {"reset halfway through the body", cut},
            {"no answer past the attempt limit", "^No answer from the server within 0.4 seconds$"},
            {"body short of its Content-Length", cut},
            {"500 with a JSON body", "^Injected failure: status 500$"},
            {"500 without a JSON body", notJson},
            {"malformed JSON", notJson},
            {"valid, with wrong types", wrongType},
            {"valid, 100 MB", QString()},
            {"body in a character set it does not name", "^The answer is not valid UTF-8 text$"},
        };
        const bool large = fault == "valid, 100 MB";
        const bool transport = fault == "refused" || fault.startsWith("reset") || fault.startsWith("no answer")
            || fault.startsWith("body short");
        if (request == "profile") {
            // The gate tells of a request that failed outright, and of nothing else.
            for (auto it = expected.begin(); it != expected.end(); ++it)
                it.value() = QString();
            if (transport)
                expected[fault] = QLatin1Char('^')
                    + QRegularExpression::escape(text("errorOccuredPleaseCloseTheAppAndTryAgain")) + QLatin1Char('$');
        }
        setPolicy(fault.startsWith("no answer") ? std::chrono::milliseconds(kShortLimit)
                                                : std::chrono::milliseconds(20s));

        QString path;
        json wrongTypes;
        QStringList purchasesBefore;
        QStringList notificationsBefore;
        QString token;
        QElapsedTimer clock;
        std::optional<StallMeter> stalls;

        // ---- Each request from the state a student is in when it goes out -------------
        if (request == "login") {
            path = QStringLiteral("/api/development/login");
            wrongTypes = {{"success", true},
                          {"data", {{"token", nullptr}, {"user", {{"id", "7"}, {"full_name", "x"}}}}}};
            m_hive->vault().clear();
            if (Navigator::instance().routes() != QStringList{"/dektop-login"} || fieldText("phoneField") != kStudent) {
                Navigator::instance().offAllNamed(QStringLiteral("/dektop-login"));
                QTRY_VERIFY(shown(QStringLiteral("loginButton")));
                settle();
                typeInto("phoneField", kStudent);
                typeInto("passwordField", kPassword);
            }
            QCOMPARE(fieldText("passwordField"), kPassword);
            installFault(fault, path, wrongTypes);
            stalls.emplace();
            clock.start();
            // The login's controller goes with its route once the login succeeds.
            const QPointer<DAuthController> auth = registry().find<DAuthController>();
            click(item(QStringLiteral("loginButton")));
            QTRY_VERIFY_WITH_TIMEOUT(!auth || !auth->loginLoading(), 60000);
        } else if (request == "purchases" || request == "notifications") {
            const bool purchases = request == "purchases";
            path = purchases ? QStringLiteral("/api/development/panel/webinars/purchases")
                             : QStringLiteral("/api/development/panel/notifications");
            wrongTypes = {{"success", true},
                          {"data", {{purchases ? "purchases" : "notifications", json::array({{{"id", "7"}}})}}}};
            if (!m_hive->getToken() || Navigator::instance().routes() != QStringList{"/dektop-nav"}) {
                m_hive->setToken(restLogIn());
                Navigator::instance().offAllNamed(QStringLiteral("/dektop-nav"));
                QTRY_VERIFY(shown(QStringLiteral("HomeScreen")));
                settle();
            }
            // What the home shows before: a fetch of its own, unspoilt.
            TestSupport::await(m_home->fetchPurchasedCourses());
            TestSupport::await(m_home->fetchNotifications());
            purchasesBefore = dumps(m_home->purchasedCourses());
            notificationsBefore = dumps(m_home->notificationList());
            QVERIFY(!purchasesBefore.isEmpty() && !notificationsBefore.isEmpty());
            token = m_hive->getToken().value_or(QString());
            installFault(fault, path, wrongTypes);
            stalls.emplace();
            clock.start();
            if (purchases) {
                // As the course grid asks for them.
                QMetaObject::invokeMethod(m_home, "requestPurchasedCourses");
                QTRY_VERIFY_WITH_TIMEOUT(!m_home->isPurchasesLoading(), 60000);
            } else {
                m_home->fetchNotifications();
                QTRY_VERIFY_WITH_TIMEOUT(!m_home->isNotificationsLoading(), 60000);
            }
        } else {
            path = QStringLiteral("/api/development/panel/profile-setting");
            wrongTypes = {{"success", true}, {"data", {{"user", {{"id", "7"}, {"full_name", "x"}}}}}};
            token = restLogIn();
            m_hive->setToken(token);
            installFault(fault, path, wrongTypes);
            stalls.emplace();
            clock.start();
            // A fresh start of the client: the gate fetches the profile.
            Navigator::instance().offAllNamed(QStringLiteral("/"));
            QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().routes() != QStringList{"/"}, 60000);
        }
        const qint64 tookMs = clock.elapsed();

        // ---- What the user is told --------------------------------------------------------
        const QString pattern = expected.value(fault);
        if (!pattern.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(toasts().size(), 1, 5000);
        // Nothing more comes. The client's stalls are measured up to here; the test's own
        // checks below (a hundred megabytes of records compared) are not the client's.
        QTest::qWait(300);
        const qint64 worst = stalls->worstMs;
        stalls.reset();
        const QStringList shownToasts = toasts();
        if (pattern.isEmpty()) {
            QVERIFY2(shownToasts.isEmpty(), qPrintable(shownToasts.join(" | ")));
        } else {
            QCOMPARE(shownToasts.size(), 1);
            QVERIFY2(QRegularExpression(pattern).match(shownToasts.first()).hasMatch(),
                     qPrintable(shownToasts.first()));
        }
        if (fault == "refused")
            serverBack();
        clearFaults();

        // ---- Where the user is, and that nothing is lost -----------------------------------
        QString outcome =
            shownToasts.isEmpty() ? QStringLiteral("no toast") : QStringLiteral("toast “%1”").arg(shownToasts.first());
        if (request == "login") {
            if (large) {
                QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
                QVERIFY(m_hive->getToken());
                QVERIFY(registry().find<CurrentUserController>()->hasDesktopUser());
                outcome = QStringLiteral("signed in, the home shown");
            } else {
                QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
                QVERIFY(!m_hive->getToken());
                QCOMPARE(fieldText("phoneField"), kStudent);
                QCOMPARE(fieldText("passwordField"), kPassword);
                QTRY_VERIFY(item(QStringLiteral("loginButton"))->isEnabled());
                outcome += QStringLiteral("; the form keeps its texts");
            }
        } else if (request == "purchases" || request == "notifications") {
            const QStringList purchasesAfter = dumps(m_home->purchasedCourses());
            const QStringList notificationsAfter = dumps(m_home->notificationList());
            QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
            QCOMPARE(m_hive->getToken(), std::optional<QString>(token));
            const QStringList &before = request == "purchases" ? purchasesBefore : notificationsBefore;
            const QStringList &after = request == "purchases" ? purchasesAfter : notificationsAfter;
            if (large) {
                // The whole answer, shown: the records of before come first, then their copies.
                QVERIFY2(after.size() > before.size() * 100, qPrintable(QString::number(after.size())));
                const QStringList first = request == "purchases" ? after.mid(0, before.size()) : QStringList{};
                if (!first.isEmpty())
                    QCOMPARE(first, before);
                QVERIFY(shown(QStringLiteral("HomeScreen")));
                outcome = QStringLiteral("%1 records shown").arg(after.size());
            } else {
                QCOMPARE(after, before);
                outcome += QStringLiteral("; the list kept");
            }
            QCOMPARE(request == "purchases" ? notificationsAfter : purchasesAfter,
                     request == "purchases" ? notificationsBefore : purchasesBefore);
        } else {
            if (large) {
                QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
                QCOMPARE(registry().find<CurrentUserController>()->desktopUserName(), QStringLiteral("سارة الخطيب"));
                outcome = QStringLiteral("signed in, the home shown");
            } else {
                QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
                outcome += QStringLiteral("; the login screen");
            }
            // Only a rejected token is forgotten, and none of these rejects it.
            QCOMPARE(m_hive->getToken(), std::optional<QString>(token));
            outcome += QStringLiteral("; the token kept");
        }

        // ---- The window lives and answers -------------------------------------------------
        QVERIFY(drawsAgain());
        m_table
            << QStringLiteral("| %1 | %2 | %3 (%4 ms) | %5 ms |").arg(request, fault, outcome).arg(tookMs).arg(worst);
        QVERIFY2(worst < kWorstStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(worst)));
        ToastService::instance().dismissAll(ToastService::instance().ids());
        // A large answer is let go before the next cell.
        if (large && request != "login" && request != "profile") {
            TestSupport::await(m_home->fetchPurchasedCourses());
            TestSupport::await(m_home->fetchNotifications());
        }
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_fault_matrix.moc"
