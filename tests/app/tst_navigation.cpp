/*
 * Drives the real shell through its route changes and compares two views of the result: the route
 * names that Navigator reports and the pages that the window's stack item shows. The shell is
 * loaded once, and the tests share its engine, its window and the Navigator singleton; init resets
 * the navigator, and a test then sets its own starting point with offAllNamed. Routes are moved by
 * direct calls, by guard method calls and by app links. Route names are mostly compared at once,
 * while pages are polled, since the page items may follow later.
 */
#include "app/startup.h"
#include "core/deeplinks.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/windowsscreenprivacy.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// Registered under a route by a test. The flag lets the test tell a service that was really closed
// from one that was merely dropped from the registry.
class RouteService : public Controller {
    Q_OBJECT
public:
    bool closed = false;
    void onClose() override { closed = true; }
};

// Something that opens over the routes and closes when asked.
class FakeSheet : public QObject {
    Q_OBJECT
public:
    // A count rather than a flag, so that a second close request would show.
    int closes = 0;
    // Invokable, so it can be called by name on a plain QObject. It reports nothing back, so the
    // navigator has to forget the sheet by itself once it has asked it to close.
    Q_INVOKABLE void close() { ++closes; }
};

// The navigator, the route table and the screen-capture guard in the real shell.
class TestNavigation : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    // Owned by the engine as one of its root objects, so it is valid only while m_engine lives.
    QQuickWindow *m_window = nullptr;

    // Found by objectName, which ties these tests to the names set in the shell's QML.
    QQuickItem *stack() const { return m_window->findChild<QQuickItem *>("navigator"); }
    // Read afresh on each call, because the page item is replaced as routes change; a plain
    // pointer kept across a navigation may dangle.
    QQuickItem *currentPage() const { return stack()->property("currentItem").value<QQuickItem *>(); }
    QQuickItem *cover() const { return m_window->findChild<QQuickItem *>("screenPrivacyCover"); }

private slots:
    void initTestCase()
    {
        // Set before the root is loaded, so that warnings raised during loading count too.
        TestSupport::failOnQmlWarnings();
        Startup::prepare();
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // This has to run before the gate's one-second wait is over; afterwards the list already
        // names the login.
        QCOMPARE(Navigator::instance().routes(), QStringList{"/"});
        // Without a token the gate opens the login route after a second.
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routes(), QStringList{"/dektop-login"}, 3000);
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("AuthScreenD"));
    }

    // Every test starts from a fresh stack, past any blank page an earlier test left.
    void init() { Navigator::instance().reset(); }

    // Walks one stack up and down: offAllNamed leaves a depth of 1, toNamed makes it 2, and back
    // returns to the first page. The refused calls in between must return false and add nothing.
    void namedRoutesBuildTheirPages()
    {
        auto &navigator = Navigator::instance();
        QVERIFY(navigator.offAllNamed("/dektop-nav"));
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("DHomeScreen"));
        QCOMPARE(stack()->property("depth").toInt(), 1);

        // The same route is refused without an argument and accepted with one. The depth of 2
        // below also shows that the refused call pushed nothing, or it would be 3.
        QVERIFY(!navigator.toNamed("/dektop-course-videos"));
        QVERIFY(navigator.toNamed("/dektop-course-videos", QVariantMap{{"id", 1}}));
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("DCourseVideosListScreen"));
        QCOMPARE(currentPage()->property("routeArgument").toMap().value("id").toInt(), 1);
        QCOMPARE(stack()->property("depth").toInt(), 2);
        QVERIFY(!navigator.toNamed("/no-such-route"));

        navigator.back();
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("DHomeScreen"));
        QCOMPARE(navigator.routes(), QStringList{"/dektop-nav"});
        // Closing the last route does nothing.
        navigator.back();
        QCOMPARE(navigator.routes(), QStringList{"/dektop-nav"});
    }

    // A service bound to a route lives as long as that route is in the stack, not just while it is
    // on top. Pushing the videos page over the login keeps it registered; replacing the whole
    // stack removes the login, and the service with it.
    void routeServicesLeaveWithTheirRoute()
    {
        auto &navigator = Navigator::instance();
        navigator.offAllNamed("/dektop-login");
        registry().lazyPut<RouteService>([] { return new RouteService; }, false, "/dektop-login");
        // find yields the instance that lazyPut only promised; without this call there would be no
        // object whose closing could be observed.
        QPointer<RouteService> service = registry().find<RouteService>();
        navigator.toNamed("/dektop-course-videos", 1);
        QVERIFY(registry().isRegistered<RouteService>());
        navigator.offAllNamed("/dektop-nav");
        QVERIFY(!registry().isRegistered<RouteService>());
        // Passes only if the object still exists when offAllNamed returns, with onClose already
        // run.
        QVERIFY(service && service->closed);
    }

    // back deals with an open overlay before it touches the routes: the first call closes the
    // sheet and leaves both routes, the second pops the videos page. The count stays at 1, so a
    // sheet that was asked to close is not asked again.
    void closeTheTopClosesSheetsFirst()
    {
        auto &navigator = Navigator::instance();
        navigator.offAllNamed("/dektop-nav");
        navigator.toNamed("/dektop-course-videos", 2);
        FakeSheet sheet;
        navigator.overlayOpened(&sheet);
        navigator.back();
        QCOMPARE(sheet.closes, 1);
        QCOMPARE(navigator.routes(), (QStringList{"/dektop-nav", "/dektop-course-videos"}));
        navigator.back();
        QCOMPARE(sheet.closes, 1);
        QCOMPARE(navigator.routes(), QStringList{"/dektop-nav"});
    }

    // Takes one window through the guard's states in order. Later steps build on what earlier ones
    // left, above all the running count of stack changes, so a step that navigates shifts the
    // numbers after it.
    void screenCaptureGuard()
    {
        auto &navigator = Navigator::instance();
        auto *privacy = registry().find<WindowsScreenPrivacy>();
        navigator.offAllNamed("/dektop-nav");
        navigator.toNamed("/dektop-course-videos", 3);
        QTRY_COMPARE(stack()->property("depth").toInt(), 2);
        // Created after the two setup navigations, so the alert is the first change it counts.
        QSignalSpy navigations(&navigator, &Navigator::stackChanged);
        QVERIFY(QMetaObject::invokeMethod(m_window, "toggleKeysSheet"));
        // A lambda, because the property has to be read anew: it becomes null once the sheet is
        // gone.
        const auto keysSheet = [this] { return m_window->property("keysSheet").value<QObject *>(); };
        QTRY_VERIFY(keysSheet() && keysSheet()->property("opened").toBool());

        // An alert while a screen and a sheet are open: black at once, and the blank page alone.
        privacy->handleMethodCall("security_alert");
        QVERIFY(privacy->isHidden());
        QVERIFY(cover()->isVisible());
        QCOMPARE(navigator.routes(), QStringList{"/blankPage"});
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("blankPage"));
        QTRY_COMPARE(stack()->property("depth").toInt(), 1);
        // Dropping two routes and showing the blank page counts as a single stack change.
        QCOMPARE(navigations.count(), 1);
        QTRY_VERIFY(!keysSheet());

        // Another name while hidden opens the blank page afresh.
        QPointer<QQuickItem> firstBlank = currentPage();
        // The route list looks the same before and after this call, so the count and the identity
        // of the page item are what reveal a new page.
        privacy->handleMethodCall("somethingElse", {42});
        QCOMPARE(navigations.count(), 2);
        // If the old page has been deleted, the QPointer reads null and still differs from the new
        // page.
        QTRY_VERIFY(currentPage() != firstBlank);

        // Shown afterwards: the cover goes, the blank page stays.
        privacy->handleMethodCall("showApp");
        QVERIFY(!privacy->isHidden());
        QVERIFY(!cover()->isVisible());
        QCOMPARE(navigator.routes(), QStringList{"/blankPage"});
        QCOMPARE(navigations.count(), 2);

        // Shown while shown, or another name while shown: nothing changes.
        privacy->handleMethodCall("showApp");
        privacy->handleMethodCall("somethingElse");
        QCOMPARE(navigations.count(), 2);
        QVERIFY(!cover()->isVisible());

        // While the blank page is up, a link opens nothing: not even the shell.
        QTest::qWait(DeepLinkService::kLinkIntervalMs);
        // ignoreMessage does more than silence the warning: the test fails if this exact text is
        // not logged, so the reason for the refusal is checked too.
        QTest::ignoreMessage(QtWarningMsg,
                             "A deep link while the screen-capture guard's page is up was ignored: "
                             "lumeno://open#/dektop-nav");
        QVERIFY(!DeepLinkService::openAppLink(QUrl("lumeno://open#/dektop-nav")));
        QCOMPARE(navigator.routes(), QStringList{"/blankPage"});
        QCOMPARE(navigations.count(), 2);
    }

    void deepLinksUnderAbuse_data()
    {
        QTest::addColumn<QUrl>("link");
        QTest::addColumn<QString>("warning");
        // The two-string form of arg fills both places in one pass, so a %2 inside a quoted link,
        // as in %2Fdektop-nav, stays as it is.
        const QString ignored = QStringLiteral("A deep link %1 was ignored: %2");
        const QString longRoute = "/" + QString(100 * 1024, u'a');
        const QString longText = "lumeno://open#" + longRoute;
        QTest::newRow("100 KB fragment, quoted in 200 characters")
            << QUrl(longText) << ignored.arg("naming no route", longText.left(200) + "…");
        QTest::newRow("percent-encoded NUL")
            << QUrl("lumeno://open#/dektop-nav%00") << ignored.arg("naming no route", "lumeno://open#/dektop-nav%00");
        // Decoded, the fragment would read /dektop-nav/../, but the warning must quote it still
        // encoded.
        QTest::newRow("percent-encoded slashes")
            << QUrl("lumeno://open#%2Fdektop-nav%2F..%2F")
            << ignored.arg("naming no route", "lumeno://open#%2Fdektop-nav%2F..%2F");
        QTest::newRow("route that needs an argument")
            << QUrl("lumeno://open#/dektop-course-videos")
            << ignored.arg("to a route that needs an argument", "lumeno://open#/dektop-course-videos");
        // The fragment names a route that would open, so the scheme alone is the reason.
        QTest::newRow("another scheme") << QUrl("https://example.org/#/dektop-nav")
                                        << ignored.arg("of another scheme", "https://example.org/#/dektop-nav");
        QTest::newRow("no fragment") << QUrl("lumeno://open") << ignored.arg("without a route", "lumeno://open");
        // The start is a real route, the gate's own, yet a link may not lead to it.
        QTest::newRow("the start") << QUrl("lumeno://open#/") << ignored.arg("to the start", "lumeno://open#/");
    }
    // Each bad link is ignored with a warning that quotes it safely, and the routes stay.
    void deepLinksUnderAbuse()
    {
        QFETCH(QUrl, link);
        QFETCH(QString, warning);
        auto &navigator = Navigator::instance();
        navigator.offAllNamed("/dektop-nav");
        // Lets the interval after any earlier link run out; otherwise the warning could be the one
        // for a link right after another instead of this row's reason.
        QTest::qWait(DeepLinkService::kLinkIntervalMs);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QVERIFY(!DeepLinkService::openAppLink(link));
        QCOMPARE(navigator.routes(), QStringList{"/dektop-nav"});
    }

    // A hundred links at once open one route; the next link, a moment later, opens again.
    void aBurstOfLinksOpensOne()
    {
        auto &navigator = Navigator::instance();
        // Starting on the login makes an opened link show up as a second route.
        navigator.offAllNamed("/dektop-login");
        QTest::qWait(DeepLinkService::kLinkIntervalMs);
        // One expectation is used up per message, so 100 links less the one that opens need 99.
        for (int i = 0; i < 99; ++i)
            QTest::ignoreMessage(QtWarningMsg,
                                 "A deep link right after another was ignored: lumeno://open#/dektop-nav");
        int opened = 0;
        for (int i = 0; i < 100; ++i)
            opened += DeepLinkService::openAppLink(QUrl("lumeno://open#/dektop-nav")) ? 1 : 0;
        QCOMPARE(opened, 1);
        QCOMPARE(navigator.routes(), (QStringList{"/dektop-login", "/dektop-nav"}));
        QTest::qWait(DeepLinkService::kLinkIntervalMs);
        QVERIFY(DeepLinkService::openAppLink(QUrl("lumeno://open#/dektop-nav")));
        // A link to the route already on top pushes it again; equal routes are not merged.
        QCOMPARE(navigator.routes(), (QStringList{"/dektop-login", "/dektop-nav", "/dektop-nav"}));
        navigator.offAllNamed("/dektop-nav");
    }
};

int main(int argc, char *argv[])
{
    // Comes before the application object, so that nothing started later picks up paths from the
    // earlier home.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    // Declared after app and so destroyed before it, taking along the engine, its child, while the
    // application object still exists.
    TestNavigation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_navigation.moc"
