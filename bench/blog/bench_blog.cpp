// The blog's screens in the real shell (OpenGL, the release build), against the local
// platform server, signed in as the demo student Sara:
//
//   bench_blog --config FILE --article ANSWER   the article list's first page is ANSWER (one
//                                               article with its comments and replies); its
//                                               first article is opened as its card opens it:
//                                               from that call until the processed article
//                                               is shown and a frame swapped after it, the UI
//                                               thread's worst stall (the lateness of a 1 ms
//                                               timer), the window's length, and whether the
//                                               comments were prepared off the UI thread
//   bench_blog --config FILE --pages PAGES      the list's pages are the answers of the JSON
//                                               list PAGES; the list is scrolled to its end,
//                                               as a reader drags it, until it holds them all;
//                                               of each page after the first, the UI thread's
//                                               CPU time from the page's arrival until all its
//                                               cards are built and laid out and a frame has
//                                               been swapped after that
//
// The answers go to the server as fault switches for "/blogs" (which the categories'
// request, sent with the first page, also meets: it gets the first page, harmlessly); the
// switches are installed here, before the client starts. "Arrived" is the start of the
// UI-thread event in which the page's reply turns finished: the decoding, the model's
// growth and everything the list does with it count. Prints one line of JSON and quits.
// --trace also writes to stderr, for each measured window: its marks, the stalls of 8 ms or
// more, the UI-thread events of 2 ms or more and their times summed by receiver and type,
// the render thread's frames (synchronisation, rendering and swap, each with its CPU time),
// and every thread's CPU time. Run by bench/blog.py through scripts/bench-blog.sh.

#include "core/appconfig.h"
#include "core/logger.h"
#include "core/serviceregistry.h"
#include "features/blog/blogdetailsstate.h"
#include "features/blog/blogscontroller.h"
#include "features/shared/currentusercontroller.h"
#include "support/benchsupport.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace {
using BenchSupport::argumentAfter;
using BenchSupport::findItem;
using BenchSupport::finishedExchange;
using BenchSupport::FrameWatch;
using BenchSupport::mark;
using BenchSupport::ms;
using BenchSupport::nowNs;
using BenchSupport::printLine;
using BenchSupport::StallMeter;
using BenchSupport::threadCpuNs;

constexpr int kTimeoutMs = 150'000;
// After the home has its data, and after the list's first page: the pictures, the
// typeface and the first animations.
constexpr int kSettleMs = 1'000;
// Between two pages: the last page's pictures arrive and the scroll bar fades.
constexpr int kPageSettleMs = 1'000;
constexpr int kPageSize = 10;
const QString kStudent = QStringLiteral("791111111");
const QSize kWindowSize(950, 750);

// The UI thread's CPU clock, readable from any thread (the render thread reads it at a swap).
clockid_t g_uiCpuClock;
qint64 uiCpuNs()
{
    timespec now{};
    clock_gettime(g_uiCpuClock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The UI thread's events, watched for the event in which the reply of the list's page at
// a given query turns finished: its start, and the UI thread's CPU time then, are the
// page's arrival. While tracing, events of 2 ms or more are written, and every outermost
// event's time is summed by its receiver's class and its type.
class BenchApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    QString watchedQuery; // "offset=N&limit=10" of a ".../blogs" request
    qint64 arrivedNs = -1;
    qint64 arrivedCpuNs = -1;
    bool tracing = false;
    // The sums start again with the watched arrival's event.
    bool totalsFromArrival = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        QPointer<QNetworkReply> reply;
        bool exchange = false; // the client's exchange, ending in this event
        if (!watchedQuery.isEmpty() && arrivedNs < 0 && event->type() != QEvent::DeferredDelete) {
            auto *candidate = qobject_cast<QNetworkReply *>(receiver);
            if (candidate && !candidate->isFinished() && candidate->url().path().endsWith(QLatin1String("/blogs"))
                && candidate->url().query() == watchedQuery)
                reply = candidate;
            else if (const QUrl url = finishedExchange(receiver, event); url.isValid())
                exchange = url.path().endsWith(QLatin1String("/blogs")) && url.query() == watchedQuery;
        }
        const bool wasWatched = reply || exchange;
        const bool traced = tracing && m_depth == 0;
        const QByteArray key = traced ? BenchSupport::EventTotals::keyOf(receiver, event) : QByteArray();
        const qint64 start = nowNs();
        const qint64 startCpu = wasWatched || traced ? threadCpuNs() : 0;
        ++m_depth;
        const bool handled = QGuiApplication::notify(receiver, event);
        --m_depth;
        // A reply deleted within its event had finished there (only a finished reply is
        // deleted, and its handler ran to the end in that event).
        if (wasWatched && arrivedNs < 0 && (!reply || reply->isFinished())) {
            arrivedNs = start;
            arrivedCpuNs = startCpu;
            if (totalsFromArrival)
                m_totals.clear();
        }
        if (traced) {
            const qint64 took = nowNs() - start;
            const qint64 onCpu = threadCpuNs() - startCpu;
            m_totals.add(key, took, onCpu);
            if (took >= 2'000'000)
                std::fprintf(stderr, "%9.1f ms    %s: %.1f ms (on CPU %.1f ms)\n", ms(start), key.constData(), ms(took),
                             ms(onCpu));
        }
        return handled;
    }

    void startTotals() { m_totals.clear(); }
    void writeTotals() const { m_totals.write(); }

private:
    BenchSupport::EventTotals m_totals;
    int m_depth = 0;
};

// With --trace: each frame the render thread makes while on, with the time and the render
// thread's CPU time of its synchronisation, its rendering and its swap, and the time since
// the frame before.
class RenderTrace {
public:
    std::atomic<bool> on{false};

    void watch(QQuickWindow *window)
    {
        const auto at = [this](int step) {
            return [this, step] {
                m_ns[step] = nowNs();
                m_cpuNs[step] = threadCpuNs();
            };
        };
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, at(0), Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, at(1), Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::beforeRendering, window, at(2), Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::afterRendering, window, at(3), Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this, swapped = at(4)] {
                swapped();
                if (on && m_ns[0] >= 0)
                    std::fprintf(
                        stderr,
                        "%9.1f ms      render thread: sync %.1f ms (CPU %.1f), render %.1f ms (CPU %.1f), swap %.1f ms "
                        "(CPU %.1f); %.1f ms since the last swap\n",
                        ms(m_ns[0]), ms(m_ns[1] - m_ns[0]), ms(m_cpuNs[1] - m_cpuNs[0]), ms(m_ns[3] - m_ns[2]),
                        ms(m_cpuNs[3] - m_cpuNs[2]), ms(m_ns[4] - m_ns[3]), ms(m_cpuNs[4] - m_cpuNs[3]),
                        ms(m_ns[4] - m_lastSwapNs));
                m_lastSwapNs = m_ns[4];
            },
            Qt::DirectConnection);
    }

private:
    qint64 m_ns[5] = {-1, -1, -1, -1, -1};
    qint64 m_cpuNs[5] = {};
    qint64 m_lastSwapNs = -1;
};

int fail(const char *message)
{
    std::fprintf(stderr, "bench_blog: %s\n", message);
    return 1;
}

// Sends one request to the server's control endpoint and waits for its answer (before the
// shell exists); false unless it answers 2xx.
bool control(QNetworkAccessManager &manager, const QByteArray &verb, const QJsonDocument &body = {})
{
    QNetworkRequest request(QUrl(AppConfig::instance().webOrigin() + QStringLiteral("/control/faults")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply =
        manager.sendCustomRequest(request, verb, body.isNull() ? QByteArray() : body.toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status / 100 != 2)
        std::fprintf(stderr, "bench_blog: control %s answered %d: %s\n", verb.constData(), status,
                     reply->readAll().constData());
    reply->deleteLater();
    return status / 100 == 2;
}

// The list's rows by card number: the direct children of the list's content item whose
// first child is a card named "blogCard<N>".
QList<QQuickItem *> listRows(QQuickItem *list, int count)
{
    QList<QQuickItem *> rows(count, nullptr);
    auto *content = list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return rows;
    for (QQuickItem *row : content->childItems()) {
        QQuickItem *card = row->childItems().value(0);
        if (!card || !card->objectName().startsWith(QLatin1String("blogCard")))
            continue;
        const int index = QStringView(card->objectName()).mid(8).toInt();
        if (index >= 0 && index < count)
            rows[index] = row;
    }
    return rows;
}

// Whether the cards from first to last (and the one before them) exist, have their
// height, and stand one under the other at the list's spacing: built and laid out.
bool laidOut(QQuickItem *list, int first, int last)
{
    const QList<QQuickItem *> rows = listRows(list, last + 1);
    const qreal spacing = list->property("spacing").toReal();
    for (int i = std::max(0, first - 1); i <= last; ++i) {
        QQuickItem *row = rows.at(i);
        QQuickItem *card = row ? row->childItems().value(0) : nullptr;
        if (!card || card->height() <= 0 || !qFuzzyCompare(row->height(), card->height()))
            return false;
        if (i > std::max(0, first - 1)) {
            QQuickItem *above = rows.at(i - 1);
            if (std::abs(row->y() - (above->y() + above->height() + spacing)) > 0.5)
                return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    BenchSupport::startClock();
    pthread_getcpuclockid(pthread_self(), &g_uiCpuClock);
    Logger::installMessageFilter();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    BenchApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumeno-desktop"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumeno"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumeno-desktop"));

    const QStringList arguments = QCoreApplication::arguments();
    const bool trace = arguments.contains(QStringLiteral("--trace"));
    BenchSupport::tracing = trace;
    const QString articleFile = argumentAfter(arguments, QStringLiteral("--article"));
    const QString pagesFile = argumentAfter(arguments, QStringLiteral("--pages"));
    if (articleFile.isEmpty() == pagesFile.isEmpty())
        return fail("one of --article ANSWER or --pages PAGES is needed");
    const bool articleMode = !articleFile.isEmpty();
    const QString configError = AppConfig::instance().loadFromArguments(arguments);
    if (!configError.isEmpty())
        return fail(qPrintable(configError));

    // The answers, and the switches that serve them in order: the first page twice (it and
    // the categories are asked for together), every later page once.
    QList<qint64> expectedIds; // the articles' ids, as served
    qsizetype pageCount = 0;
    {
        QFile fixture(articleMode ? articleFile : pagesFile);
        if (!fixture.open(QIODevice::ReadOnly))
            return fail("the answers' file cannot be read");
        const QJsonDocument answers = QJsonDocument::fromJson(fixture.readAll());
        const QJsonArray pages = articleMode ? QJsonArray{answers.object()} : answers.array();
        if (pages.isEmpty() || !pages.first().toObject().value(QLatin1String("data")).isArray())
            return fail("the answers' file holds no list answer");
        QJsonArray rules;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            for (const QJsonValue &article : pages.at(i).toObject().value(QLatin1String("data")).toArray())
                expectedIds.append(article.toObject().value(QLatin1String("id")).toInteger());
            rules.append(
                QJsonObject{{"path", "/blogs"}, {"status", 200}, {"body", pages.at(i)}, {"times", i == 0 ? 2 : 1}});
        }
        pageCount = pages.size();
        QNetworkAccessManager manager;
        if (!control(manager, "DELETE") || !control(manager, "POST", QJsonDocument(rules)))
            return fail("the server's fault switches could not be set");
    }

    int code = 0;
    QTimer::singleShot(kTimeoutMs, &app, [&] {
        std::fprintf(stderr, "bench_blog: not done within %d s\n", kTimeoutMs / 1000);
        code = 1;
        QCoreApplication::exit(1);
    });
    const auto stop = [&](const char *message) {
        std::fprintf(stderr, "bench_blog: %s\n", message);
        code = 1;
        QCoreApplication::exit(1);
    };

    // ---- The client: the real shell, signed in -----------------------------------------
    QQmlApplicationEngine engine;
    QQuickWindow *window = BenchSupport::startSignedIn(engine, arguments, kStudent, kWindowSize);
    if (!window)
        return 1;
    auto &services = registry();

    FrameWatch frames;
    StallMeter stalls(trace);
    RenderTrace renderTrace;
    QHash<QByteArray, BenchSupport::ThreadTimes> threadsAtStart;
    if (trace)
        renderTrace.watch(window);
    const auto traceWindow = [&](bool on) {
        if (!trace)
            return;
        renderTrace.on = on;
        if (on)
            threadsAtStart = BenchSupport::threadTimes();
        else
            BenchSupport::writeThreadTimes(threadsAtStart);
    };
    QQuickItem *list = nullptr;
    BlogsController *blogs = nullptr;

    // ---- 1. The article page ------------------------------------------------------------
    qint64 openNs = -1;
    qint64 openedNs = -1;
    qint64 processedNs = -1;
    QPointer<BlogDetailsState> details;

    const auto openArticle = [&] {
        QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("BlogScreen"));
        if (!screen)
            return stop("the article list is not shown");
        stalls.start();
        app.startTotals();
        app.tracing = trace;
        frames.recordGaps(true);
        // A moment of the meter before the call, so that the call's own stall is measured.
        QTimer::singleShot(50, &app, [&, screen] {
            traceWindow(true);
            openNs = nowNs();
            mark("openArticle(0) called", openNs);
            QVariant opened;
            QMetaObject::invokeMethod(screen, "openArticle", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, 0));
            openedNs = nowNs();
            mark("openArticle(0) returned", openedNs);
            QQuickItem *page = findItem(window->contentItem(), QStringLiteral("BlogDetailsScreen"));
            details = page ? page->property("detailsState").value<BlogDetailsState *>() : nullptr;
            if (!opened.toBool() || !details)
                return stop("the article page was not built");
            QObject::connect(details, &BlogDetailsState::isLoggedInChanged, &app, [] { mark("started: signed in"); });
            QObject::connect(details, &BlogDetailsState::blogChanged, &app,
                             [] { mark("article shown (blogChanged handled)"); });
            QObject::connect(details->comments(), &QAbstractItemModel::modelReset, &app,
                             [] { mark("  comments reset handled"); });
            QObject::connect(details, &BlogDetailsState::processed, &app, [&] {
                processedNs = nowNs();
                mark("processed article shown", processedNs);
                frames.arm();
            });
        });
    };

    const auto articleShown = [&] {
        // One more tick of the meter, so that a stall running through the swap is closed.
        QTimer::singleShot(5, &app, [&] {
            stalls.stop();
            app.tracing = false;
            frames.recordGaps(false);
            mark("frame swapped", frames.swappedNs);
            if (trace)
                app.writeTotals();
            traceWindow(false);
            const qint64 endNs = frames.swappedNs;
            const StallMeter::Stall worst = stalls.worstBetween(openNs, endNs);
            QThread *worker = details ? details->processingThread() : nullptr;
            QQuickItem *firstComment = findItem(window->contentItem(), QStringLiteral("comment0"));
            printLine({{"mode", "article"},
                       {"width", window->width()},
                       {"height", window->height()},
                       {"window_ms", ms(endNs - openNs)},
                       {"open_call_ms", ms(openedNs - openNs)},
                       {"processed_ms", ms(processedNs - openNs)},
                       {"worst_stall_ms", ms(worst.lateNs)},
                       {"worst_stall_at_ms", worst.atNs >= 0 ? ms(worst.atNs - openNs) : -1.0},
                       {"worst_stall_cpu_ms", ms(worst.cpuNs)},
                       {"worst_frame_gap_ms", ms(frames.worstGapNs)},
                       {"ticks", stalls.ticks},
                       {"off_ui_thread", worker != nullptr && worker != app.thread()},
                       {"comments", details ? int(details->comments()->rowCount()) : -1},
                       {"first_comment_shown", firstComment != nullptr && firstComment->isVisible()}});
            QCoreApplication::exit(0);
        });
    };

    // ---- 2. The list page by page -------------------------------------------------------
    struct PageCost {
        int page;
        qint64 cpuNs;
        qint64 wallNs;
        qint64 requestNs;
    };
    QList<PageCost> costs;
    int page = 0; // the page awaited (1-based), 0 when none
    qint64 scrolledNs = -1;
    qint64 checkCpuNs = 0; // the UI thread's time in this program's own checks, taken off
    qint64 readyNs = -1;
    std::atomic<qint64> swappedCpuNs{-1};

    const auto nextPage = [&] {
        page = int(costs.size()) + 2;
        app.watchedQuery = QStringLiteral("offset=%1&limit=%2").arg((page - 1) * kPageSize).arg(kPageSize);
        app.arrivedNs = -1;
        app.arrivedCpuNs = -1;
        checkCpuNs = 0;
        readyNs = -1;
        swappedCpuNs = -1;
        // To the end, as a reader drags it.
        const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal()
            + list->property("bottomMargin").toReal() - list->height();
        scrolledNs = nowNs();
        if (trace)
            std::fprintf(stderr, "page %d\n", page);
        mark("scrolled to the end", scrolledNs);
        app.totalsFromArrival = true;
        app.tracing = trace;
        traceWindow(true);
        list->setProperty("contentY", end);
    };

    // After the items are polished, before the scene is synchronised: whether the awaited
    // page's cards are all built and laid out; if so, this frame carries them.
    QObject::connect(
        window, &QQuickWindow::afterAnimating, &app,
        [&] {
            if (articleMode || page == 0 || app.arrivedNs < 0 || readyNs >= 0)
                return;
            const qint64 before = threadCpuNs();
            const int last = page * kPageSize - 1;
            const bool ready = blogs->blogs().size() > last && laidOut(list, last - kPageSize + 1, last);
            if (ready) {
                readyNs = nowNs();
                frames.arm();
            }
            checkCpuNs += threadCpuNs() - before;
            if (ready)
                mark("all the page's cards laid out; this frame carries them", readyNs);
        },
        Qt::DirectConnection);

    const auto pageShown = [&] {
        app.tracing = false;
        costs.append({page, swappedCpuNs - app.arrivedCpuNs - checkCpuNs, frames.swappedNs - app.arrivedNs,
                      app.arrivedNs - scrolledNs});
        mark("frame swapped", frames.swappedNs);
        if (trace) {
            std::fprintf(stderr, "  page %d: UI thread on CPU %.1f ms over %.1f ms (checks %.2f ms)\n", page,
                         ms(costs.last().cpuNs), ms(costs.last().wallNs), ms(checkCpuNs));
            app.writeTotals();
        }
        traceWindow(false);
        page = 0;
        app.watchedQuery.clear();
        if (costs.size() + 1 < pageCount) {
            QTimer::singleShot(kPageSettleMs, &app, nextPage);
            return;
        }
        QList<qint64> ids;
        for (const BlogModel &article : blogs->blogs())
            ids.append(article.id.value_or(-1));
        QJsonArray list;
        for (const PageCost &cost : std::as_const(costs)) {
            list.append(QJsonObject{{"page", cost.page},
                                    {"cpu_ms", ms(cost.cpuNs)},
                                    {"wall_ms", ms(cost.wallNs)},
                                    {"request_ms", ms(cost.requestNs)}});
        }
        printLine({{"mode", "pages"},
                   {"width", window->width()},
                   {"height", window->height()},
                   {"articles", int(ids.size())},
                   {"ids_as_served", ids == expectedIds},
                   {"pages", list}});
        QCoreApplication::exit(0);
    };

    frames.onSwap = [&] {
        if (!articleMode)
            swappedCpuNs = uiCpuNs();
    };
    frames.watch(window, [&] {
        if (articleMode)
            articleShown();
        else
            pageShown();
    });

    // The arrival of a page, for the trace: the model's growth, handled.
    const auto traceModel = [&] {
        if (!trace)
            return;
        QObject::connect(blogs->blogsModel(), &QAbstractItemModel::rowsInserted, &app, [&] {
            if (page > 0) {
                mark("  page's answer arrived", app.arrivedNs);
                mark("  rows inserted handled");
            }
        });
    };

    // The list open with its first page, every card of it laid out; then a settle time.
    auto *listPoll = new QTimer(&app);
    QObject::connect(listPoll, &QTimer::timeout, &app, [&, listPoll] {
        auto *stack = findItem(window->contentItem(), QStringLiteral("navigator"));
        blogs = services.isRegistered<BlogsController>() ? services.find<BlogsController>() : nullptr;
        list = findItem(window->contentItem(), QStringLiteral("blogList"));
        const int first = int(std::min<qsizetype>(kPageSize, expectedIds.size()));
        if (!stack || stack->property("busy").toBool() || !blogs || blogs->isBlogsLoading() || !list
            || blogs->blogs().size() < first || !laidOut(list, 0, first - 1))
            return;
        listPoll->stop();
        traceModel();
        QTimer::singleShot(kSettleMs, &app, [&] {
            if (articleMode)
                openArticle();
            else
                nextPage();
        });
    });

    // The signed-in home shown with its data, then a settle time; then the list is opened
    // as the home's card opens it.
    auto *homePoll = new QTimer(&app);
    QObject::connect(homePoll, &QTimer::timeout, &app, [&, homePoll, listPoll] {
        if (!BenchSupport::homeShown(window, kWindowSize) || !services.find<CurrentUserController>()->hasDesktopUser())
            return;
        homePoll->stop();
        QTimer::singleShot(kSettleMs, &app, [&, listPoll] {
            QQuickItem *homeScreen = findItem(window->contentItem(), QStringLiteral("HomeScreen"));
            if (!homeScreen || !QMetaObject::invokeMethod(homeScreen, "openBlogs"))
                return stop("the home's blog card did not open the list");
            listPoll->start(20);
        });
    });
    homePoll->start(20);

    const int exitCode = app.exec();
    registry().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code ? code : exitCode;
}
