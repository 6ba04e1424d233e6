#include "app/startup.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/windowsscreenprivacy.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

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
    int closes = 0;
    Q_INVOKABLE void close() { ++closes; }
};

// The navigator, the route table and the screen-capture guard in the real shell.
class TestNavigation : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    QQuickItem *stack() const { return m_window->findChild<QQuickItem *>("navigator"); }
    QQuickItem *currentPage() const { return stack()->property("currentItem").value<QQuickItem *>(); }
    QQuickItem *cover() const { return m_window->findChild<QQuickItem *>("screenPrivacyCover"); }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        Startup::prepare();
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/"});
        // Without a token the gate opens the login route after a second.
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routes(), QStringList{"/dektop-login"}, 3000);
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("AuthScreenD"));
    }

    void namedRoutesBuildTheirPages()
    {
        auto &navigator = Navigator::instance();
        QVERIFY(navigator.offAllNamed("/dektop-nav"));
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("DHomeScreen"));
        QCOMPARE(stack()->property("depth").toInt(), 1);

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

    void routeServicesLeaveWithTheirRoute()
    {
        auto &navigator = Navigator::instance();
        navigator.offAllNamed("/dektop-login");
        registry().lazyPut<RouteService>([] { return new RouteService; }, false, "/dektop-login");
        QPointer<RouteService> service = registry().find<RouteService>();
        navigator.toNamed("/dektop-course-videos", 1);
        QVERIFY(registry().isRegistered<RouteService>());
        navigator.offAllNamed("/dektop-nav");
        QVERIFY(!registry().isRegistered<RouteService>());
        QVERIFY(service && service->closed);
    }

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

    void screenCaptureGuard()
    {
        auto &navigator = Navigator::instance();
        auto *privacy = registry().find<WindowsScreenPrivacy>();
        navigator.offAllNamed("/dektop-nav");
        navigator.toNamed("/dektop-course-videos", 3);
        QTRY_COMPARE(stack()->property("depth").toInt(), 2);
        QSignalSpy navigations(&navigator, &Navigator::stackChanged);

        // An alert while a screen is open: black at once, and the blank page alone.
        privacy->handleMethodCall("security_alert");
        QVERIFY(privacy->isHidden());
        QVERIFY(cover()->isVisible());
        QCOMPARE(navigator.routes(), QStringList{"/blankPage"});
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("blankPage"));
        QTRY_COMPARE(stack()->property("depth").toInt(), 1);
        QCOMPARE(navigations.count(), 1);

        // Another name while hidden opens the blank page afresh.
        QPointer<QQuickItem> firstBlank = currentPage();
        privacy->handleMethodCall("somethingElse", {42});
        QCOMPARE(navigations.count(), 2);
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
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestNavigation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_navigation.moc"
