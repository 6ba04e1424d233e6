/*
 * Checks window properties, layout direction, pointer blocking, memory release and logging on one
 * QML engine and window. initTestCase builds both, and the later slots, which Qt Test runs in
 * declaration order, share them along with the process-wide language, privacy and navigator state.
 * A test that changes the language or raises the cover therefore puts it back before it ends.
 * Effects that arrive through the event loop are polled with QTRY macros, while fixed waits
 * precede checks that something did not happen.
 */
#include "app/accessibility.h"
#include "app/startup.h"
#include "core/navigator.h"
#include "core/processmemory.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "core/windowsscreenprivacy.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

// The real shell (App.qml) after the real start-up steps, in a real window.
class TestShell : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *m_engine = nullptr;
    // Owned by the engine as its root object, so it is valid only while m_engine lives.
    QQuickWindow *m_window = nullptr;

    // The caller must delete the returned item: create() hands over ownership, and setParentItem
    // sets only the visual parent.
    QQuickItem *addProbe()
    {
        // A clickable, scrollable, hoverable item on top of the route content.
        QQmlComponent component(m_engine);
        component.setData(R"(
            import QtQuick
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                property int clicks: 0
                property int wheels: 0
                property bool hovered: hover.hovered || area.containsMouse
                MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: parent.clicks++
                            onWheel: (w) => parent.wheels++ }
                HoverHandler { id: hover }
            })",
                          QUrl("qrc:/test/Probe.qml"));
        auto *probe = qobject_cast<QQuickItem *>(component.create());
        // Until this line the probe has no parent to fill and so no area that could take events.
        probe->setParentItem(m_window->contentItem());
        return probe;
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        Startup::prepare();
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        // Later tests send pointer events to the window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void windowHasItsTitleSizeAndTypeface()
    {
        QCOMPARE(m_window->title(), QStringLiteral("منصة لومينو"));
        QCOMPARE(m_window->minimumSize(), QSize(950, 750));
        QCOMPARE(m_window->size(), QSize(950, 750));
        // Polled, so the family may also be registered some time after the window is exposed.
        QTRY_VERIFY(QFontDatabase::families().contains(QStringLiteral("Cairo")));
        QCOMPARE(TranslationService::instance()->language(), QStringLiteral("ar"));
        // The store opened in the documents directory before the shell was built.
        auto *hive = registry().find<HiveServices>();
        QVERIFY(hive->store()->filePath().startsWith(qEnvironmentVariable("HOME") + "/Documents/"));
        QVERIFY(registry().isRegistered<WindowsScreenPrivacy>());
        // The application is "Lumeno-لومينو" to the accessibility tree, without the title
        // bar saying so (the bar itself is read from X11 by tst_real_client).
        Accessibility::install();
        QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
        QVERIFY(application);
        QCOMPARE(application->text(QAccessible::Name), QStringLiteral("Lumeno-لومينو"));
        QVERIFY(QGuiApplication::applicationDisplayName() != QStringLiteral("Lumeno-لومينو"));
    }

    void directionFollowsTheLanguage()
    {
        auto *navigator = m_window->findChild<QQuickItem *>("navigator");
        QVERIFY(navigator);
        QQmlComponent component(m_engine);
        component.setData("import QtQuick\nItem { property bool mirrored: LayoutMirroring.enabled }",
                          QUrl("qrc:/test/Mirror.qml"));
        auto *probe = qobject_cast<QQuickItem *>(component.create());
        // Mirroring reaches an item only by inheritance from an ancestor, so the probe's value
        // means something only once it sits under the navigator.
        probe->setParentItem(navigator);
        auto mirrored = [&] { return probe->property("mirrored").toBool(); };
        QVERIFY(mirrored());
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        TranslationService::instance()->setLanguage(QStringLiteral("en"));
        QTRY_VERIFY(!mirrored());
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        // Besides checking the way back, this leaves Arabic set for the tests that follow.
        TranslationService::instance()->setLanguage(QStringLiteral("ar"));
        QTRY_VERIFY(mirrored());
        delete probe;
    }

    void coverAbsorbsEveryPointerEvent()
    {
        QQuickItem *probe = addProbe();
        auto *cover = m_window->findChild<QQuickItem *>("screenPrivacyCover");
        QVERIFY(cover);
        QVERIFY(!cover->isVisible());
        // The middle of the 950 by 750 window: 950 / 2 = 475 and 750 / 2 = 375.
        const QPoint centre(475, 375);
        // A screen reader meets the cover's message only while the cover is up.
        auto coverInTree = [&] {
            const auto tree = TestSupport::accessibleTree(m_window);
            return std::any_of(tree.begin(), tree.end(), [&](const auto &node) { return node.object == cover; });
        };
        QVERIFY(!coverInTree());

        // A control click: it proves that the probe receives events here, so an unchanged count
        // later is due to the cover.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(probe->property("clicks").toInt(), 1);

        auto *privacy = registry().find<WindowsScreenPrivacy>();
        privacy->handleMethodCall(QStringLiteral("security_alert"));
        QTRY_VERIFY(cover->isVisible());
        QVERIFY(coverInTree());
        // Moves to (485, 385), a different point from the earlier click, so the pointer really
        // travels while the cover is up.
        QTest::mouseMove(m_window, centre + QPoint(10, 10));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
        QTest::mouseClick(m_window, Qt::RightButton, {}, centre);
        QWheelEvent wheel(centre, m_window->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QGuiApplication::sendEvent(m_window, &wheel);
        // The counts below are expected to stay put, and polling would succeed at once; the wait
        // gives a leaked event time to show.
        QTest::qWait(100);
        QCOMPARE(probe->property("clicks").toInt(), 1);
        QCOMPARE(probe->property("wheels").toInt(), 0);
        QVERIFY(!probe->property("hovered").toBool());

        privacy->handleMethodCall(QStringLiteral("showApp"));
        QTRY_VERIFY(!cover->isVisible());
        QVERIFY(!coverInTree());
        // Of four clicks only the first and this one may count, so the total goes from 1 to 2.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(probe->property("clicks").toInt(), 2);
        delete probe;
    }

    // Every route replaced (a sign-in or a sign-out): once the transition is over the old
    // screen's JavaScript garbage is collected and the freed memory handed back, once; a
    // route opened over another releases nothing.
    void memoryGoesBackOnceEveryRouteIsReplaced()
    {
        auto *navigator = m_window->findChild<QQuickItem *>("navigator");
        QVERIFY(navigator);
        // The gate's own replacement by the login first, and no blank page held by an
        // earlier test's capture alert.
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() != QStringLiteral("/"), 5000);
        if (Navigator::instance().currentRoute() == QLatin1String(Navigator::kBlankPage)) {
            Navigator::instance().reset();
            QVERIFY(Navigator::instance().offAllNamed(QStringLiteral("/dektop-login")));
        }
        QTRY_VERIFY(!navigator->property("busy").toBool());
        // Lets a release caused by the earlier replacement happen now, so that it is included in
        // the starting count and not mistaken for one of this test's.
        QTest::qWait(600);
        const int before = ProcessMemory::releases();

        auto *object = new QObject;
        // Becomes null when the object is destroyed, which makes the collection visible without
        // touching freed memory.
        QPointer<QObject> garbage = object;
        m_engine->newQObject(object); // owned by JavaScript, referenced by nobody
        Navigator::instance().push(QStringLiteral("qrc:/Lumeno/PlainPage.qml"), {{"routeName", "/test"}});
        QTRY_VERIFY(!navigator->property("busy").toBool());
        QTest::qWait(600);
        QCOMPARE(ProcessMemory::releases(), before);

        QVERIFY(Navigator::instance().offAllNamed(QStringLiteral("/dektop-login")));
        // Checked without polling: the transition must already be running when offAllNamed
        // returns.
        QVERIFY(navigator->property("busy").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(ProcessMemory::releases(), before + 1, 3000);
        QTRY_VERIFY(!garbage);
        // Leaves time for an unwanted second release; with a starting count of 2, the value must
        // reach 3 and still be 3 here.
        QTest::qWait(600);
        QCOMPARE(ProcessMemory::releases(), before + 1);
    }

    void lifecycleChangesAreLogged()
    {
        // The expectation has to be set before the signal, and the test fails if the message never
        // comes. The text must match exactly, including the trailing space.
        QTest::ignoreMessage(QtDebugMsg, "inactive app ");
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(50);
        QTest::ignoreMessage(QtDebugMsg, "resume app");
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTest::qWait(50);
    }
};

int main(int argc, char *argv[])
{
    // Comes before the application object and the shell, because the store's path is expected
    // under the HOME set by then.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    // Declared after the application, so it is destroyed first and takes its child engine and the
    // window along while the application still exists.
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
