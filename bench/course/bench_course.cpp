// The course content screen in the real shell (OpenGL, the release build), against the local
// platform server, signed in as the student who bought the fixture courses:
//
//   bench_course --config FILE --open ID --size WxH      the course opened from the signed-in
//                                                        home: from the moment its content
//                                                        answer has arrived to the first frame
//                                                        swapped with the side column filled
//   bench_course --config FILE --plain ID --size WxH     the yardstick: the same answer fetched
//                                                        with a QNetworkAccessManager, its
//                                                        lesson titles decoded with QJsonDocument
//                                                        into a QStringListModel shown by a plain
//                                                        ListView, timed the same way
//   bench_course --config FILE --download ID --file NAME the course's PDF lesson whose address
//                                                        ends in NAME clicked on the screen: from
//                                                        the click to the saved file,
//                                                        and the UI thread's worst stall meanwhile
//                                                        (over the whole download, and from the
//                                                        answer's head on: the transfer itself)
//
// "Arrived" is the start of the UI-thread event in which the content request's reply turns
// finished: everything the client does with the answer after that counts. Prints one line
// of JSON and quits. --trace also writes to stderr the stalls of 8 ms or more and the
// UI-thread events of 4 ms or more within the measured window. Run by bench/course.py
// through scripts/bench-course.sh.

#include "app/startup.h"
#include "core/appconfig.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "features/course/dcoursevideosscreenstate.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
#include "features/course/pdfdownload.h"
#include "features/home/dhomecontroller.h"
#include "net/restapiservice.h"
#include "support/benchsupport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace {
constexpr int kTimeoutMs = 90'000;
// After the home has its data: the pictures, the typeface and the first animations.
constexpr int kSettleMs = 1'000;
// The PDF is clicked once the first video has played this long, as a student would find it.
constexpr double kPlayedBeforeClickS = 1.0;
const QString kStudent = QStringLiteral("795555555");

using BenchSupport::argumentAfter;
using BenchSupport::findItem;
using BenchSupport::finishedExchange;
using BenchSupport::FrameWatch;
using BenchSupport::mark;
using BenchSupport::ms;
using BenchSupport::nowNs;
using BenchSupport::printLine;
using BenchSupport::StallMeter;

// The UI thread's events, watched for two moments: the event in which a reply to a given
// path turns finished (its start is the answer's arrival), and a child added to a given
// object. With --trace, every event of 4 ms or more while tracing is on is written with its
// receiver's class.
class BenchApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    QString watchedPath; // a reply whose URL path ends so
    qint64 arrivedNs = -1;
    qint64 headNs = -1;
    QObject *watchedParent = nullptr;
    qint64 childAddedNs = -1;
    bool tracing = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        const int type = int(event->type());
        if (type == QEvent::ChildAdded && receiver == watchedParent)
            childAddedNs = nowNs();
        QPointer<QNetworkReply> reply;
        bool exchange = false; // the client's exchange, ending in this event
        if (!watchedPath.isEmpty() && arrivedNs < 0 && type != QEvent::DeferredDelete) {
            auto *candidate = qobject_cast<QNetworkReply *>(receiver);
            if (candidate && !candidate->isFinished() && candidate->url().path().endsWith(watchedPath))
                reply = candidate;
            else if (const QUrl url = finishedExchange(receiver, event); url.isValid())
                exchange = url.path().endsWith(watchedPath);
        }
        const bool wasWatched = reply || exchange;
        // Only outermost events are traced; the receiver may be gone once its event is handled.
        const bool traced = tracing && m_depth == 0;
        const QByteArray receiverClass = traced ? QByteArray(receiver->metaObject()->className()) : QByteArray();
        const qint64 start = nowNs();
        const auto outer = std::make_pair(m_current, m_currentStartNs);
        if (wasWatched) {
            m_current = reply;
            m_currentStartNs = start;
        }
        ++m_depth;
        const bool handled = QGuiApplication::notify(receiver, event);
        --m_depth;
        std::tie(m_current, m_currentStartNs) = outer;
        if (reply) {
            if (reply->isFinished() && arrivedNs < 0)
                arrivedNs = start;
        } else if (wasWatched && arrivedNs < 0) {
            // Deleted within the event: its finished handler ran to the end there (a small
            // answer decodes before the reply's event is over, and deferred deletions may run
            // inside it), and a reply is only deleted once it has finished.
            arrivedNs = start;
        }
        const qint64 took = nowNs() - start;
        if (traced && took >= 4'000'000)
            std::fprintf(stderr, "%9.1f ms    %s event %d: %.1f ms\n", ms(start), receiverClass.constData(), type,
                         ms(took));
        return handled;
    }

    // The answer's arrival, also from within the event in which the reply finishes (a small
    // answer is decoded and shown before that event is over): fixed once known.
    qint64 arrival()
    {
        if (arrivedNs < 0 && m_currentStartNs >= 0 && (!m_current || m_current->isFinished()))
            arrivedNs = m_currentStartNs;
        return arrivedNs;
    }

private:
    int m_depth = 0;
    QPointer<QNetworkReply> m_current; // the watched reply whose event is being handled
    qint64 m_currentStartNs = -1;
};

// Every lesson title of a content answer, depth first, as the answer orders them.
void collectTitles(const QJsonArray &items, QStringList &titles)
{
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("text_lesson"))
            titles.append(item.value(QLatin1String("title")).toString());
        collectTitles(item.value(QLatin1String("sub_items")).toArray(), titles);
    }
}

int countLessons(const QList<ContentItem> &items)
{
    int count = 0;
    for (const ContentItem &item : items)
        count += (item.isTextLesson() ? 0 : 1) + countLessons(item.subLessons);
    return count;
}

int fail(const char *message)
{
    std::fprintf(stderr, "bench_course: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    BenchSupport::startClock();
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
    QString mode;
    QString courseId;
    for (const QString &candidate : {QStringLiteral("open"), QStringLiteral("plain"), QStringLiteral("download")}) {
        const QString value = argumentAfter(arguments, QStringLiteral("--") + candidate);
        if (!value.isEmpty()) {
            mode = candidate;
            courseId = value;
        }
    }
    if (mode.isEmpty())
        return fail("one of --open ID, --plain ID or --download ID is needed");
    const QString fileName = argumentAfter(arguments, QStringLiteral("--file"));
    if (mode == QLatin1String("download") && fileName.isEmpty())
        return fail("--download needs --file NAME");
    QSize size(950, 750);
    if (const QString text = argumentAfter(arguments, QStringLiteral("--size")); !text.isEmpty()) {
        const QStringList parts = text.split(QLatin1Char('x'));
        size = QSize(parts.value(0).toInt(), parts.value(1).toInt());
        if (size.isEmpty())
            return fail("--size needs WxH");
    }

    const QString configError = AppConfig::instance().loadFromArguments(arguments);
    if (!configError.isEmpty())
        return fail(qPrintable(configError));
    const QString contentPath = QStringLiteral("courses/%1/content").arg(courseId);

    int code = 0;
    QTimer::singleShot(kTimeoutMs, &app, [&] {
        std::fprintf(stderr, "bench_course: not done within %d s\n", kTimeoutMs / 1000);
        code = 1;
        QCoreApplication::exit(1);
    });
    FrameWatch frames;
    QQmlApplicationEngine engine;

    // ---- The yardstick: a plain ListView of the titles --------------------------------
    if (mode == QLatin1String("plain")) {
        const std::optional<QString> token = BenchSupport::logIn(kStudent);
        if (!token)
            return fail("the student's login failed");
        // The client's typeface, as the client sets it.
        Startup::loadTypeface();
        QStringListModel titles;
        engine.setInitialProperties({{QStringLiteral("width"), size.width()},
                                     {QStringLiteral("height"), size.height()},
                                     {QStringLiteral("rows"), QVariant::fromValue<QObject *>(&titles)}});
        engine.load(QUrl(QStringLiteral("qrc:/BenchCourse/course/PlainList.qml")));
        if (engine.rootObjects().isEmpty())
            return fail("the plain list could not be built");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        auto *list = findItem(window->contentItem(), QStringLiteral("plainList"));
        if (!list)
            return fail("the plain list has no ListView");

        QNetworkAccessManager manager;
        qint64 requestedNs = -1;
        qint64 filledNs = -1;
        frames.watch(window, [&] {
            app.tracing = false;
            mark("frame swapped", frames.swappedNs);
            printLine({{"mode", "plain"},
                       {"width", window->width()},
                       {"height", window->height()},
                       {"request_ms", ms(app.arrivedNs - requestedNs)},
                       {"filled_ms", ms(filledNs - app.arrivedNs)},
                       {"frame_ms", ms(frames.swappedNs - app.arrivedNs)},
                       {"lessons", int(titles.rowCount())},
                       {"first_title", titles.stringList().value(0)},
                       {"rows_shown", list->property("count").toInt()}});
            QCoreApplication::exit(0);
        });
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [&] {
                QTimer::singleShot(kSettleMs, &app, [&] {
                    // The request as the client's REST service sends it.
                    QNetworkRequest request(QUrl(AppConfig::instance().apiBaseUrl() + contentPath));
                    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
                    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
                    request.setRawHeader("Content-Type", "application/json");
                    request.setRawHeader("Accept", "application/json");
                    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
                    request.setRawHeader("x-locale", "ar");
                    request.setRawHeader("x-api-key", AppConfig::instance().apiKey().toUtf8());
                    app.watchedPath = contentPath;
                    app.tracing = trace;
                    requestedNs = nowNs();
                    QNetworkReply *reply = manager.get(request);
                    QObject::connect(reply, &QNetworkReply::finished, &app, [&, reply] {
                        reply->deleteLater();
                        if (reply->error() != QNetworkReply::NoError) {
                            std::fprintf(stderr, "bench_course: %s\n", qPrintable(reply->errorString()));
                            code = 1;
                            QCoreApplication::exit(1);
                            return;
                        }
                        const qint64 arrivedNs = app.arrival();
                        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
                        QStringList lessons;
                        for (const QJsonValue &chapter : document.object().value(QLatin1String("data")).toArray())
                            collectTitles(chapter.toObject().value(QLatin1String("items")).toArray(), lessons);
                        mark("answer arrived", arrivedNs);
                        titles.setStringList(lessons);
                        filledNs = nowNs();
                        mark("model set");
                        frames.arm();
                    });
                });
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        const int exitCode = app.exec();
        return code ? code : exitCode;
    }

    // ---- The client: the real shell, signed in -----------------------------------------
    QQuickWindow *window = BenchSupport::startSignedIn(engine, arguments, kStudent, size);
    if (!window)
        return 1;
    auto &services = registry();
    DHomeController *home = services.find<DHomeController>();

    StallMeter stalls(trace);
    qint64 pushedNs = -1;
    qint64 resetNs = -1;
    qint64 filledNs = -1;
    qint64 clickNs = -1;
    qint64 clickedNs = -1;
    QPointer<DCourseVideosScreenState> state;
    QPointer<DPurchasedCourseVideosController> controller;
    QQuickItem *lessonList = nullptr;

    const auto screenState = [&]() -> DCourseVideosScreenState * {
        QQuickItem *page = findItem(window->contentItem(), QStringLiteral("DCourseVideosListScreen"));
        return page ? page->property("screenState").value<DCourseVideosScreenState *>() : nullptr;
    };

    const auto traceListItems = [&] {
        auto *content = BenchSupport::tracing ? lessonList->property("contentItem").value<QQuickItem *>() : nullptr;
        if (content)
            std::fprintf(stderr, "  %lld items in the side column's list\n", qlonglong(content->childItems().size()));
    };

    // The download: the PDF's row activated as a click does; the stall meter runs from the
    // moment the click's handler returns (the download has started) until the file is saved.
    const auto clickPdf = [&] {
        int row = -1;
        for (int r = 0; r < state->rows()->rowCount() && row < 0; ++r) {
            const QVariantMap values = state->rows()->get(r);
            if (values.value(QStringLiteral("isPdf")).toBool()
                && values.value(QStringLiteral("videoUrl")).toString().endsWith(QLatin1Char('/') + fileName))
                row = r;
        }
        if (row < 0) {
            std::fprintf(stderr, "bench_course: no PDF row for %s\n", qPrintable(fileName));
            code = 1;
            QCoreApplication::exit(1);
            return;
        }
        QObject::connect(state, &DCourseVideosScreenState::downloadSaved, &app, [&](const QString &path) {
            const qint64 savedNs = nowNs();
            stalls.stop();
            mark("saved", savedNs);
            frames.recordGaps(false);
            app.tracing = false;
            const qint64 bytes = QFileInfo(path).size();
            // From the row's activation: all the click does (the request, the progress view,
            // the player stopped) counts.
            const qint64 startNs = clickNs;
            printLine({{"mode", "download"},
                       {"bytes", bytes},
                       {"download_ms", ms(savedNs - startNs)},
                       {"head_ms", app.headNs >= 0 ? ms(app.headNs - startNs) : -1.0},
                       {"click_ms", ms(clickedNs - clickNs)},
                       {"worst_stall_ms", ms(stalls.worstNs)},
                       {"worst_stall_at_ms", ms(stalls.worstAtNs - startNs)},
                       {"worst_stall_in_transfer_ms", app.headNs >= 0 ? ms(stalls.worstSince(app.headNs)) : -1.0},
                       {"worst_frame_gap_ms", ms(frames.worstGapNs)},
                       {"worst_frame_gap_at_ms", frames.worstGapAtNs >= 0 ? ms(frames.worstGapAtNs - startNs) : -1.0},
                       {"ticks", stalls.ticks},
                       {"path", path}});
            QCoreApplication::exit(0);
        });
        QObject::connect(state, &DCourseVideosScreenState::downloadFailed, &app, [&](const QString &message) {
            std::fprintf(stderr, "bench_course: %s\n", qPrintable(message));
            code = 1;
            QCoreApplication::exit(1);
        });
        app.arrivedNs = -1;
        app.headNs = -1;
        app.watchedParent = state;
        app.tracing = trace;
        frames.recordGaps(true);
        clickNs = nowNs();
        state->activate(row);
        clickedNs = nowNs();
        app.watchedParent = nullptr;
        if (app.childAddedNs < clickNs || state->findChildren<PdfDownload *>().isEmpty()) {
            std::fprintf(stderr, "bench_course: the click started no download\n");
            code = 1;
            QCoreApplication::exit(1);
            return;
        }
        // The download's first progress comes with the file's answer head.
        QObject::connect(state->findChildren<PdfDownload *>().constFirst(), &PdfDownload::progress, &app, [&] {
            if (app.headNs < 0)
                app.headNs = nowNs();
        });
        mark("clicked", clickNs);
        mark("download started", app.childAddedNs);
        mark("click handled", clickedNs);
        stalls.start();
    };

    // The content in: the rows of the side column are filled (the chapters reset and the
    // first video's chapter opened, in one turn), so the next frame synchronised shows them.
    const auto contentLoaded = [&] {
        if (!controller || controller->isContentLoading() || filledNs >= 0)
            return;
        filledNs = nowNs();
        lessonList = findItem(window->contentItem(), QStringLiteral("lessonList"));
        if (app.arrival() < 0 || !lessonList || lessonList->property("count").toInt() <= 0) {
            std::fprintf(stderr, "bench_course: the content came without its reply (%d) or rows (%d)\n",
                         app.arrivedNs >= 0, lessonList ? lessonList->property("count").toInt() : -1);
            code = 1;
            QCoreApplication::exit(1);
            return;
        }
        app.watchedPath.clear();
        mark("answer arrived", app.arrivedNs);
        mark("chapters reset", resetNs);
        mark("rows filled", filledNs);
        traceListItems();
        if (mode == QLatin1String("open")) {
            frames.arm();
            return;
        }
        auto *playing = new QTimer(&app);
        QObject::connect(playing, &QTimer::timeout, &app, [&, playing] {
            QQuickItem *player = findItem(window->contentItem(), QStringLiteral("HlsVideoPlayer"));
            QObject *video = player ? player->property("player").value<QObject *>() : nullptr;
            if (!video || !video->property("playing").toBool()
                || video->property("position").toDouble() < kPlayedBeforeClickS)
                return;
            playing->stop();
            clickPdf();
        });
        playing->start(20);
    };

    frames.watch(window, [&] {
        if (mode != QLatin1String("open"))
            return;
        app.tracing = false;
        mark("frame swapped", frames.swappedNs);
        traceListItems();
        int lessons = 0;
        for (const ContentModel &chapter : controller->chapters())
            lessons += countLessons(chapter.items);
        const auto &first = controller->chapters().value(0).items;
        printLine({{"mode", "open"},
                   {"width", window->width()},
                   {"height", window->height()},
                   {"request_ms", ms(app.arrivedNs - pushedNs)},
                   {"decoded_ms", ms(resetNs - app.arrivedNs)},
                   {"filled_ms", ms(filledNs - app.arrivedNs)},
                   {"frame_ms", ms(frames.swappedNs - app.arrivedNs)},
                   {"chapters", int(controller->chapters().size())},
                   {"lessons", lessons},
                   {"first_title", first.isEmpty() ? QString() : first.first().title.value_or(QString())},
                   {"rows_shown", lessonList->property("count").toInt()}});
        QCoreApplication::exit(0);
    });

    // The signed-in home shown with its data, then a settle time; then the course is opened
    // as a course card opens it.
    auto *poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
        if (!BenchSupport::homeShown(window, size))
            return;
        poll->stop();
        QTimer::singleShot(kSettleMs, &app, [&] {
            QVariant purchase;
            for (const PurchaseCourseModel &record : home->purchasedCourses()) {
                if (record.webinar && record.webinar->id && QString::number(*record.webinar->id) == courseId)
                    purchase = QVariant::fromValue(record);
            }
            if (!purchase.isValid()) {
                std::fprintf(stderr, "bench_course: course %s is not among the purchases\n", qPrintable(courseId));
                code = 1;
                QCoreApplication::exit(1);
                return;
            }
            app.watchedPath = contentPath;
            app.tracing = trace && mode == QLatin1String("open");
            pushedNs = nowNs();
            mark("course route pushed");
            if (!Navigator::instance().toNamed(QStringLiteral("/dektop-course-videos"), purchase)) {
                std::fprintf(stderr, "bench_course: the course route did not open\n");
                code = 1;
                QCoreApplication::exit(1);
                return;
            }
            controller = services.find<DPurchasedCourseVideosController>();
            state = screenState();
            if (!controller || !state) {
                std::fprintf(stderr, "bench_course: the course screen was not built\n");
                code = 1;
                QCoreApplication::exit(1);
                return;
            }
            QObject::connect(controller->chaptersModel(), &QAbstractItemModel::modelAboutToBeReset, &app,
                             [&] { resetNs = nowNs(); });
            if (trace) {
                // Connected after the screen's own handlers: each mark follows their work.
                QObject::connect(controller->chaptersModel(), &QAbstractItemModel::modelReset, &app,
                                 [] { mark("chapters reset handled (rows rebuilt, first video chosen)"); });
                QObject::connect(state->rows(), &QAbstractItemModel::modelReset, &app,
                                 [] { mark("  rows reset handled"); });
                QObject::connect(state->rows(), &QAbstractItemModel::rowsInserted, &app,
                                 [] { mark("  rows inserted handled"); });
                QObject::connect(state->rows(), &QAbstractItemModel::dataChanged, &app,
                                 [] { mark("  rows changed handled"); });
            }
            QObject::connect(controller, &DPurchasedCourseVideosController::isContentLoadingChanged, &app,
                             contentLoaded);
        });
    });
    poll->start(20);

    const int exitCode = app.exec();
    registry().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code ? code : exitCode;
}
