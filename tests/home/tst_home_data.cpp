/*
 * Drives the home controller of the app against a platform server running as a local process, and
 * checks its lists, loading flags, toasts and the requests that reach the server. The server is
 * started and the app prepared once; before each test function or data row, init() clears the
 * toasts, offline override, fault rules, retry policy and stored session. A typical test signs in,
 * arms a fault rule on the server, awaits a fetch or a mark and then compares the controller's
 * state with what it was before. The last tests need no server and cover record decoding, date
 * formatting, HTML sanitizing and link opening.
 */
#include "app/startup.h"
#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/home/dhomecontroller.h"
#include "features/home/dhomedatasource.h"
#include "features/home/notificationmodel.h"
#include "net/apiresponsehandler.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"
#include "ui/formatting.h"
#include "ui/serverhtml.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// Records every address handed to the system browser.
class BrowserProbe : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened, so a test can compare the whole list at once.
    QList<QUrl> opened;
public slots:
    // Must stay a slot called open that takes a QUrl: QDesktopServices::setUrlHandler finds it by
    // that name at run time.
    void open(const QUrl &url) { opened << url; }
};

// The signed-in student's purchases and notifications against the local platform server.
class TestHomeData : public QObject {
    Q_OBJECT
    ServerProcess m_server;
    // Looked up in the registry by initTestCase(), null until then, and not deleted here.
    HiveServices *m_hive = nullptr;
    DHomeController *m_home = nullptr;
    // Kept outside the vault on purpose of reuse: init() empties the vault before each test, while
    // this token stays valid for signIn() to store again.
    QString m_token;

    // Expected toasts are built through the translation service, so the comparisons hold whatever
    // language the run uses.
    static QString text(const char *key) { return TranslationService::instance()->text(QString::fromUtf8(key)); }
    static QStringList toasts() { return ToastService::instance().texts(); }

    // Posts the login through the shared REST service and returns the token without storing it.
    // The caller decides whether it becomes the session, which lets aStudentWithoutData() use
    // another account without disturbing m_token.
    QString logIn(const QString &mobile, const QString &country)
    {
        nlohmann::ordered_json body = {
            {"username", mobile.toStdString()}, {"password", "lumeno2026"}, {"country_code", country.toStdString()}};
        const RestResponse response = TestSupport::await(RestApiService::shared().post("login", body));
        const auto json = nlohmann::ordered_json::parse(response.utf8Body().toStdString());
        return QString::fromStdString(json["data"]["token"].get<std::string>());
    }
    // Signs the demo student in (once for the whole run) and stores the token.
    void signIn()
    {
        // The login request goes out for the first test that signs in; later tests find m_token
        // filled and merely store it again.
        if (m_token.isEmpty())
            m_token = logIn(QStringLiteral("791111111"), QStringLiteral("962"));
        m_hive->setToken(m_token);
    }
    // Statuses in list order, with "none" standing for a missing or null status, so that order and
    // content can be compared as plain strings.
    QStringList statuses() const
    {
        QStringList list;
        for (const NotificationModel &n : m_home->notificationList())
            list << n.status.value_or("none");
        return list;
    }
    // Arms one rule on the server. A rule names a path, how many times it applies, and the answer
    // or failure to give. Arm it after the ordinary fetches a test needs, or those use it up;
    // init() deletes what is left over.
    void fault(const nlohmann::ordered_json &rule)
    {
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
    }
    // The first unread notification of the list, fetched afresh.
    qint64 firstUnread()
    {
        // Fetching first makes the id match what the server holds now, since earlier tests may
        // have marked notifications as read. The caller must be signed in and online.
        TestSupport::await(m_home->fetchNotifications());
        QTest::qWait(150); // the server logs a request after answering it
        for (const NotificationModel &n : m_home->notificationList()) {
            if (n.isUnread())
                return *n.id;
        }
        // Real ids are positive here, so callers can check for a value above 0.
        return -1;
    }
    // Tells three cases apart: the status of the first entry with this id, "none" if that entry
    // has no status, and a null string if the id is not in the list. An entry without an id does
    // not match, because an empty optional is unequal to any number.
    QString statusOf(qint64 id) const
    {
        for (const NotificationModel &n : m_home->notificationList()) {
            if (n.id == id)
                return n.status.value_or("none");
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // The order matters: the server has to run before its address can be read, and the address
        // and key have to be set before Startup::prepare() brings up the app. The server and the
        // client get the same key.
        QVERIFY(m_server.start(QStringLiteral("home-test-key-0018")));
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("home-test-key-0018"));
        Startup::prepare();
        m_hive = registry().find<HiveServices>();
        m_home = registry().find<DHomeController>();
        // The permanent order of the registrations: the data source just before the controller.
        const QList<QByteArray> types = registry().registeredTypes();
        // indexOf gives -1 for a missing type, and the left side is at least 0, so an unregistered
        // controller fails this check as well.
        QCOMPARE(types.indexOf("DHomeDatasource") + 1, types.indexOf("DHomeController"));
        QCOMPARE(types.indexOf("DNavController") + 1, types.indexOf("DHomeDatasource"));
        // The testers stay attached to the models for the whole run and check the model rules on
        // each change signal. A broken row count or a wrong signal therefore fails whichever test
        // caused it. As children of this object they are deleted with it.
        new QAbstractItemModelTester(m_home->notificationListModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, this);
        new QAbstractItemModelTester(m_home->purchasedCoursesModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, this);
        // Start-up ran without a token: nothing was asked.
        QTest::qWait(200);
        QCOMPARE(m_server.requestCount("purchases"), 0);
        QCOMPARE(m_server.requestCount("panel/notifications"), 0);
    }

    // QtTest calls this before each test function and before each row of a data-driven one, so
    // rows start from the same state too.
    void init()
    {
        // The toast service is shared by the whole process. Tests compare its full list of texts,
        // so a toast left from the previous test would break them.
        ToastService::instance().dismissAll(ToastService::instance().ids());
        ConnectivityService::instance().setOverride(std::nullopt);
        // Some rules are armed for more uses than a test needs, 50 in marksThatFail(), and the
        // remainder would hit the next test.
        m_server.control("DELETE", "/control/faults");
        RestApiService::shared().setPolicy(RestPolicy{});
        // Signed out: a test that needs the student signs in itself.
        m_hive->vault().clear();
    }

    // Fetches without a token send nothing and change nothing.
    void withoutATokenNothingIsFetched()
    {
        QTest::qWait(200); // the server logs a request after answering it
        const qint64 seq = m_server.lastSeq();
        const int purchases = m_server.requestCount("purchases");
        const int notifications = m_server.requestCount("panel/notifications");
        const auto purchaseList = m_home->purchasedCourses();
        const auto notificationList = m_home->notificationList();
        // The spies show that the loading flags do not even flicker; checking the flags afterwards
        // would miss a quick change to true and back.
        QSignalSpy purchasesFlag(m_home, &DHomeController::isPurchasesLoadingChanged);
        QSignalSpy notificationsFlag(m_home, &DHomeController::isNotificationsLoadingChanged);
        TestSupport::await(m_home->fetchPurchasedCourses());
        TestSupport::await(m_home->fetchNotifications());
        // Gives a request that was wrongly sent time to appear in the server's log before the
        // counts are compared.
        QTest::qWait(200);
        QCOMPARE(m_server.apiTargetsSince(seq), QStringList{});
        QCOMPARE(m_server.requestCount("purchases"), purchases);
        QCOMPARE(m_server.requestCount("panel/notifications"), notifications);
        QCOMPARE(purchasesFlag.count() + notificationsFlag.count(), 0);
        QCOMPARE(m_home->purchasedCourses(), purchaseList);
        QCOMPARE(m_home->notificationList(), notificationList);
    }

    // What the login starts: both fetches together, not waited for.
    void theFetchesAfterALogin()
    {
        signIn();
        // Has to be attached before the fetch starts, otherwise the reset could be missed.
        QSignalSpy notificationsReset(m_home->notificationListModel(), &QAbstractItemModel::modelReset);
        m_home->fetchPurchasedCourses();
        m_home->fetchNotifications();
        // Both flags must be true as soon as the calls return, before the event loop runs again.
        // Views can then show the loading state at once.
        QVERIFY(m_home->isPurchasesLoading());
        QVERIFY(m_home->isNotificationsLoading());
        // Nothing awaits the two fetches, so this macro runs the event loop and checks again until
        // both flags are false or its timeout ends.
        QTRY_VERIFY(!m_home->isPurchasesLoading() && !m_home->isNotificationsLoading());
        QCOMPARE(toasts(), QStringList{});
        QCOMPARE(m_home->purchasedCourses().size(), 7);
        QVERIFY(m_home->purchasedCourses().first().webinar || m_home->purchasedCourses().first().bundle);
        QCOMPARE(m_home->purchasedCoursesModel()->get(0).value("title").toString().isEmpty(), false);
        // One redraw for the whole list; the unread ones first.
        QCOMPARE(notificationsReset.count(), 1);
        // The list functions compare whole entries, so "read" does not match inside "unread". The
        // last unread position must lie before the first read one.
        const QStringList order = statuses();
        QVERIFY(order.contains("unread") && order.contains("read"));
        QCOMPARE(order.lastIndexOf("unread") < order.indexOf("read"), true);
    }

    void unreadFirst_data()
    {
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<QStringList>("expected");
        // Ids are the received positions counted from 1: read#1, unread#2, read#3, unread#4.
        // Moving the unread ones to the front and keeping the order inside both groups gives 2, 4,
        // 1, 3.
        QTest::newRow("the Part's example") << QStringList{"read", "unread", "read", "unread"}
                                            << QStringList{"unread#2", "unread#4", "read#1", "read#3"};
        QTest::newRow("already ordered") << QStringList{"unread", "read"} << QStringList{"unread#1", "read#2"};
        // Anything that is not "unread" counts as one group: none#2, read#1 and seen#4 follow
        // unread#3. Here the null status is expected before read#1.
        QTest::newRow("other statuses stay put")
            << QStringList{"read", "none", "unread", "seen"} << QStringList{"unread#3", "none#2", "read#1", "seen#4"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void unreadFirst()
    {
        signIn();
        QFETCH(QStringList, received);
        QFETCH(QStringList, expected);
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (int i = 0; i < received.size(); ++i) {
            nlohmann::ordered_json n = {{"id", i + 1}, {"title", "t"}, {"created_at", 1700000000}};
            // A default-constructed JSON value is null, so "none" is sent as "status":null and not
            // as a text.
            n["status"] =
                received[i] == "none" ? nlohmann::ordered_json() : nlohmann::ordered_json(received[i].toStdString());
            list.push_back(n);
        }
        fault({{"path", "panel/notifications"},
               {"method", "GET"},
               {"times", 1},
               {"status", 200},
               {"body", {{"success", true}, {"data", {{"notifications", list}}}}}});
        TestSupport::await(m_home->fetchNotifications());
        QStringList got;
        for (const NotificationModel &n : m_home->notificationList())
            got << n.status.value_or("none") + "#" + QString::number(*n.id);
        QCOMPARE(got, expected);
        QCOMPARE(toasts(), QStringList{});
    }

    void failedFetchesKeepTheirLists_data()
    {
        QTest::addColumn<QString>("path");
        // The rule without its path and count, which the test adds. The toast column holds a part
        // of the expected message, not all of it.
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("toast");
        const QString listShape = QString::fromLatin1(ApiResponseHandler::kListShapeError);
        QTest::newRow("purchases not a list")
            << "purchases" << QByteArray(R"({"status":200,"body":{"success":true,"data":{"purchases":{"id":1}}}})")
            << listShape;
        QTest::newRow("notifications not a list")
            << "panel/notifications"
            << QByteArray(R"({"status":200,"body":{"success":true,"data":{"notifications":"none"}}})") << listShape;
        // The quotes belong to the expected text: the message has to name the field that failed to
        // decode.
        QTest::newRow("an id sent as a text")
            << "panel/notifications"
            << QByteArray(R"({"status":200,"body":{"data":{"notifications":[{"id":"5002"}]}}})") << "\"id\"";
        QTest::newRow("a server error") << "purchases" << QByteArray(R"({"status":500,"body":{"message":"boom"}})")
                                        << "boom";
        QTest::newRow("a malformed body") << "panel/notifications" << QByteArray(R"({"malformed":true})") << "JSON";
    }
    void failedFetchesKeepTheirLists()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, rule);
        QFETCH(QString, toast);
        signIn();
        TestSupport::await(m_home->fetchPurchasedCourses());
        TestSupport::await(m_home->fetchNotifications());
        const auto purchases = m_home->purchasedCourses();
        const auto notifications = m_home->notificationList();
        // With empty lists the comparisons at the end would also hold if a failure had wiped them.
        QVERIFY(!purchases.isEmpty() && !notifications.isEmpty());
        auto json = nlohmann::ordered_json::parse(rule.toStdString());
        json["path"] = path.toStdString();
        json["times"] = 1;
        // Armed after the two good fetches above, so its single use falls to the fetch under test.
        fault(json);
        if (path == "purchases")
            TestSupport::await(m_home->fetchPurchasedCourses());
        else
            TestSupport::await(m_home->fetchNotifications());
        // Exactly one toast: a failure must be reported, but not twice.
        QCOMPARE(toasts().size(), 1);
        QVERIFY2(toasts().first().contains(toast), qPrintable(toasts().first()));
        QVERIFY(!m_home->isPurchasesLoading() && !m_home->isNotificationsLoading());
        QCOMPARE(m_home->purchasedCourses(), purchases);
        QCOMPARE(m_home->notificationList(), notifications);
    }

    void anEmptyNotificationList()
    {
        signIn();
        // The body carries no "success" field, so this also checks that a fetch accepts an answer
        // without one. An empty list replaces the old one and is not an error.
        fault({{"path", "panel/notifications"},
               {"times", 1},
               {"status", 200},
               {"body", {{"data", {{"notifications", nlohmann::ordered_json::array()}}}}}});
        TestSupport::await(m_home->fetchNotifications());
        QVERIFY(m_home->notificationList().isEmpty());
        QCOMPARE(toasts(), QStringList{});
    }

    void offlineFetchesSendNothing()
    {
        signIn();
        TestSupport::await(m_home->fetchNotifications());
        QTest::qWait(200); // the server logs a request after answering it
        const int sent = m_server.requestCount("panel/");
        // The override makes the client believe it is offline while the server keeps running, so
        // the server's count can prove that nothing was sent.
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::none});
        TestSupport::await(m_home->fetchPurchasedCourses());
        TestSupport::await(m_home->fetchNotifications());
        QCOMPARE(m_server.requestCount("panel/"), sent);
        // Both failures show the same text (the overlay shows it once).
        QVERIFY(!toasts().isEmpty());
        for (const QString &toast : toasts())
            QCOMPARE(toast, text("noInternet"));
        QVERIFY(!m_home->notificationList().isEmpty());
    }

    void aMarkTheServerAccepts()
    {
        signIn();
        const qint64 id = firstUnread();
        QVERIFY(id > 0);
        const QString path = QStringLiteral("notifications/%1/seen").arg(id);
        const int marks = m_server.requestCount(path);
        // The task is kept instead of awaited at once, so the test can look at the list while the
        // request is still open. The mark is applied within the call itself.
        auto task = m_home->readNotification(id);
        QCOMPARE(statusOf(id), QStringLiteral("read")); // before the server answers
        TestSupport::await(std::move(task));
        QCOMPARE(statusOf(id), QStringLiteral("read"));
        QCOMPARE(m_server.requestCount(path), marks + 1);
        QCOMPARE(toasts(), QStringList{});
        // The server kept the mark.
        TestSupport::await(m_home->fetchNotifications());
        QCOMPARE(statusOf(id), QStringLiteral("read"));
    }

    void marksThatFail_data()
    {
        QTest::addColumn<QByteArray>("rule"); // empty: no connection
        // Whether the mark is expected to reach the server; false just for the offline row.
        QTest::addColumn<bool>("sent");
        QTest::newRow("success false") << QByteArray(R"({"status":200,"body":{"success":false}})") << true;
        QTest::newRow("success is a text") << QByteArray(R"({"status":200,"body":{"success":"true"}})") << true;
        QTest::newRow("not found") << QByteArray(R"({"status":404,"body":{"message":"Notification not found"}})")
                                   << true;
        QTest::newRow("not JSON") << QByteArray(R"({"malformed":true})") << true;
        QTest::newRow("reset connection") << QByteArray(R"({"reset":true})") << true;
        QTest::newRow("offline") << QByteArray() << false;
    }
    void marksThatFail()
    {
        signIn();
        QFETCH(QByteArray, rule);
        QFETCH(bool, sent);
        RestPolicy quick;
        // A short base delay keeps the repeated attempts of the failing rows quick.
        quick.baseDelay = std::chrono::milliseconds(5);
        RestApiService::shared().setPolicy(quick);
        // Has to come before the fault or the offline override, because it needs a working fetch.
        const qint64 id = firstUnread();
        QVERIFY(id > 0);
        const QString path = QStringLiteral("notifications/%1/seen").arg(id);
        const int marks = m_server.requestCount(path);
        if (rule.isEmpty()) {
            ConnectivityService::instance().setOverride(QList{ConnectivityResult::none});
        } else {
            auto json = nlohmann::ordered_json::parse(rule.toStdString());
            json["path"] = path.toStdString();
            json["times"] = 50; // every attempt, and the network stack's own resends
            fault(json);
        }
        // Offline, the mark and its revert come before readNotification returns: record
        // every change the views see.
        QStringList seen;
        // The lambda captures locals by reference, so it must be disconnected before they go out
        // of scope. It runs on each dataChanged and notes the status at that moment: "read" for
        // the early mark, then "unread" for the revert.
        auto watch = connect(m_home->notificationListModel(), &QAbstractItemModel::dataChanged, this,
                             [&] { seen << statusOf(id); });
        TestSupport::await(m_home->readNotification(id));
        disconnect(watch);
        QCOMPARE(seen, (QStringList{"read", "unread"}));
        // If a check above fails, the function returns before this line; init() sets the same
        // default before the next test.
        RestApiService::shared().setPolicy(RestPolicy{});
        QCOMPARE(statusOf(id), QStringLiteral("unread"));
        QCOMPARE(toasts(), QStringList{text("Failed to mark notification as read")});
        // Compared with "greater than" and not "plus one", since a failing request may be sent
        // several times. Offline the count stays put, giving false, which matches the row.
        QCOMPARE(m_server.requestCount(path) > marks, sent);
    }

    void anUnknownIdSendsNothing()
    {
        signIn();
        TestSupport::await(m_home->fetchNotifications());
        const auto before = m_home->notificationList();
        const int marks = m_server.requestCount("/seen");
        // An id that is not in the list is refused locally: a toast, no early change and no
        // request.
        TestSupport::await(m_home->readNotification(987654));
        QCOMPARE(toasts(), QStringList{text("Notification not found")});
        QCOMPARE(m_server.requestCount("/seen"), marks);
        QCOMPARE(m_home->notificationList(), before);
    }

    // A refetch that lands while a refused mark is on its way: the revert only touches the
    // same notification, never whatever took its place.
    void aRevertAfterTheListChangedTouchesNothingElse()
    {
        signIn();
        const qint64 id = firstUnread();
        const QString path = QStringLiteral("notifications/%1/seen").arg(id);
        // The 300 ms delay holds the refusal back long enough for the refetch below to finish
        // first.
        fault({{"path", path.toStdString()},
               {"times", 1},
               {"delay_ms", 300},
               {"status", 200},
               {"body", {{"success", false}}}});
        // Eight read entries replace the list. The marked entry stood at the front, as unread ones
        // come first, so a revert by remembered position would turn one of these to "unread" and
        // show up in the comparison.
        nlohmann::ordered_json other = {{"id", 1}, {"status", "read"}};
        fault({{"path", "panel/notifications"},
               {"method", "GET"},
               {"times", 1},
               {"status", 200},
               {"body",
                {{"data",
                  {{"notifications",
                    nlohmann::ordered_json::array({other, other, other, other, other, other, other, other})}}}}}});
        // The order sets up the race: the mark starts and changes the old list, the refetch swaps
        // the list, then the refusal arrives and finds its notification gone. The failure toast
        // still appears.
        auto mark = m_home->readNotification(id);
        TestSupport::await(m_home->fetchNotifications());
        TestSupport::await(std::move(mark));
        QCOMPARE(statuses(), QStringList(8, "read"));
        QCOMPARE(toasts(), QStringList{text("Failed to mark notification as read")});
    }

    void aStudentWithoutData()
    {
        // Stores this account's token directly and leaves m_token alone, so later tests still sign
        // in as the demo student.
        m_hive->setToken(logIn("7701234567", "964"));
        TestSupport::await(m_home->fetchPurchasedCourses());
        TestSupport::await(m_home->fetchNotifications());
        QVERIFY(m_home->purchasedCourses().isEmpty());
        QCOMPARE(toasts(), QStringList{});
    }

    void notificationRecords()
    {
        // In simdjson the parser owns the memory of the parsed document, and parsing again with it
        // invalidates the earlier one. Each document here has its own parser, which outlives the
        // values read from it.
        simdjson::dom::parser parser;
        const auto full = parser.parse(std::string_view(
            R"({"id":5,"title":"T","message":"<b>m</b>","type":"single","status":"unread","created_at":1700000000,"extra":1})"));
        const NotificationModel record = NotificationModel::fromJson(full.get_object().value());
        // The unknown "extra" field is dropped and the known ones are written back in a fixed
        // order.
        QCOMPARE(
            QString::fromStdString(record.toJson()),
            QStringLiteral(
                R"({"id":5,"title":"T","message":"<b>m</b>","type":"single","status":"unread","created_at":1700000000})"));
        // copyWith returns a changed copy. Setting the status back gives a record equal to the
        // first, which itself stays "unread"; the revert of a mark depends on such a round trip.
        const NotificationModel read = record.copyWith(QStringLiteral("read"));
        QCOMPARE(read.status, std::optional<QString>("read"));
        QCOMPARE(read.copyWith(QStringLiteral("unread")), record);
        QCOMPARE(record.status, std::optional<QString>("unread"));

        // Missing fields are allowed and decode as empty. When written, they appear as null
        // instead of being left out.
        simdjson::dom::parser emptyParser;
        const auto empty = emptyParser.parse(std::string_view("{}"));
        QCOMPARE(
            QString::fromStdString(NotificationModel::fromJson(empty.get_object().value()).toJson()),
            QStringLiteral(R"({"id":null,"title":null,"message":null,"type":null,"status":null,"created_at":null})"));
        // Missing is accepted but a wrong type is not: a text for an integer, a fraction for an
        // integer, a number for a text and a list for a text each have to throw.
        for (const char *wrong : {R"({"id":"5"})", R"({"created_at":1.5})", R"({"status":1})", R"({"title":["t"]})"}) {
            simdjson::dom::parser wrongParser;
            const auto value = wrongParser.parse(std::string_view(wrong));
            QVERIFY_THROWS_EXCEPTION(DecodeError, NotificationModel::fromJson(value.get_object().value()));
        }
    }

    void timeStampToDateHour_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        // The host's time with the language's marker: 22:13 UTC is 01:13 the next morning in
        // Amman.
        QTest::newRow("0 en utc") << qint64(0) << "en"
                                  << "UTC"
                                  << "1 Jan 1970  12:00 AM";
        // The cast comes before the multiplication, because 1700000000 * 1000 does not fit in a
        // 32-bit int.
        QTest::newRow("1700000000 en utc") << qint64(1700000000) * 1000 << "en"
                                           << "UTC"
                                           << "14 Nov 2023  10:13 PM";
        QTest::newRow("1700000000 en amman") << qint64(1700000000) * 1000 << "en"
                                             << "Asia/Amman"
                                             << "15 Nov 2023  01:13 AM";
        // 43200 seconds are 12 hours: noon keeps the 12 but takes PM, the counterpart of the
        // midnight row.
        QTest::newRow("noon en utc") << qint64(43200) * 1000 << "en"
                                     << "UTC"
                                     << "1 Jan 1970  12:00 PM";
        QTest::newRow("one past midnight en utc") << qint64(60) * 1000 << "en"
                                                  << "UTC"
                                                  << "1 Jan 1970  12:01 AM";
        // 1700042100 is 09:55 UTC on 15 November; nine hours more give 18:55 in Tokyo, written as
        // 06:55 PM.
        QTest::newRow("18:55 tokyo") << qint64(1700042100) * 1000 << "en"
                                     << "Asia/Tokyo"
                                     << "15 Nov 2023  06:55 PM";
        // The Arabic month names as written, not as the code's own locale call would give them.
        QTest::newRow("0 ar utc") << qint64(0) << "ar"
                                  << "UTC" << QStringLiteral("1 يناير 1970  12:00 ص");
        QTest::newRow("1700000000 ar amman") << qint64(1700000000) * 1000 << "ar"
                                             << "Asia/Amman" << QStringLiteral("15 نوفمبر 2023  01:13 ص");
        QTest::newRow("1700000000 ar utc") << qint64(1700000000) * 1000 << "ar"
                                           << "UTC" << QStringLiteral("14 نوفمبر 2023  10:13 م");
    }
    void timeStampToDateHour()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, language);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        // The formatter gets no zone argument and uses the host's time zone, so the test sets it
        // through the environment.
        qputenv("TZ", zone.toLatin1());
        // Runs on any exit, including the early return of a failed QCOMPARE, so the zone does not
        // leak into the next row.
        const auto restore = qScopeGuard([] { qunsetenv("TZ"); });
        QCOMPARE(Formatting::timeStampToDateHour(milliseconds, language), expected);
    }

    void messagesKeepOnlyWebPictures_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("gone");
        QTest::newRow("web pictures stay")
            << R"(<p>a<img src="https://cdn.example/a.png">b<img src="http://cdn.example/b.png"></p>)"
            << QStringList{"https://cdn.example/a.png", "http://cdn.example/b.png"} << QStringList{};
        // Not just the address but the whole img tag must go, while the text around it stays.
        QTest::newRow("local files go") << R"(<p>x<img src="file:///etc/passwd"><img src="/home/u/secret.png">y</p>)"
                                        << QStringList{"x", "y"} << QStringList{"passwd", "secret.png", "<img"};
        QTest::newRow("the client's own files go")
            << R"(<img src="qrc:/assets/images/app_logo.png"><img src="app_logo.png">)" << QStringList{}
            << QStringList{"app_logo", "<img"};
        // The last address has a web scheme but no host, so checking the scheme alone would let it
        // through.
        QTest::newRow("other schemes go")
            << R"(<img src="data:image/png;base64,AAAA"><img src="ftp://h/x.png"><img src="https:x.png">)"
            << QStringList{} << QStringList{"data:", "ftp:", "<img"};
        // Pictures can also come in through the background attribute of tables and cells, not just
        // through img tags.
        QTest::newRow("backgrounds go")
            << R"(<table background="file:///tmp/t.png"><tr><td background="qrc:/x.png">c</td></tr></table>)"
            << QStringList{"c"} << QStringList{"/tmp/t.png", "qrc:/x.png"};
        // The bold tag is expected back as a font-weight style, so the result is rewritten HTML
        // and cannot be compared with the input as a whole.
        QTest::newRow("markup and links stay")
            << R"(<p><b>bold</b> <a href="https://lumeno.example/x">link</a></p>)"
            << QStringList{"font-weight", "bold", "href=\"https://lumeno.example/x\""} << QStringList{};
    }
    void messagesKeepOnlyWebPictures()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, gone);
        const QString sanitized = ServerHtml::sanitize(html);
        for (const QString &part : kept)
            QVERIFY2(sanitized.contains(part), qPrintable(part + " missing in " + sanitized));
        for (const QString &part : gone)
            QVERIFY2(!sanitized.contains(part), qPrintable(part + " left in " + sanitized));
        // The view's own font counts: no font on the body.
        QVERIFY(sanitized.contains("<body>"));
    }

    void onlyWebLinksOpen()
    {
        BrowserProbe probe;
        // Handlers are set for the refused schemes too: a link that got through would land in the
        // probe and fail the comparison, and would not start a program on the host.
        for (const char *scheme : {"http", "https", "file", "mailto", "ftp", "javascript", "qrc"})
            QDesktopServices::setUrlHandler(scheme, &probe, "open");
        QVERIFY(ServerHtml::openLink("https://lumeno.example/a"));
        QVERIFY(ServerHtml::openLink("HTTP://lumeno.example/b"));
        for (const char *refused : {"file:///etc/passwd", "#courses", "mailto:a@b.c", "javascript:alert(1)",
                                    "ftp://h/x", "qrc:/x", "https:x", "", "/etc/passwd"})
            QVERIFY2(!ServerHtml::openLink(refused), refused);
        QCOMPARE(probe.opened, (QList<QUrl>{QUrl("https://lumeno.example/a"), QUrl("http://lumeno.example/b")}));
        // The probe is a local object, so its handlers are removed before it goes out of scope.
        for (const char *scheme : {"http", "https", "file", "mailto", "ftp", "javascript", "qrc"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
};

int main(int argc, char *argv[])
{
    // Set up before the application object exists, so that nothing done at start-up runs ahead of
    // it.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    // Created after the application and therefore destroyed before it, together with the server
    // process it holds.
    TestHomeData test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_home_data.moc"
