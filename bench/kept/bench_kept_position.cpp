// Opening a course at a kept lesson position, in the real shell (OpenGL, the release build)
// against the local platform server, signed in as the student who bought the fixture courses:
//
//   bench_kept_position --config FILE --course ID --kept SECONDS   the course's first video
//                                 kept at SECONDS: the course opens it there
//   bench_kept_position --config FILE --course ID                  the yardstick: no position
//                                 kept, the same lesson opens at 0:00
//
// Both sides do the same before the clock: the content fetched once to find the lesson, the
// student's positions cleared, and (with --kept) the lesson's position written. The course
// is then opened from the signed-in home as a course card opens it, and timed from the
// moment its content answer has arrived (the start of the UI-thread event in which the
// reply turns finished) to the swap of the first frame that shows the lesson's picture.
// Prints one line of JSON and quits. Run by bench/kept_position.py through
// scripts/bench-kept-position.sh.

#include "app/startup.h"
#include "core/appconfig.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "features/course/dcourseremotedatasource.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
#include "features/course/lessonpositions.h"
#include "features/home/dhomecontroller.h"
#include "features/shared/currentusercontroller.h"
#include "player/mpvvideoitem.h"
#include "store/hiveservices.h"
#include "store/settingsstore.h"
#include "support/benchsupport.h"

#include <QGuiApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace {
constexpr int kTimeoutMs = 90'000;
// After the home has its data: the pictures, the typeface and the first animations.
constexpr int kSettleMs = 1'000;
const QString kStudent = QStringLiteral("795555555");

using BenchSupport::argumentAfter;
using BenchSupport::findItem;
using BenchSupport::finishedExchange;
using BenchSupport::FrameWatch;
using BenchSupport::mark;
using BenchSupport::ms;
using BenchSupport::nowNs;
using BenchSupport::printLine;

// The UI thread's events, watched for the one in which a reply to a given path turns
// finished: its start is the answer's arrival.
class BenchApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    QString watchedPath;
    qint64 arrivedNs = -1;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread() || watchedPath.isEmpty() || arrivedNs >= 0
            || event->type() == QEvent::DeferredDelete)
            return QGuiApplication::notify(receiver, event);
        QPointer<QNetworkReply> reply;
        bool exchange = false;
        auto *candidate = qobject_cast<QNetworkReply *>(receiver);
        if (candidate && !candidate->isFinished() && candidate->url().path().endsWith(watchedPath))
            reply = candidate;
        else if (const QUrl url = finishedExchange(receiver, event); url.isValid())
            exchange = url.path().endsWith(watchedPath);
        const bool watched = reply || exchange;
        const qint64 start = nowNs();
        const bool handled = QGuiApplication::notify(receiver, event);
        // The exchange ended in this event: the reply finished, or was deleted once finished.
        if (watched && (!reply || reply->isFinished()))
            arrivedNs = start;
        return handled;
    }
};

int fail(const char *message)
{
    std::fprintf(stderr, "bench_kept_position: %s\n", message);
    QCoreApplication::exit(1);
    return 1;
}

// The first playable video of the tree, depth first, as the screen chooses it.
std::optional<qint64> firstVideo(const QList<ContentItem> &items)
{
    for (const ContentItem &item : items) {
        if (item.isPlayableVideo() && item.id)
            return item.id;
        if (const std::optional<qint64> found = firstVideo(item.subLessons))
            return found;
    }
    return std::nullopt;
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
    BenchSupport::tracing = arguments.contains(QStringLiteral("--trace"));
    const QString courseId = argumentAfter(arguments, QStringLiteral("--course"));
    if (courseId.isEmpty())
        return fail("--course ID is needed");
    std::optional<double> keptAt;
    if (const QString text = argumentAfter(arguments, QStringLiteral("--kept")); !text.isEmpty())
        keptAt = text.toDouble();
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

    QTimer::singleShot(kTimeoutMs, &app, [] {
        std::fprintf(stderr, "bench_kept_position: not done within %d s\n", kTimeoutMs / 1000);
        QCoreApplication::exit(1);
    });
    QQmlApplicationEngine engine;
    QQuickWindow *window = BenchSupport::startSignedIn(engine, arguments, kStudent, size);
    if (!window)
        return 1;
    auto &services = registry();
    DHomeController *home = services.find<DHomeController>();
    FrameWatch frames;
    std::optional<qint64> lesson;
    double start = 0;
    qint64 pushedNs = -1;
    qint64 firstFrameNs = -1;
    double positionAtFrame = -1;
    QPointer<DPurchasedCourseVideosController> controller;
    QPointer<MpvVideoItem> video;

    frames.watch(window, [&] {
        mark("frame swapped", frames.swappedNs);
        printLine({{"mode", keptAt ? "kept" : "start"},
                   {"lesson", *lesson},
                   {"start", start},
                   {"position", positionAtFrame},
                   {"request_ms", ms(app.arrivedNs - pushedNs)},
                   {"first_frame_ms", ms(firstFrameNs - app.arrivedNs)},
                   {"frame_ms", ms(frames.swappedNs - app.arrivedNs)}});
        QCoreApplication::exit(0);
    });

    // The player appears with the selected lesson: its first picture arms the frame watch.
    const auto watchPlayer = [&] {
        QQuickItem *player = findItem(window->contentItem(), QStringLiteral("HlsVideoPlayer"));
        video = player ? player->property("player").value<MpvVideoItem *>() : nullptr;
        if (!video) {
            fail("the lesson has no player");
            return;
        }
        start = player->property("startPosition").toDouble();
        QObject::connect(video, &MpvVideoItem::firstFrameDrawn, &app, [&] {
            firstFrameNs = nowNs();
            positionAtFrame = video->position();
            mark("first video frame drawn", firstFrameNs);
            frames.arm();
        });
    };

    const auto openCourse = [&] {
        QVariant purchase;
        for (const PurchaseCourseModel &record : home->purchasedCourses()) {
            if (record.webinar && record.webinar->id && QString::number(*record.webinar->id) == courseId)
                purchase = QVariant::fromValue(record);
        }
        if (!purchase.isValid()) {
            fail("the course is not among the purchases");
            return;
        }
        app.watchedPath = contentPath;
        pushedNs = nowNs();
        mark("course route pushed");
        if (!Navigator::instance().toNamed(QStringLiteral("/dektop-course-videos"), purchase)) {
            fail("the course route did not open");
            return;
        }
        controller = services.find<DPurchasedCourseVideosController>();
        if (!controller) {
            fail("the course screen was not built");
            return;
        }
        QObject::connect(controller, &DPurchasedCourseVideosController::selectedVideoUrlChanged, &app,
                         [&] { QTimer::singleShot(0, &app, watchPlayer); });
    };

    // The signed-in home with its data and the student's profile; then the same preparation
    // on both sides, a settle time, and the course opened.
    auto *poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
        if (!BenchSupport::homeShown(window, size) || !services.find<CurrentUserController>()->desktopUser())
            return;
        poll->stop();
        DCourseRemoteDatasource datasource;
        const auto content = BenchSupport::await(datasource.fetchCourseContent(courseId));
        if (!content || !content->isSuccess()) {
            fail("the course's content could not be fetched");
            return;
        }
        for (const ContentModel &chapter : content->value()) {
            if (!lesson)
                lesson = firstVideo(chapter.items);
        }
        if (!lesson) {
            fail("the course has no video");
            return;
        }
        const std::shared_ptr<SettingsStore> store = services.find<HiveServices>()->store();
        for (const SettingsStore::Entry &entry :
             store->entriesWithPrefix(QString::fromLatin1(LessonPositions::kKeyPrefix)))
            store->remove(entry.key);
        if (keptAt) {
            LessonPositions(store, services.find<CurrentUserController>()->desktopUser()->id)
                .keep(*lesson, courseId, *keptAt, 0);
            store->flush();
        }
        QTimer::singleShot(kSettleMs, &app, openCourse);
    });
    poll->start(20);

    const int exitCode = app.exec();
    registry().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
