// Soak: the real client driven through the same steps again and again, with the mouse and
// the keyboard as a student would, watching the process's peak memory and the QML warnings.
//
//   bench_soak client --config FILE [--cycles 200] [--logins 50]
//       The shell signed in against the local platform server: cycles of opening the
//       notifications page, a notification's details sheet, closing the sheet and going back
//       home; then logouts from the account menu, each followed by a login typed into the form.
//   bench_soak player --config FILE [--openings 50] [--trace]
//       The player demo's window: its lesson buttons pressed in turn, each opening the lesson
//       in a new player, which plays for a second after its first frame.
//
// Prints one line of JSON per phase: the peak resident memory (VmHWM) after the 20th round
// and after the last, its growth between them, and the QML warnings seen in the phase.
// Run by scripts/bench-soak.sh.

#include "core/appconfig.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/translationservice.h"
#include "player/mpvvideoitem.h"
#include "player/playerdemowindow.h"
#include "support/benchsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

using BenchSupport::findItem;

namespace {
constexpr int kMeasuredFrom = 20;
constexpr int kStepTimeoutMs = 20000;

// A number of /proc/self/status: "VmHWM" and "VmRSS" in KiB, "Threads".
qint64 statusNumber(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Warnings and errors from QML (the engine's and the files'), counted; the message still
// goes on to the client's own handler.
int g_qmlWarnings = 0;
QtMessageHandler g_nextHandler = nullptr;
void countQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression fromQml(QStringLiteral("qrc:/|file:/|QML|qml:"));
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if ((type == QtWarningMsg || type == QtCriticalMsg)
        && (category.startsWith("qml") || category.startsWith("js") || message.contains(fromQml))) {
        ++g_qmlWarnings;
        std::fprintf(stderr, "QML warning: %s\n", qPrintable(message));
    }
    if (g_nextHandler)
        g_nextHandler(type, context, message);
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_soak: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs the event loop until the condition holds; the soak ends when it never does.
void waitFor(const std::function<bool()> &condition, const QString &what)
{
    if (!QTest::qWaitFor(condition, kStepTimeoutMs))
        fail(QStringLiteral("not within %1 s: %2").arg(kStepTimeoutMs / 1000).arg(what));
}

class Driver {
public:
    explicit Driver(QQuickWindow *window) : m_window(window) {}

    QQuickItem *item(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }
    QQuickItem *waitShown(const QString &name) const
    {
        waitFor([&] { return shown(name) != nullptr; }, name + QStringLiteral(" shown"));
        return shown(name);
    }
    // A press and release at the item's centre.
    void click(QQuickItem *target) const
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }
    void click(const QString &name) const { click(waitShown(name)); }
    // Types into the text input of a form field.
    void type(const QString &field, const QString &text) const
    {
        QQuickItem *target = findItem(waitShown(field), QStringLiteral("formField"));
        if (!target)
            fail(field + QStringLiteral(" has no text input"));
        click(target);
        waitFor([&] { return target->hasActiveFocus(); }, field + QStringLiteral(" focused"));
        for (const QChar c : text) {
            const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A');
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key(key), QString(c), Qt::NoModifier);
        }
    }
    // The route view ends its transitions (it takes no clicks while it moves) and the
    // navigation highlight its 300 ms move.
    void settle() const
    {
        QTest::qWait(350);
        waitFor(
            [&] {
                return item(QStringLiteral("navigator"))
                    && !item(QStringLiteral("navigator"))->property("busy").toBool();
            },
            QStringLiteral("the route view still"));
    }

private:
    QQuickWindow *m_window;
};

bool g_trace = false;

// Runs rounds, reading the peak memory after the 20th and the last, and prints the phase.
// With --trace, each round's resident memory, the peak so far and the threads go to stderr.
void soak(const char *phase, int rounds, const std::function<void(int)> &round)
{
    g_qmlWarnings = 0;
    qint64 hwmAtMeasureStart = -1;
    qint64 rssAtMeasureStart = -1;
    for (int i = 0; i < rounds; ++i) {
        round(i);
        if (g_trace)
            std::fprintf(stderr, "%s round %d: RSS %.1f MiB, peak %.1f MiB, %lld threads\n", phase, i + 1,
                         double(statusNumber("VmRSS")) / 1024, double(statusNumber("VmHWM")) / 1024,
                         qlonglong(statusNumber("Threads")));
        if (i + 1 == std::min(kMeasuredFrom, rounds)) {
            hwmAtMeasureStart = statusNumber("VmHWM");
            rssAtMeasureStart = statusNumber("VmRSS");
        }
    }
    const qint64 hwmEnd = statusNumber("VmHWM");
    BenchSupport::printLine({{QStringLiteral("phase"), QString::fromLatin1(phase)},
                             {QStringLiteral("rounds"), rounds},
                             {QStringLiteral("hwm_kib_at_20"), hwmAtMeasureStart},
                             {QStringLiteral("hwm_kib_end"), hwmEnd},
                             {QStringLiteral("growth_kib"), hwmEnd - hwmAtMeasureStart},
                             {QStringLiteral("rss_kib_at_20"), rssAtMeasureStart},
                             {QStringLiteral("rss_kib_end"), statusNumber("VmRSS")},
                             {QStringLiteral("qml_warnings"), g_qmlWarnings}});
}

int soakClient(const QStringList &arguments)
{
    const int cycles = BenchSupport::argumentAfter(arguments, QStringLiteral("--cycles")).toInt();
    const int logins = BenchSupport::argumentAfter(arguments, QStringLiteral("--logins")).toInt();
    const QSize size(1280, 800);
    QQmlApplicationEngine engine;
    QQuickWindow *window = BenchSupport::startSignedIn(engine, arguments, QStringLiteral("791111111"), size);
    if (!window)
        return 1;
    Driver driver(window);
    waitFor([&] { return BenchSupport::homeShown(window, size); }, QStringLiteral("the signed-in home"));
    driver.settle();

    soak("notifications", cycles > 0 ? cycles : 200, [&](int i) {
        driver.click(QStringLiteral("navItem1"));
        driver.waitShown(QStringLiteral("DNotificationsWidget"));
        driver.settle();
        // The first three cards in turn: unread ones are marked read on the way.
        driver.click(QStringLiteral("notificationCard%1").arg(i % 3));
        driver.waitShown(QStringLiteral("detailsClose"));
        QTest::qWait(300); // the sheet slides in over 250 ms
        driver.click(QStringLiteral("detailsClose"));
        waitFor([&] { return !driver.shown(QStringLiteral("bottomSheet")); }, QStringLiteral("the sheet closed"));
        driver.click(QStringLiteral("navItem0"));
        driver.waitShown(QStringLiteral("HomeScreen"));
        driver.settle();
    });

    soak("logout-login", logins > 0 ? logins : 50, [&](int) {
        driver.click(QStringLiteral("accountButton"));
        driver.waitShown(QStringLiteral("logoutItem"));
        QTest::qWait(250); // the menu opens
        driver.click(QStringLiteral("logoutItem"));
        waitFor([] { return Navigator::instance().routes() == QStringList{QStringLiteral("/dektop-login")}; },
                QStringLiteral("the login route"));
        driver.settle();
        driver.type(QStringLiteral("phoneField"), QStringLiteral("791111111"));
        driver.type(QStringLiteral("passwordField"), QStringLiteral("lumeno2026"));
        driver.click(QStringLiteral("loginButton"));
        waitFor([&] { return BenchSupport::homeShown(window, size); },
                QStringLiteral("the signed-in home after the login"));
        driver.settle();
    });
    return 0;
}

int soakPlayer(const QStringList &arguments)
{
    const int openings = BenchSupport::argumentAfter(arguments, QStringLiteral("--openings")).toInt();
    TranslationService::instance()->init();
    Startup::loadTypeface();
    const QString origin = AppConfig::instance().webOrigin();
    QVariantList lessons;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("lesson-%1").arg(i);
        lessons.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("url"), origin + QStringLiteral("/media/hls/") + name + QStringLiteral("/index.m3u8")}});
    }
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The demo starts with no lesson open, so every opening is the soak's own.
    engine.setInitialProperties({{QStringLiteral("lessons"), lessons}, {QStringLiteral("firstUrl"), QString()}});
    engine.loadData(kPlayerDemoQml, QUrl(QStringLiteral("qrc:/demo/PlayerDemo.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    Driver driver(window);
    if (!QTest::qWaitForWindowExposed(window))
        fail(QStringLiteral("the window was not shown"));

    soak("player-openings", openings > 0 ? openings : 50, [&](int i) {
        driver.click(QStringLiteral("lessonButton%1").arg(i % 3));
        auto *loader = driver.item(QStringLiteral("demoPlayerLoader"));
        MpvVideoItem *video = nullptr;
        waitFor(
            [&] {
                video = loader->findChild<MpvVideoItem *>(QStringLiteral("videoOutput"));
                return video != nullptr;
            },
            QStringLiteral("a new player"));
        bool drawn = false;
        QObject::connect(video, &MpvVideoItem::firstFrameDrawn, video, [&drawn] { drawn = true; });
        waitFor([&] { return drawn || !video->errorString().isEmpty(); }, QStringLiteral("the lesson's first frame"));
        if (!video->errorString().isEmpty())
            fail(QStringLiteral("the lesson failed: ") + video->errorString());
        QTest::qWait(1000); // plays for a second
    });
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    Startup::setUpMalloc();
    Logger::installMessageFilter();
    g_nextHandler = qInstallMessageHandler(countQmlWarnings);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumeno-desktop"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumeno"));
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    g_trace = arguments.contains(QStringLiteral("--trace"));
    if (mode != QStringLiteral("client") && mode != QStringLiteral("player")) {
        std::fprintf(stderr,
                     "usage: bench_soak client|player --config FILE [--cycles N] [--logins N] [--openings N]\n");
        return 2;
    }
    if (const QString error = AppConfig::instance().loadFromArguments(arguments); !error.isEmpty())
        fail(error);
    return mode == QStringLiteral("client") ? soakClient(arguments) : soakPlayer(arguments);
}
