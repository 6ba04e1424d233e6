/*
 * Checks the life of a registry entry: made at once or at first lookup, told when it is
 * initialised, ready and closed, and removed by type or with its route. The recorder classes
 * append their hook calls to one global list, and the tests compare that list with the expected
 * order. The registry is shared by the whole run, so init() empties it and the list before each
 * test.
 */
#include "app/startup.h"
#include "core/serviceregistry.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// Entries read "name:hook", in the order the hooks were called.
static QStringList g_events;

// Overrides the three hooks so that each call leaves a trace; the name tells apart instances of
// the same type.
class Recorder : public Controller {
    Q_OBJECT
public:
    explicit Recorder(QString name = QStringLiteral("recorder")) : m_name(std::move(name)) {}
    void onInit() override { g_events << m_name + ":init"; }
    void onReady() override { g_events << m_name + ":ready"; }
    void onClose() override { g_events << m_name + ":close"; }
    QString m_name;
};

// Entries are looked up by type, so a type of its own lets this one be registered beside Recorder.
class LazyRecorder : public Recorder {
    Q_OBJECT
public:
    LazyRecorder() : Recorder(QStringLiteral("lazy")) {}
};

class RouteRecorder : public Recorder {
    Q_OBJECT
public:
    RouteRecorder() : Recorder(QStringLiteral("route")) {}
};

// Not a Controller, so it has no hooks and adds nothing to g_events.
class PlainService : public QObject {
    Q_OBJECT
};

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    // The order matters: reset() may close entries of the last test and leave objects to delete
    // later, so the deferred deletes are delivered next and the list is cleared last.
    void init()
    {
        registry().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_events.clear();
    }

    void instanceHooksRunInOrder()
    {
        QQuickWindow window;
        window.resize(200, 200);
        // Ties the window's drawing to the registry; the other tests call frameDrawn() by hand
        // instead.
        Startup::connectFrames(&window);

        registry().put(new Recorder);
        QCOMPARE(g_events, QStringList{"recorder:init"});

        // onReady waits for the next frame that the window draws.
        QCoreApplication::processEvents();
        QCOMPARE(g_events, QStringList{"recorder:init"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(g_events, (QStringList{"recorder:init", "recorder:ready"}));

        registry().remove<Recorder>();
        QCOMPARE(g_events, (QStringList{"recorder:init", "recorder:ready", "recorder:close"}));
        QVERIFY(!registry().isRegistered<Recorder>());
    }

    void lazyEntryIsMadeAtFirstLookup()
    {
        int made = 0;
        registry().lazyPut<LazyRecorder>([&made] {
            ++made;
            return new LazyRecorder;
        });
        QCOMPARE(made, 0);
        QVERIFY(g_events.isEmpty());
        // This lookup runs the factory; the next one must return the same pointer, with made still
        // at 1.
        LazyRecorder *first = registry().find<LazyRecorder>();
        QCOMPARE(registry().find<LazyRecorder>(), first);
        QCOMPARE(made, 1);
        QCOMPARE(g_events, QStringList{"lazy:init"});
        // onReady comes with the next frame.
        registry().frameDrawn();
        QCOMPARE(g_events, (QStringList{"lazy:init", "lazy:ready"}));
        // A second frame must not call onReady again, so the list stays at two entries.
        registry().frameDrawn();
        QCOMPARE(g_events.size(), 2);
    }

    void secondRegistrationKeepsTheFirstInstance()
    {
        auto *first = registry().put(new Recorder(QStringLiteral("first")));
        QPointer<Recorder> second = new Recorder(QStringLiteral("second"));
        // put() owns what it is given: the refused object is deleted before put() returns, without
        // its onInit, and the caller gets the first instance. Use the returned pointer, not the
        // one passed in.
        QCOMPARE(registry().put(second.data()), first);
        QVERIFY(second.isNull());
        QCOMPARE(registry().find<Recorder>(), first);
        QCOMPARE(g_events, QStringList{"first:init"});

        int made = 0;
        registry().lazyPut<Recorder>([&made] {
            ++made;
            return new Recorder(QStringLiteral("lazy"));
        });
        QCOMPARE(registry().find<Recorder>(), first);
        QCOMPARE(made, 0);
    }

    void routeEntriesLeaveWithTheirRoute()
    {
        registry().put(new PlainService, true);
        registry().lazyPut<RouteRecorder>([] { return new RouteRecorder; }, false, QStringLiteral("/dektop-login"));
        // Not looked up in this test, so its factory does not run.
        registry().lazyPut<LazyRecorder>([] { return new LazyRecorder; }, false,
                                         QStringLiteral("/dektop-course-videos"));
        QPointer<RouteRecorder> made = registry().find<RouteRecorder>();

        registry().removeRouteEntries(QStringLiteral("/dektop-login"));
        QVERIFY(!registry().isRegistered<RouteRecorder>());
        QVERIFY(registry().isRegistered<LazyRecorder>());
        QVERIFY(registry().isRegistered<PlainService>());
        QCOMPARE(g_events, (QStringList{"route:init", "route:close"}));
        // The object goes on the next turn of the event loop, not in the middle of this one.
        QVERIFY(!made.isNull());
        QTRY_VERIFY(made.isNull());

        // A factory that never ran is removed without hooks.
        registry().removeRouteEntries(QStringLiteral("/dektop-course-videos"));
        QVERIFY(!registry().isRegistered<LazyRecorder>());
        QCOMPARE(g_events.size(), 2);

        // Opening the route again registers a fresh entry and makes a new instance.
        registry().lazyPut<RouteRecorder>([] { return new RouteRecorder; }, false, QStringLiteral("/dektop-login"));
        QVERIFY(registry().find<RouteRecorder>() != nullptr);
        QCOMPARE(g_events.last(), QStringLiteral("route:init"));
    }

    void permanentEntriesStay()
    {
        auto *service = registry().put(new PlainService, true);
        // A permanent entry refuses removal by type. Only reset() in init() drops it, and
        // unregisteredLookupFailsLoudly() counts on that for the same type.
        QVERIFY(!registry().remove<PlainService>());
        QCOMPARE(registry().find<PlainService>(), service);
    }

    void unregisteredLookupFailsLoudly()
    {
        // Announced before the lookup: QtTest also fails the test if the message does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("unregistered service"));
        QVERIFY_THROWS_EXCEPTION(UnregisteredTypeError, registry().find<PlainService>());
    }

    void qmlLookupThrowsAJavaScriptError()
    {
        registry().put(new Recorder);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("unregistered service"));
        auto scene = TestSupport::showQml(R"(
            import QtQuick
            import Lumeno.Core
            Item {
                property var found: Services.find("Recorder")
                property string failure
                Component.onCompleted: {
                    try { Services.find("NoSuchService") } catch (e) { failure = e.message }
                }
            })",
                                          200, 200);
        QVERIFY(scene.root);
        // QML finds the entry by its class name as text, and must get the very object that the
        // typed lookup gives.
        QCOMPARE(scene.root->property("found").value<QObject *>(), registry().find<Recorder>());
        QVERIFY(scene.root->property("failure").toString().contains("NoSuchService"));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
