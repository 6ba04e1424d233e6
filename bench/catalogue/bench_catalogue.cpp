// The client started in-process as the real client starts (the shipped shell, OpenGL), to
// measure what the public catalogue's arrival costs the user-interface thread while the
// sign-in gate's animation plays:
//
//   bench_catalogue --config FILE                  from the first frame until the six catalogue
//                                                  lists are filled: the worst lateness of a
//                                                  4 ms precise timer on the UI thread
//   bench_catalogue --config FILE --no-catalogue --window-ms N
//                                                  the same client without the catalogue
//                                                  controller, over the first N ms after the
//                                                  first frame
//   bench_catalogue --config FILE --home           signed in as the demo student: once the home
//                                                  has its data and the catalogue is filled,
//                                                  0.5 s later, the peak resident memory
//
// Prints one line of JSON and quits: the worst stall, and of it the UI thread's own CPU time
// and the time it waited for the render thread; the window; the time to filled and the
// records received per list. --trace also writes to stderr every stall of 8 ms or more, every
// UI-thread event of 4 ms or more, the list resets, and the events' time summed by receiver.
// Run by bench/catalogue.py through scripts/bench-catalogue.sh.

#include "app/startup.h"
#include "core/appconfig.h"
#include "core/deeplinks.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "features/catalogue/sharedcoursescontroller.h"
#include "features/home/dhomecontroller.h"
#include "net/restapiservice.h"
#include "store/hiveservices.h"
#include "support/benchsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace {
constexpr qint64 kTickNs = 4'000'000;
constexpr int kTimeoutMs = 60'000;

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

using BenchSupport::threadCpuNs;
using BenchSupport::threadTimes;
using BenchSupport::ThreadTimes;

// The worst lateness of a 4 ms precise timer: the gap between two ticks minus 4 ms. Of each
// gap it also keeps the UI thread's own CPU time and the time the UI thread spent blocked
// while the render thread synchronised the scene (from afterAnimating, the last step on
// the UI thread before it waits, to afterSynchronizing on the render thread).
class StallMeter : public QObject {
public:
    explicit StallMeter(bool trace) : m_trace(trace)
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(4);
        connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
    }
    void watch(QQuickWindow *window)
    {
        connect(
            window, &QQuickWindow::afterAnimating, this, [this] { m_syncAskedNs = m_clock.nsecsElapsed(); },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [this] {
                if (const qint64 asked = m_syncAskedNs.exchange(-1); asked >= 0)
                    m_syncWaitNs += m_clock.nsecsElapsed() - asked;
            },
            Qt::DirectConnection);
    }
    void start()
    {
        m_lastNs = m_clock.nsecsElapsed();
        m_lastCpuNs = threadCpuNs();
        m_lastSyncWaitNs = m_syncWaitNs;
        m_timer.start();
    }
    bool running() const { return m_timer.isActive(); }
    // Since the first frame.
    qint64 elapsedNs() const { return m_clock.nsecsElapsed() - m_originNs; }
    void setOrigin() { m_originNs = m_clock.nsecsElapsed(); }
    // The window closes at the next tick (so the work running now is measured), or at
    // the first tick at or after the given time.
    void stopAtNextTick() { m_stopAtNs = 0; }
    void stopAt(qint64 ns) { m_stopAtNs = ns; }
    void mark(const char *what)
    {
        if (m_trace && running())
            std::fprintf(stderr, "%9.1f ms  %s\n", ms(elapsedNs()), what);
    }

    std::function<void()> finished;
    qint64 worstNs = 0;
    qint64 worstCpuNs = 0;
    qint64 worstSyncWaitNs = 0;
    qint64 worstAtNs = 0;
    qint64 windowNs = 0;
    int ticks = 0;

private:
    void tick()
    {
        const qint64 now = elapsedNs();
        const qint64 cpu = threadCpuNs() - m_lastCpuNs;
        const qint64 syncWait = m_syncWaitNs - m_lastSyncWaitNs;
        const qint64 gapStart = m_lastNs - m_originNs;
        const qint64 late = now - gapStart - kTickNs;
        ++ticks;
        if (late > worstNs) {
            worstNs = late;
            worstCpuNs = cpu;
            worstSyncWaitNs = syncWait;
            worstAtNs = gapStart;
        }
        if (m_trace && late >= 8'000'000)
            std::fprintf(
                stderr, "%9.1f ms  stall %6.1f ms: UI thread on CPU %5.1f ms, waiting for the render thread %5.1f ms\n",
                ms(gapStart), ms(late), ms(cpu), ms(syncWait));
        m_lastNs = now + m_originNs;
        m_lastCpuNs += cpu;
        m_lastSyncWaitNs += syncWait;
        if (m_stopAtNs && now >= *m_stopAtNs) {
            m_timer.stop();
            windowNs = now;
            finished();
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_originNs = 0;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_lastSyncWaitNs = 0;
    std::atomic<qint64> m_syncAskedNs{-1};
    std::atomic<qint64> m_syncWaitNs{0};
    std::optional<qint64> m_stopAtNs;
    bool m_trace;
};

// With --trace, every event of the UI thread that takes 4 ms or more is written with its
// receiver's class and the event's type, and the time of all events is summed by both.
class TracingApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    const StallMeter *meter = nullptr;
    QHash<QByteArray, ThreadTimes> threadsAtStart;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!meter || !meter->running() || QThread::currentThread() != thread() || m_depth > 0)
            return QGuiApplication::notify(receiver, event);
        const qint64 start = meter->elapsedNs();
        const qint64 cpu = threadCpuNs();
        const QByteArray key = BenchSupport::EventTotals::keyOf(receiver, event);
        ++m_depth;
        const bool handled = QGuiApplication::notify(receiver, event);
        --m_depth;
        const qint64 took = meter->elapsedNs() - start;
        const qint64 onCpu = threadCpuNs() - cpu;
        m_totals.add(key, took, onCpu);
        if (took >= 4'000'000)
            std::fprintf(stderr, "%9.1f ms    %s: %.1f ms (on CPU %.1f ms)\n", ms(start), key.constData(), ms(took),
                         ms(onCpu));
        return handled;
    }
    void writeTotals() const
    {
        m_totals.write();
        BenchSupport::writeThreadTimes(threadsAtStart);
    }

private:
    BenchSupport::EventTotals m_totals;
    int m_depth = 0;
};

int fail(const char *message)
{
    std::fprintf(stderr, "bench_catalogue: %s\n", message);
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    Logger::installMessageFilter();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    TracingApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumeno-desktop"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumeno"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumeno-desktop"));

    const QStringList arguments = QCoreApplication::arguments();
    const bool withCatalogue = !arguments.contains(QStringLiteral("--no-catalogue"));
    const bool home = arguments.contains(QStringLiteral("--home"));
    const bool trace = arguments.contains(QStringLiteral("--trace"));
    qint64 windowMs = 0;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--window-ms")); at >= 0 && at + 1 < arguments.size())
        windowMs = arguments.at(at + 1).toLongLong();
    if (!withCatalogue && (windowMs <= 0 || home))
        return fail("--no-catalogue needs --window-ms N (and no --home)");

    const QString configError = AppConfig::instance().loadFromArguments(arguments);
    if (!configError.isEmpty())
        return fail(qPrintable(configError));
    if (!DeepLinkService::instance().claimInstance(arguments))
        return fail("another client is running");
    Startup::prepare();

    auto &services = registry();
    SharedCoursesController *catalogue = nullptr;
    if (withCatalogue)
        catalogue = services.find<SharedCoursesController>();
    else if (!services.remove<SharedCoursesController>(true))
        return fail("no catalogue controller was registered");
    DHomeController *homeData = services.find<DHomeController>();

    if (home) {
        const std::optional<QString> token = BenchSupport::logIn(QStringLiteral("791111111"));
        if (!token)
            return fail("the demo student's login failed");
        services.find<HiveServices>()->setToken(*token);
        // What a login starts: the purchases and the notifications.
        homeData->fetchPurchasedCourses();
        homeData->fetchNotifications();
        if (!homeData->isPurchasesLoading() || !homeData->isNotificationsLoading())
            return fail("the home data was not requested");
    }

    StallMeter meter(trace);
    bool catalogueStarted = false;
    bool catalogueFilled = false;
    qint64 filledNs = -1;
    if (catalogue) {
        QObject::connect(catalogue, &SharedCoursesController::isCatalogueLoadingChanged, &app, [&] {
            if (catalogue->isCatalogueLoading()) {
                catalogueStarted = true;
                meter.mark("catalogue requests started");
                return;
            }
            if (!catalogueStarted || catalogueFilled)
                return;
            catalogueFilled = true;
            filledNs = meter.elapsedNs();
            meter.mark("catalogue filled");
            if (!home)
                meter.stopAtNextTick();
        });
        if (trace) {
            const std::pair<const char *, RecordListModel *> lists[] = {
                {"packages", catalogue->packagesModel()},
                {"featured", catalogue->featuredClassesModel()},
                {"free", catalogue->freeClassesModel()},
                {"newest", catalogue->newestClassesModel()},
                {"best rated", catalogue->bestRatedClassesModel()},
                {"best sellers", catalogue->bestSellersClassesModel()}};
            for (const auto &[name, model] : lists) {
                auto started = std::make_shared<qint64>(0);
                QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &app,
                                 [&meter, started] { *started = meter.elapsedNs(); });
                QObject::connect(model, &QAbstractItemModel::modelReset, &app, [&meter, started, name = name] {
                    const qint64 end = meter.elapsedNs();
                    std::fprintf(stderr, "%9.1f ms  %s list reset: %.2f ms\n", ms(*started), name, ms(end - *started));
                });
            }
        }
    }

    QQmlApplicationEngine engine;
    // Connected before the shell hooks the window, so the measure starts before the work
    // queued behind the first frame (the typeface, the controllers' onReady) runs.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&](QObject *object) {
        auto *window = qobject_cast<QQuickWindow *>(object);
        if (!window || home)
            return;
        meter.watch(window);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [&] {
                meter.setOrigin();
                meter.start();
                if (trace) {
                    app.meter = &meter;
                    app.threadsAtStart = threadTimes();
                }
                if (!withCatalogue)
                    meter.stopAt(windowMs * 1'000'000);
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    });
    if (!Startup::loadRoot(engine))
        return fail("the shell could not be built");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    int code = 0;
    meter.finished = [&] {
        std::printf(
            "{\"mode\": \"%s\", \"worst_stall_ms\": %.2f, \"worst_stall_cpu_ms\": %.2f, "
            "\"worst_stall_render_wait_ms\": %.2f, \"worst_stall_at_ms\": %.1f, \"window_ms\": %.1f, \"ticks\": %d",
            withCatalogue ? "catalogue" : "no-catalogue", ms(meter.worstNs), ms(meter.worstCpuNs),
            ms(meter.worstSyncWaitNs), ms(meter.worstAtNs), ms(meter.windowNs), meter.ticks);
        if (catalogue) {
            std::printf(", \"filled_ms\": %.1f, \"courses\": {\"packages\": %lld, \"featured\": %lld, \"free\": %lld, "
                        "\"newest\": %lld, \"best_rated\": %lld, \"best_sellers\": %lld}",
                        ms(filledNs), qlonglong(catalogue->packages().size()),
                        qlonglong(catalogue->featuredClasses().size()), qlonglong(catalogue->freeClasses().size()),
                        qlonglong(catalogue->newestClasses().size()), qlonglong(catalogue->bestRatedClasses().size()),
                        qlonglong(catalogue->bestSellersClasses().size()));
        }
        std::printf("}\n");
        std::fflush(stdout);
        if (trace)
            app.writeTotals();
        QCoreApplication::exit(0);
    };

    if (home) {
        // Signed in: the shell shown, the purchases, notifications and catalogue in, then a
        // settle time before the peak memory is read.
        auto *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
            auto *stack = window->findChild<QQuickItem *>(QStringLiteral("navigator"));
            const bool shown = Navigator::instance().routes() == QStringList{QStringLiteral("/dektop-nav")} && stack
                && !stack->property("busy").toBool();
            if (!shown || homeData->isPurchasesLoading() || homeData->isNotificationsLoading() || !catalogueFilled)
                return;
            poll->stop();
            QTimer::singleShot(500, &app, [] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("{\"mode\": \"home\", \"peak_rss_mib\": %.1f}\n", double(usage.ru_maxrss) / 1024.0);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
        poll->start(20);
    }
    QTimer::singleShot(kTimeoutMs, &app, [&] {
        std::fprintf(stderr, "bench_catalogue: not done within %d s (catalogue started: %d, filled: %d)\n",
                     kTimeoutMs / 1000, catalogueStarted, catalogueFilled);
        code = 1;
        QCoreApplication::exit(1);
    });

    const int exitCode = app.exec();
    registry().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code ? code : exitCode;
}
