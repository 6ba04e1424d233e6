/*
 * Starts one local server for the whole run, points the client's configuration at it, and checks
 * both what the catalogue and instructor controllers hold and which requests the server logged. A
 * test usually notes the last log number, acts, then reads the targets logged after it; faults
 * posted to the server beforehand make chosen requests fail. Only the first-frame test uses the
 * registered catalogue controller, and it needs that controller not to have fetched yet, so
 * nothing before it may report a drawn frame. The other catalogue tests build a controller of
 * their own over the same registered data source, while the instructor tests need none of that
 * state.
 */
#include "app/startup.h"
#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/catalogue/catalogueshell.h"
#include "features/catalogue/homedatacontroller.h"
#include "features/catalogue/homeremotedatasource.h"
#include "features/catalogue/sharedcoursescontroller.h"
#include "features/shared/sharedremotedatasources.h"
#include "net/apiresponsehandler.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using json = nlohmann::ordered_json;

// The public catalogue and the instructors against the local platform server.
class TestCatalogueData : public QObject {
    Q_OBJECT
    ServerProcess m_server;
    // Taken from the registry in initTestCase() and not deleted here; every controller from
    // freshCatalogue() fetches through it.
    SharedRemoteDatasources *m_shared = nullptr;

    static QString text(const char *key) { return TranslationService::instance()->text(QString::fromUtf8(key)); }
    static QStringList toasts() { return ToastService::instance().texts(); }
    // A refused rule marks the test as failed, but QCOMPARE returns from this helper only, so the
    // calling test still runs on.
    void fault(const json &rule) { QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200); }

    // Take this before acting and hand it to targetsSince(), which then leaves out everything
    // earlier tests or start-up sent.
    qint64 lastSeq() { return m_server.lastSeq(); }
    QStringList targetsSince(qint64 seq) { return m_server.apiTargetsSince(seq); }
    // Drops requests that other parts of the application may send at the same time, and keeps the
    // order of the rest. "courses?" needs its question mark, so a target such as "courses/12" is
    // dropped, while the two parameterless lists must match exactly.
    static QStringList catalogueOnly(const QStringList &targets)
    {
        QStringList kept;
        for (const QString &target : targets) {
            if (target.startsWith("courses?") || target.startsWith("bundles") || target == "featured-courses"
                || target == "pakages")
                kept << target;
        }
        return kept;
    }
    static QStringList titles(const QList<CourseModel> &courses)
    {
        // A course without a title becomes "?", so the result has one entry per course and two
        // lists can be compared position by position.
        QStringList list;
        for (const CourseModel &course : courses)
            list << course.title.value_or("?");
        return list;
    }
    // A controller of its own, over the registered data source: the registered one keeps
    // what it fetched for the other tests.
    std::unique_ptr<SharedCoursesController> freshCatalogue()
    {
        auto controller = std::make_unique<SharedCoursesController>(m_shared);
        // Each tester watches one model's signals and reports a broken model rule as a test
        // failure. It is a child of the controller, so it goes when the caller's unique_ptr does.
        for (RecordListModel *model : {controller->newestClassesModel(), controller->packagesModel(),
                                       controller->bestRatedClassesModel(), controller->bestSellersClassesModel(),
                                       controller->featuredClassesModel(), controller->freeClassesModel()})
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                         controller.get());
        return controller;
    }

private slots:
    void initTestCase()
    {
        // The server has to run before apiBase() is read, and it gets the same key as the client
        // below: change both together.
        QVERIFY(m_server.start(QStringLiteral("catalogue-test-key-0011")));
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("catalogue-test-key-0011"));
        RestPolicy quick;
        quick.baseDelay = std::chrono::milliseconds(20);
        RestApiService::shared().setPolicy(quick);
        Startup::prepare();
        // Only available after prepare(), which fills the registry.
        m_shared = registry().find<SharedRemoteDatasources>();
    }

    void init()
    {
        // Clears what a test leaves behind even if it stopped halfway: offlineSendsNothing() never
        // lifts its connectivity override, and the rules in oneListFails() carry no "times" count.
        ToastService::instance().dismissAll(ToastService::instance().ids());
        ConnectivityService::instance().setOverride(std::nullopt);
        m_server.control("DELETE", "/control/faults");
    }

    // The tenth permanent registration, and its first fetch after the first frame drawn,
    // once: the six requests at once, in their order, the flag set until all have ended.
    void theCatalogueAfterTheFirstFrame()
    {
        // Checks three neighbours in registration order: with SharedCoursesController at index 9,
        // the other two must be at 8 and 10. A service registered between them breaks this test.
        const QList<QByteArray> types = registry().registeredTypes();
        QCOMPARE(types.indexOf("AccountRemoteDatasource") + 1, types.indexOf("SharedCoursesController"));
        QCOMPARE(types.indexOf("SharedCoursesController") + 1, types.indexOf("DNavController"));
        auto *catalogue = registry().find<SharedCoursesController>();
        QVERIFY(!catalogue->isCatalogueLoading());
        QVERIFY(catalogue->freeClasses().isEmpty());

        const qint64 before = lastSeq();
        // The order in which the client starts its requests, from its log (they run
        // side by side, so the server may see and answer them in another order).
        QStringList started;
        // Captures the part after "/api/development/" up to the next blank, which gives the same
        // form as the server's targets, for example "courses?offset=0&limit=10&free=1".
        logger().setSink([&started](const QString &entry) {
            static const QRegularExpression get(QStringLiteral("GET fullUrl: \\S*/api/development/(\\S+)"));
            const QRegularExpressionMatch match = get.match(entry);
            if (match.hasMatch())
                started << match.captured(1);
        });
        QSignalSpy flag(catalogue, &SharedCoursesController::isCatalogueLoadingChanged);
        // The flag must already be true when this call returns, before the event loop turns; a
        // fetch that was merely queued would fail the next check.
        registry().frameDrawn();
        QVERIFY(catalogue->isCatalogueLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!catalogue->isCatalogueLoading(), 10000);
        // The sink writes into a local list by reference, so it is removed as soon as loading has
        // ended.
        logger().setSink({});
        // One change to true and one to false: six fetches that each switched the flag themselves
        // would give more.
        QCOMPARE(flag.count(), 2);
        const QStringList expected{"pakages",
                                   "featured-courses",
                                   "courses?offset=0&limit=10&free=1",
                                   "courses?offset=0&limit=10&sort=newest",
                                   "courses?offset=0&limit=10&sort=best_rates",
                                   "courses?offset=0&limit=10&sort=bestsellers"};
        QCOMPARE(catalogueOnly(started), expected);
        QStringList onTheWire = catalogueOnly(targetsSince(before));
        QStringList sortedExpected = expected;
        // Sorting both sides ignores the order of arrival but still catches a missing, extra or
        // repeated request.
        onTheWire.sort();
        sortedExpected.sort();
        QCOMPARE(onTheWire, sortedExpected);
        QCOMPARE(toasts(), QStringList{});
        QCOMPARE(catalogue->packages().size(), 3);
        QVERIFY(!catalogue->featuredClasses().isEmpty());
        // The query allows ten, so five is all the free courses the server's data holds; the three
        // sorted lists below fill their whole page.
        QCOMPARE(catalogue->freeClasses().size(), 5);
        for (const auto *list :
             {&catalogue->newestClasses(), &catalogue->bestRatedClasses(), &catalogue->bestSellersClasses()})
            QCOMPARE(list->size(), 10);
        // Each list keeps the server's order for its query.
        QVERIFY(titles(catalogue->bestSellersClasses()) != titles(catalogue->newestClasses()));

        // Later frames run nothing again.
        const qint64 after = lastSeq();
        registry().frameDrawn();
        QTest::qWait(100); // nothing is expected to start: wait a moment to see that
        QCOMPARE(catalogueOnly(targetsSince(after)), QStringList{});
        QVERIFY(!catalogue->isCatalogueLoading());
    }

    void classesQuery_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QVariantList>("filters");
        // One value for all five switches of ClassesOptions, so a row has either every flag or
        // none.
        QTest::addColumn<bool>("flags");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("best rated") << "best_rates" << QVariantList{} << false << qint64(0)
                                    << "offset=0&limit=10&sort=best_rates";
        // Pins the flags between "limit" and "sort", in this order.
        QTest::newRow("every flag in its place") << "newest" << QVariantList{} << true << qint64(20)
                                                 << "offset=20&limit=10&upcoming=1&free=1&discount=1&downloadable=1"
                                                    "&reward=1&sort=newest";
        QTest::newRow("filters last") << "" << QVariantList{3, 7} << false << qint64(0)
                                      << "offset=0&limit=10&filter_option[0]=3&filter_option[1]=7";
        QTest::newRow("a text filter as itself") << "" << QVariantList{QStringLiteral("web")} << false << qint64(0)
                                                 << "offset=0&limit=10&filter_option[0]=web";
    }
    void classesQuery()
    {
        QFETCH(QString, sort);
        QFETCH(QVariantList, filters);
        QFETCH(bool, flags);
        QFETCH(qint64, offset);
        QFETCH(QString, expected);
        ClassesOptions options;
        options.offset = offset;
        options.filterOption = filters;
        // An empty column leaves the option unset, and the rows without a sort expect no "sort"
        // pair at all.
        if (!sort.isEmpty())
            options.sort = sort;
        // A false flag must add no pair: the "best rated" row expects only offset, limit and sort,
        // with no "free=0".
        options.upcoming = options.free = options.discount = options.downloadable = options.reward = flags;
        QStringList pairs;
        // These are the pairs before percent-encoding, hence "filter_option[0]" here and
        // "filter_option%5B0%5D" in classesOnTheWire().
        for (const auto &[name, value] : SharedRemoteDatasources::classesQuery(options))
            pairs << name + "=" + value;
        QCOMPARE(pairs.join('&'), expected);
    }

    // What leaves the socket: the filters after every other parameter, bundles from their
    // own path and payload.
    void classesOnTheWire()
    {
        qint64 before = lastSeq();
        ClassesOptions options;
        options.filterOption = {3, 7};
        options.sort = QStringLiteral("newest");
        const Result<QList<CourseModel>> filtered = TestSupport::await(m_shared->fetchClasses(options));
        QVERIFY(filtered.isSuccess());
        // The filters were assigned before the sort, yet they leave after it: the order comes from
        // the query builder, not from the caller.
        QCOMPARE(targetsSince(before),
                 QStringList{"courses?offset=0&limit=10&sort=newest&filter_option%5B0%5D=3&filter_option%5B1%5D=7"});

        before = lastSeq();
        // Drops the filters and the sort of the first request, so the next target shows only what
        // "bundle" and "free" do. "bundle" picks the path and adds no parameter.
        options = {};
        options.bundle = true;
        options.free = true;
        const Result<QList<CourseModel>> freeBundles = TestSupport::await(m_shared->fetchClasses(options));
        QCOMPARE(targetsSince(before), QStringList{"bundles?offset=0&limit=10&free=1"});
        QVERIFY(freeBundles.isSuccess());
        options.free = false;
        const Result<QList<CourseModel>> bundles = TestSupport::await(m_shared->fetchClasses(options));
        QVERIFY(bundles.isSuccess());
        // An empty list would let the loop below pass without checking anything. The free bundles
        // above only have to succeed.
        QVERIFY(!bundles.value().isEmpty());
        for (const CourseModel &bundle : bundles.value())
            QCOMPARE(bundle.type, std::optional<QString>("bundle"));
    }

    // One list fails while the others fill; the failure's message is the toast and the
    // list keeps what it had.
    void oneListFails_data()
    {
        // The rule without its path, which the test adds, so each row describes only the kind of
        // failure.
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("toast");
        QTest::newRow("a server error") << QByteArray(R"({"status":500,"body":{"message":"catalogue down"}})")
                                        << "catalogue down";
        QTest::newRow("data is an object") << QByteArray(R"({"status":200,"body":{"success":true,"data":{"id":1}}})")
                                           << QString::fromLatin1(ApiResponseHandler::kListShapeError);
        QTest::newRow("a reset connection") << QByteArray(R"({"reset":true})") << "";
        // The id is text where the record wants a number; the message has to name the field, so
        // the expected part is "id" with its quotes.
        QTest::newRow("a wrong kind in a record")
            << QByteArray(R"({"status":200,"body":{"data":[{"id":"12","title":"x"}]}})") << "\"id\"";
    }
    void oneListFails()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, toast);
        auto catalogue = freshCatalogue();
        // A featured list from before.
        TestSupport::await(catalogue->fetchFeaturedClasses());
        // Filled before the fault is set: starting from an empty list, a kept list could not be
        // told from a cleared one.
        const QStringList before = titles(catalogue->featuredClasses());
        QVERIFY(!before.isEmpty());

        json faultRule = json::parse(rule.toStdString());
        faultRule["path"] = "featured-courses";
        fault(faultRule);
        // Must finish although one of its six fetches fails, with the flag back to false.
        TestSupport::await(catalogue->fetchCatalogue());
        QVERIFY(!catalogue->isCatalogueLoading());
        QCOMPARE(titles(catalogue->featuredClasses()), before);
        QCOMPARE(catalogue->freeClasses().size(), 5);
        QCOMPARE(catalogue->packages().size(), 3);
        QCOMPARE(catalogue->bestRatedClasses().size(), 10);
        // Waits for the toast, which may appear on a later turn of the event loop, and requires
        // exactly one: the lists that filled add none.
        QTRY_COMPARE(toasts().size(), 1);
        QVERIFY2(toasts().first().contains(toast), qPrintable(toasts().first()));
    }

    // Offline at start: nothing is sent, one toast stays of the six, every list empty.
    void offlineSendsNothing()
    {
        auto catalogue = freshCatalogue();
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::none});
        const qint64 before = lastSeq();
        QSignalSpy shown(&ToastService::instance(), &ToastService::shown);
        TestSupport::await(catalogue->fetchCatalogue());
        QVERIFY(!catalogue->isCatalogueLoading());
        // The signal counts each showing, one for each failed fetch, while toasts() below lists
        // only what is left.
        QCOMPARE(shown.count(), 6);
        QTRY_COMPARE(toasts(), QStringList{text("noInternet")});
        QCOMPARE(catalogueOnly(targetsSince(before)), QStringList{});
        QVERIFY(catalogue->featuredClasses().isEmpty() && catalogue->freeClasses().isEmpty()
                && catalogue->packages().isEmpty());
    }

    // A later free-course fetch replaces that list alone and leaves the flag.
    void aLaterFreeFetch()
    {
        auto catalogue = freshCatalogue();
        QSignalSpy flag(catalogue.get(), &SharedCoursesController::isCatalogueLoadingChanged);
        QSignalSpy reset(catalogue->freeClassesModel(), &QAbstractItemModel::modelReset);
        const qint64 before = lastSeq();
        TestSupport::await(catalogue->fetchFreeCoursesClasses());
        QCOMPARE(targetsSince(before), QStringList{"courses?offset=0&limit=10&free=1"});
        // A single reset means the rows are swapped in one go, not removed and inserted one by
        // one.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(flag.count(), 0);
        // The checks below read row 0 and first(), so they rely on this list not being empty.
        QCOMPARE(catalogue->freeClasses().size(), 5);
        QVERIFY(catalogue->newestClasses().isEmpty());
        // Wrapped as a purchase, a free course opens like a bought one.
        const PurchaseCourseModel purchase =
            catalogue->freeClassesModel()->get(0).value("purchase").value<PurchaseCourseModel>();
        // Both the purchase's own id and its webinarId carry the course's id, and the whole course
        // travels inside it.
        QCOMPARE(purchase.id, catalogue->freeClasses().first().id);
        QCOMPARE(purchase.webinarId, catalogue->freeClasses().first().id);
        QCOMPARE(purchase.webinar, std::optional<CourseModel>(catalogue->freeClasses().first()));
    }

    // The instructors: every one of them, in a new random order each time; a failure shows
    // nothing and keeps the list; the flag goes back to false either way.
    void instructors()
    {
        // Declared before the controller that holds its address, so it is destroyed after it.
        HomeRemoteDatasource datasource;
        HomeDataController home(&datasource);
        new QAbstractItemModelTester(home.instructorsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     &home);
        QSignalSpy flag(&home, &HomeDataController::fetchingInstructorsLoadingChanged);
        QSet<QString> orders;
        QStringList first;
        for (int round = 0; round < 5; ++round) {
            TestSupport::await(home.fetchAllInstructors());
            QStringList names;
            for (const UserModel &user : home.instructors())
                names << user.fullName.value_or("?");
            // The joined names make one string per order, so the set's size is the number of
            // different orders seen.
            orders << names.join('|');
            if (first.isEmpty())
                first = names;
            // Compared as sets: the order may change between rounds, the people may not.
            QCOMPARE(QSet<QString>(names.begin(), names.end()), QSet<QString>(first.begin(), first.end()));
        }
        QCOMPARE(home.instructors().size(), 8);
        // With even shuffles, five equal orders of eight have a chance of one in 40320 to the
        // fourth power, so a failure here means the list is not being shuffled.
        QVERIFY2(orders.size() > 1, "five fetches of eight instructors came in one order");
        // Five rounds with two changes each, to true and back.
        QCOMPARE(flag.count(), 10);
        QVERIFY(!home.fetchingInstructorsLoading());

        const QList<UserModel> kept = home.instructors();
        for (const char *rule : {R"({"path":"instructors","status":500,"body":{"message":"down"}})",
                                 R"({"path":"instructors","reset":true})",
                                 R"({"path":"instructors","status":200,"body":{"data":{"users":{}}}})"}) {
            // Removes the previous round's rule first, so that each failure is tested by itself.
            m_server.control("DELETE", "/control/faults");
            fault(json::parse(rule));
            flag.clear();
            TestSupport::await(home.fetchAllInstructors());
            // List equality includes the order, so a failed fetch must not reshuffle the kept
            // instructors either.
            QCOMPARE(home.instructors(), kept);
            QCOMPARE(flag.count(), 2);
            QVERIFY(!home.fetchingInstructorsLoading());
        }
        QTest::qWait(50); // a toast would be shown on this turn or the next: none is
        QCOMPARE(toasts(), QStringList{});
    }

    // The instructors' services live with the navigation shell's route: a second visit
    // finds the same ones, and leaving the shell removes them.
    void instructorsLiveWithTheShell()
    {
        Navigator::instance().reset();
        // The shell's route is opened before registering, so that the services are tied to it and
        // leave with it.
        QVERIFY(Navigator::instance().offAllNamed("/dektop-nav"));
        CatalogueShell::registerInstructors();
        auto *home = registry().find<HomeDataController>();
        auto *datasource = registry().find<HomeRemoteDatasource>();
        // Stands for the second visit: the addresses compared below show that it creates nothing
        // new.
        CatalogueShell::registerInstructors();
        QCOMPARE(registry().find<HomeDataController>(), home);
        QCOMPARE(registry().find<HomeRemoteDatasource>(), datasource);
        // From here on the two pointers above must not be used, since leaving the route removes
        // what they point to.
        QVERIFY(Navigator::instance().offAllNamed("/blankPage"));
        QVERIFY(!registry().isRegistered<HomeDataController>());
        QVERIFY(!registry().isRegistered<HomeRemoteDatasource>());
        Navigator::instance().reset();
    }
};

int main(int argc, char *argv[])
{
    // Set before the application object exists, so that everything created afterwards already sees
    // the fresh home.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    // Declared after the application, so the test and its server process are destroyed while the
    // application still exists.
    TestCatalogueData test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogue_data.moc"
