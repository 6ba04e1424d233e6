#pragma once

#include <QEvent>
#include <QUrl>

// Helpers shared by the benchmarks that drive the real client: the benchmarks' clock, the
// threads' and the UI thread's events' times and the marks of a trace, finding an item by
// name, the signed-in home, the UI thread's stall meter, the watch for the first frame that
// shows a change, running a task before the event loop runs, signing a student in as the
// login screen does and starting the shell signed in, and the result's line.

#include "app/startup.h"
#include "core/deeplinks.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "features/catalogue/sharedcoursescontroller.h"
#include "features/home/dhomecontroller.h"
#include "net/restapiservice.h"
#include "store/hiveservices.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace BenchSupport {

// The benchmark's clock, started by startClock() at the top of main.
inline QElapsedTimer benchClock;
inline void startClock()
{
    benchClock.start();
}
inline qint64 nowNs()
{
    return benchClock.nsecsElapsed();
}

// The address of the client's HTTP exchange whose end this event hands over (the transport
// names each exchange after its address and delivers its end as a queued call); an invalid
// address for any other event.
inline QUrl finishedExchange(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::MetaCall || !receiver->property("lumenoExchange").toBool())
        return {};
    return QUrl(receiver->objectName());
}
inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// The calling thread's time on a CPU.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Every thread's time on a CPU and time waiting for one (runnable, not running), summed by
// thread name, from /proc/self/task/*/schedstat, in nanoseconds.
struct ThreadTimes {
    qint64 onCpuNs = 0;
    qint64 waitingNs = 0;
};
inline QHash<QByteArray, ThreadTimes> threadTimes()
{
    QHash<QByteArray, ThreadTimes> times;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!name.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        if (fields.size() < 2)
            continue;
        ThreadTimes &sum = times[name.readAll().trimmed()];
        sum.onCpuNs += fields.at(0).toLongLong();
        sum.waitingNs += fields.at(1).toLongLong();
    }
    return times;
}

// Each thread's time since the start (an earlier threadTimes()), written to stderr, the
// busiest first. Threads that ended meanwhile (a network manager's) are not counted.
inline void writeThreadTimes(const QHash<QByteArray, ThreadTimes> &start)
{
    QList<std::pair<QByteArray, ThreadTimes>> threads;
    const auto now = threadTimes();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const ThreadTimes before = start.value(it.key());
        threads.append({it.key(), {it->onCpuNs - before.onCpuNs, it->waitingNs - before.waitingNs}});
    }
    std::sort(threads.begin(), threads.end(),
              [](const auto &a, const auto &b) { return a.second.onCpuNs > b.second.onCpuNs; });
    std::fprintf(stderr, "Threads by name, over the window: on CPU ms, waiting for a CPU ms\n");
    for (qsizetype i = 0; i < std::min<qsizetype>(threads.size(), 10); ++i)
        std::fprintf(stderr, "  %-20s %8.1f %8.1f\n", threads.at(i).first.constData(),
                     double(threads.at(i).second.onCpuNs) / 1e6, double(threads.at(i).second.waitingNs) / 1e6);
}

// The UI thread's events summed by their receiver's class and their type, for a trace.
class EventTotals {
public:
    static QByteArray keyOf(QObject *receiver, QEvent *event)
    {
        return QByteArray(receiver->metaObject()->className()) + " event " + QByteArray::number(int(event->type()));
    }
    void add(const QByteArray &key, qint64 wallNs, qint64 cpuNs)
    {
        Total &total = m_totals[key];
        ++total.count;
        total.wallNs += wallNs;
        total.cpuNs += cpuNs;
        total.maxNs = std::max(total.maxNs, wallNs);
    }
    void clear() { m_totals.clear(); }
    // The twelve longest in all, to stderr.
    void write() const
    {
        QList<std::pair<QByteArray, Total>> totals;
        for (auto it = m_totals.cbegin(); it != m_totals.cend(); ++it)
            totals.append({it.key(), it.value()});
        std::sort(totals.begin(), totals.end(),
                  [](const auto &a, const auto &b) { return a.second.wallNs > b.second.wallNs; });
        std::fprintf(stderr, "UI thread events by receiver, over the window: count, wall ms, on CPU ms, longest ms\n");
        for (qsizetype i = 0; i < std::min<qsizetype>(totals.size(), 12); ++i) {
            const auto &[key, total] = totals.at(i);
            std::fprintf(stderr, "  %-56s %6d %8.1f %8.1f %8.1f\n", key.constData(), total.count,
                         double(total.wallNs) / 1e6, double(total.cpuNs) / 1e6, double(total.maxNs) / 1e6);
        }
    }

private:
    struct Total {
        int count = 0;
        qint64 wallNs = 0;
        qint64 cpuNs = 0;
        qint64 maxNs = 0;
    };
    QHash<QByteArray, Total> m_totals;
};

// With --trace: a moment of the run, written to stderr with its time.
inline bool tracing = false;
inline void mark(const char *what, qint64 at = -1)
{
    if (tracing)
        std::fprintf(stderr, "%9.1f ms  %s\n", ms(at >= 0 ? at : nowNs()), what);
}

// The item of that objectName under root (root included), depth first.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The signed-in home shown at the window's size, still, with its data: the purchases, the
// notifications and the catalogue.
inline bool homeShown(QQuickWindow *window, QSize size)
{
    auto *stack = findItem(window->contentItem(), QStringLiteral("navigator"));
    const DHomeController *home = registry().find<DHomeController>();
    return Navigator::instance().routes() == QStringList{QStringLiteral("/dektop-nav")} && stack
        && !stack->property("busy").toBool() && window->size() == size && !home->isPurchasesLoading()
        && !home->isNotificationsLoading() && !registry().find<SharedCoursesController>()->isCatalogueLoading();
}

// The worst lateness of a 1 ms precise timer on the UI thread: the gap between two ticks
// minus 1 ms, and when that gap began; every lateness of 1 ms or more is kept with its time
// and the UI thread's own CPU time within the gap (the rest of a gap is waiting: for the
// render thread, or for a CPU). With trace, each lateness of 8 ms or more is written.
class StallMeter : public QObject {
public:
    struct Stall {
        qint64 atNs; // the gap's start
        qint64 lateNs; // the gap minus the interval
        qint64 cpuNs; // the UI thread on a CPU within the gap
    };

    explicit StallMeter(bool trace) : m_trace(trace)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = nowNs();
            const qint64 cpu = threadCpuNs();
            const qint64 late = now - m_lastNs - kIntervalNs;
            ++ticks;
            if (late > worstNs) {
                worstNs = late;
                worstAtNs = m_lastNs;
            }
            if (late >= 1'000'000)
                m_stalls.append({m_lastNs, late, cpu - m_lastCpuNs});
            if (m_trace && late >= 8'000'000)
                std::fprintf(stderr, "%9.1f ms  stall %.1f ms (UI thread on CPU %.1f ms)\n", ms(m_lastNs), ms(late),
                             ms(cpu - m_lastCpuNs));
            m_lastNs = now;
            m_lastCpuNs = cpu;
        });
    }
    void start()
    {
        m_lastNs = nowNs();
        m_lastCpuNs = threadCpuNs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // The worst lateness of a tick whose gap ended after the time.
    qint64 worstSince(qint64 ns) const { return worstBetween(ns, std::numeric_limits<qint64>::max()).lateNs; }
    // The worst stall whose gap overlaps the span from one time to the other.
    Stall worstBetween(qint64 fromNs, qint64 toNs) const
    {
        Stall worst{-1, 0, 0};
        for (const Stall &stall : m_stalls) {
            if (stall.atNs + stall.lateNs + kIntervalNs > fromNs && stall.atNs < toNs && stall.lateNs > worst.lateNs)
                worst = stall;
        }
        return worst;
    }

    qint64 worstNs = 0;
    qint64 worstAtNs = -1;
    int ticks = 0;

private:
    static constexpr qint64 kIntervalNs = 1'000'000;
    QTimer m_timer;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    QList<Stall> m_stalls;
    bool m_trace;
};

// The first frame swapped whose scene was synchronised after arm() (on the render thread
// the UI thread is blocked while the scene is synchronised, so such a frame holds every
// change made before arm()); and, while gaps are recorded, the longest time between two
// swapped frames, and when it began. The callback runs on the UI thread after that swap.
class FrameWatch {
public:
    void watch(QQuickWindow *window, std::function<void()> swapped)
    {
        m_swapped = std::move(swapped);
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [this] {
                if (m_armed && swappedNs < 0)
                    mark("  frame: polished, synchronising");
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [this] {
                if (m_armed)
                    m_carries = true;
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [this] {
                if (m_carries && swappedNs < 0)
                    mark("  frame: rendered");
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                const qint64 now = nowNs();
                const qint64 last = m_lastSwapNs.exchange(now);
                if (m_recordGaps) {
                    if (last >= 0 && now - last > worstGapNs) {
                        worstGapNs = now - last;
                        worstGapAtNs = last;
                    }
                }
                if (m_carries && swappedNs < 0) {
                    swappedNs = now;
                    if (onSwap)
                        onSwap();
                    QMetaObject::invokeMethod(qApp, m_swapped, Qt::QueuedConnection);
                }
            },
            Qt::DirectConnection);
    }
    // Called on the UI thread; again for the next such frame once one has been reported.
    void arm()
    {
        m_carries = false;
        swappedNs = -1;
        m_armed = true;
    }
    // A gap that began before the recording started counts: the screen was frozen from then.
    void recordGaps(bool on) { m_recordGaps = on; }

    // Runs on the render thread at that swap, before the callback is queued.
    std::function<void()> onSwap;
    std::atomic<qint64> swappedNs{-1};
    std::atomic<qint64> worstGapNs{0};
    std::atomic<qint64> worstGapAtNs{-1};

private:
    std::function<void()> m_swapped;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_carries{false};
    std::atomic<bool> m_recordGaps{false};
    std::atomic<qint64> m_lastSwapNs{-1};
};

// Runs a task to its end in a nested event loop (before the shell's event loop runs).
template <typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    bool done = false;
    auto run = [](QCoro::Task<T> task, std::optional<T> &result, bool &done, QEventLoop &loop) -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        done = true;
        loop.quit();
    };
    run(std::move(task), result, done, loop);
    if (!done)
        loop.exec();
    return result;
}

// The student's access token, from a login as the login screen sends it.
inline std::optional<QString> logIn(const QString &username)
{
    const nlohmann::ordered_json body = {
        {"username", username.toStdString()}, {"password", "lumeno2026"}, {"country_code", "962"}};
    const auto response = await(RestApiService::shared().post(QStringLiteral("login"), body));
    if (!response || response->statusCode() != 200)
        return std::nullopt;
    const auto json = nlohmann::ordered_json::parse(response->utf8Body().toStdString(), nullptr, false);
    if (!json.is_object() || !json["data"].is_object() || !json["data"]["token"].is_string())
        return std::nullopt;
    return QString::fromStdString(json["data"]["token"].get<std::string>());
}

// The benchmark's result: one line of JSON on stdout.
inline void printLine(const QJsonObject &fields)
{
    std::printf("%s\n", QJsonDocument(fields).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// The argument after the named one, or an empty text.
inline QString argumentAfter(const QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// The real shell as a login leaves it: the permanent services, the student's access token,
// the purchases and the notifications asked for, then the root view, its window resized.
// Null, with the reason on stderr, when a step fails.
inline QQuickWindow *startSignedIn(QQmlApplicationEngine &engine, const QStringList &arguments, const QString &student,
                                   QSize size)
{
    const auto failed = [](const char *why) -> QQuickWindow * {
        std::fprintf(stderr, "%s\n", why);
        return nullptr;
    };
    if (!DeepLinkService::instance().claimInstance(arguments))
        return failed("another client is running");
    Startup::prepare();
    const std::optional<QString> token = logIn(student);
    if (!token)
        return failed("the student's login failed");
    registry().find<HiveServices>()->setToken(*token);
    DHomeController *home = registry().find<DHomeController>();
    home->fetchPurchasedCourses();
    home->fetchNotifications();
    if (!Startup::loadRoot(engine))
        return failed("the shell could not be built");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    window->resize(size);
    return window;
}

} // namespace BenchSupport
