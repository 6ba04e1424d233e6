// The course screen's lesson search in the real shell (OpenGL, the release build), against
// the local platform server, signed in as the student who bought the fixture courses:
//
//   bench_find --config FILE --client ID --size WxH [--query TEXT] [--playing]
//       the course opened from the signed-in home, its first lesson paused (playing with
//       --playing), Ctrl+F pressed; then the query typed one character at a time, each key
//       on an idle window: from the key's press to the first frame swapped that holds what
//       it did (the field's text and the lessons found)
//   bench_find --config FILE --plain ID --size WxH [--query TEXT]
//       the yardstick: the same answer's lesson titles (a QNetworkAccessManager, QJsonDocument)
//       in a QStringListModel under a plain TextField and ListView, filtered on each change of
//       the text by the same words (QString::contains, case-insensitive); the same keys, timed
//       the same way
//
// A key is pressed and released as the keyboard sends it (its text in the event, as an
// Arabic layout gives it). Prints one line of JSON and quits; --trace also writes to stderr
// when each key was pressed, handled and shown. Run by bench/find.py through
// scripts/bench-find.sh.

#include "app/startup.h"
#include "core/appconfig.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "features/course/dcoursevideosscreenstate.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
#include "features/course/lessonsearch.h"
#include "features/home/dhomecontroller.h"
#include "support/benchsupport.h"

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
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <optional>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace {
constexpr int kTimeoutMs = 120'000;
// After the home has its data, and after the course is up: pictures, typeface, animations.
constexpr int kSettleMs = 1'500;
// Between two keys: each one meets an idle window.
constexpr int kKeyGapMs = 300;
const QString kStudent = QStringLiteral("795555555");

using BenchSupport::argumentAfter;
using BenchSupport::findItem;
using BenchSupport::FrameWatch;
using BenchSupport::ms;
using BenchSupport::nowNs;
using BenchSupport::printLine;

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

int fail(const char *message)
{
    std::fprintf(stderr, "bench_find: %s\n", message);
    return 1;
}

} // namespace

// The yardstick's filter: the titles that hold every word of the text, as typed.
class PlainFinder : public QObject {
    Q_OBJECT
public:
    QStringList titles;
    QStringListModel rows;

    Q_INVOKABLE void find(const QString &text)
    {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            rows.setStringList(titles);
            return;
        }
        QStringList kept;
        for (const QString &title : std::as_const(titles)) {
            bool all = true;
            for (const QString &word : words)
                all = all && title.contains(word, Qt::CaseInsensitive);
            if (all)
                kept.append(title);
        }
        rows.setStringList(kept);
    }
};

// Types the query one key at a time on an idle window and times each key to the first frame
// that holds its work; `found` says how many rows the key left. Then `done`.
class KeyTimer : public QObject {
public:
    KeyTimer(QQuickWindow *window, FrameWatch &frames, QString query, std::function<int()> found,
             std::function<void(const QJsonArray &, const QJsonArray &)> done)
        : m_window(window), m_frames(frames), m_query(std::move(query)), m_found(std::move(found)),
          m_done(std::move(done))
    {
        m_frames.watch(window, [this] { keyShown(); });
    }
    void start()
    {
        QTimer::singleShot(kKeyGapMs, this, [this] { pressNext(); });
    }

private:
    void pressNext()
    {
        const QString text(m_query.at(m_next));
        const Qt::Key key = text == QLatin1String(" ") ? Qt::Key_Space : Qt::Key_unknown;
        // Armed first: the test's key events let the event loop run once they are handled,
        // and the frame that shows the key may be drawn in there. No frame can synchronise
        // between the arming and the key's delivery, which come in one go on this thread.
        m_frames.arm();
        m_pressedNs = nowNs();
        BenchSupport::mark("key pressed", m_pressedNs);
        QTest::sendKeyEvent(QTest::Press, m_window, key, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_window, key, text, Qt::NoModifier);
        BenchSupport::mark("key handled");
    }
    void keyShown()
    {
        BenchSupport::mark("key shown", m_frames.swappedNs);
        m_keys.append(ms(m_frames.swappedNs - m_pressedNs));
        m_rows.append(m_found());
        if (++m_next >= m_query.size()) {
            m_done(m_keys, m_rows);
            return;
        }
        QTimer::singleShot(kKeyGapMs, this, [this] { pressNext(); });
    }

    QQuickWindow *m_window;
    FrameWatch &m_frames;
    QString m_query;
    std::function<int()> m_found;
    std::function<void(const QJsonArray &, const QJsonArray &)> m_done;
    qsizetype m_next = 0;
    qint64 m_pressedNs = -1;
    QJsonArray m_keys;
    QJsonArray m_rows;
};

int main(int argc, char *argv[])
{
    BenchSupport::startClock();
    Logger::installMessageFilter();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumeno-desktop"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumeno"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumeno-desktop"));

    const QStringList arguments = QCoreApplication::arguments();
    QString mode;
    QString courseId;
    for (const QString &candidate : {QStringLiteral("client"), QStringLiteral("plain")}) {
        const QString value = argumentAfter(arguments, QStringLiteral("--") + candidate);
        if (!value.isEmpty()) {
            mode = candidate;
            courseId = value;
        }
    }
    if (mode.isEmpty())
        return fail("one of --client ID or --plain ID is needed");
    QString query = argumentAfter(arguments, QStringLiteral("--query"));
    if (query.isEmpty())
        query = QStringLiteral("الدرس 17.25");
    const bool playing = arguments.contains(QStringLiteral("--playing"));
    BenchSupport::tracing = arguments.contains(QStringLiteral("--trace"));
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
        std::fprintf(stderr, "bench_find: not done within %d s\n", kTimeoutMs / 1000);
        code = 1;
        QCoreApplication::exit(1);
    });
    FrameWatch frames;
    QQmlApplicationEngine engine;
    KeyTimer *keys = nullptr;
    const auto report = [&](QQuickWindow *window, int lessons) {
        return [&, window, lessons](const QJsonArray &times, const QJsonArray &rows) {
            printLine({{"mode", mode},
                       {"width", window->width()},
                       {"height", window->height()},
                       {"lessons", lessons},
                       {"query", query},
                       {"playing", playing},
                       {"key_ms", times},
                       {"rows", rows}});
            QCoreApplication::exit(0);
        };
    };

    // ---- The yardstick: a plain field and ListView over the titles -------------------
    if (mode == QLatin1String("plain")) {
        const std::optional<QString> token = BenchSupport::logIn(kStudent);
        if (!token)
            return fail("the student's login failed");
        Startup::loadTypeface();
        PlainFinder finder;
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(AppConfig::instance().apiBaseUrl() + contentPath));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.setRawHeader("x-locale", "ar");
        request.setRawHeader("x-api-key", AppConfig::instance().apiKey().toUtf8());
        QNetworkReply *reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &app, [&, reply] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                std::fprintf(stderr, "bench_find: %s\n", qPrintable(reply->errorString()));
                code = 1;
                QCoreApplication::exit(1);
                return;
            }
            const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
            for (const QJsonValue &chapter : document.object().value(QLatin1String("data")).toArray())
                collectTitles(chapter.toObject().value(QLatin1String("items")).toArray(), finder.titles);
            finder.rows.setStringList(finder.titles);
            engine.setInitialProperties({{QStringLiteral("width"), size.width()},
                                         {QStringLiteral("height"), size.height()},
                                         {QStringLiteral("rows"), QVariant::fromValue<QObject *>(&finder.rows)},
                                         {QStringLiteral("finder"), QVariant::fromValue<QObject *>(&finder)}});
            engine.load(QUrl(QStringLiteral("qrc:/BenchFind/find/PlainFind.qml")));
            if (engine.rootObjects().isEmpty()) {
                code = fail("the plain list could not be built");
                QCoreApplication::exit(1);
                return;
            }
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            QQuickItem *field = findItem(window->contentItem(), QStringLiteral("plainField"));
            QTimer::singleShot(kSettleMs, &app, [&, window, field] {
                field->forceActiveFocus();
                keys = new KeyTimer(
                    window, frames, query, [&finder] { return finder.rows.rowCount(); },
                    report(window, int(finder.titles.size())));
                keys->start();
            });
        });
        const int exitCode = app.exec();
        delete keys;
        return code ? code : exitCode;
    }

    // ---- The client: the real shell, signed in -----------------------------------------
    QQuickWindow *window = BenchSupport::startSignedIn(engine, arguments, kStudent, size);
    if (!window)
        return 1;
    DHomeController *home = registry().find<DHomeController>();
    QPointer<DPurchasedCourseVideosController> controller;
    const auto failNow = [&](const char *why) {
        std::fprintf(stderr, "bench_find: %s\n", why);
        code = 1;
        QCoreApplication::exit(1);
    };
    // The course's first lesson on screen (and paused unless it is to play): Ctrl+F, then
    // the keys.
    const auto courseReady = [&] {
        QQuickItem *player = findItem(window->contentItem(), QStringLiteral("HlsVideoPlayer"));
        QObject *video = player ? player->property("player").value<QObject *>() : nullptr;
        if (!video || !video->property("frameShown").toBool())
            return false;
        if (!playing)
            video->setProperty("paused", true);
        QTimer::singleShot(kSettleMs, &app, [&] {
            QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
            QTimer::singleShot(kSettleMs, &app, [&] {
                QQuickItem *finder = findItem(window->contentItem(), QStringLiteral("lessonFinder"));
                auto *search = finder ? finder->property("search").value<LessonSearch *>() : nullptr;
                QQuickItem *focused = window->activeFocusItem();
                if (!search || !focused || focused->objectName() != QLatin1String("findField"))
                    return failNow("Ctrl+F did not open the search field");
                int lessons = 0;
                std::function<void(const QList<ContentItem> &)> count = [&](const QList<ContentItem> &items) {
                    for (const ContentItem &item : items) {
                        lessons += item.isTextLesson() ? 0 : 1;
                        count(item.subLessons);
                    }
                };
                for (const ContentModel &chapter : controller->chapters())
                    count(chapter.items);
                keys = new KeyTimer(
                    window, frames, query, [search] { return search->count(); }, report(window, lessons));
                keys->start();
            });
        });
        return true;
    };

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
            if (!purchase.isValid())
                return failNow("the course is not among the purchases");
            if (!Navigator::instance().toNamed(QStringLiteral("/dektop-course-videos"), purchase))
                return failNow("the course route did not open");
            controller = registry().find<DPurchasedCourseVideosController>();
            auto *ready = new QTimer(&app);
            QObject::connect(ready, &QTimer::timeout, &app, [&, ready] {
                if (controller && !controller->isContentLoading() && courseReady())
                    ready->stop();
            });
            ready->start(20);
        });
    });
    poll->start(20);

    const int exitCode = app.exec();
    delete keys;
    registry().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code ? code : exitCode;
}

#include "bench_find.moc"
