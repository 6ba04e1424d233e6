#include "startup.h"

#include "accessibility.h"
#include "bindings.h"

#include "core/appconfig.h"
#include "core/deeplinks.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/platformservices.h"
#include "core/screenutil.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "core/windowsscreenprivacy.h"
#include "dependencyinjection.h"
#include "store/hiveservices.h"
#include "ui/tintedicons.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <malloc.h>
#include <memory>

namespace Startup {

void loadTypeface()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    const QDir fonts(QStringLiteral(":/assets/fonts"));
    const QStringList files = fonts.entryList({QStringLiteral("Cairo_*.ttf")}, QDir::Files);
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            qCWarning(lcApp) << "Cannot load the typeface" << file;
    }
    if (files.isEmpty())
        qCWarning(lcApp) << "The Cairo typeface is missing from the assets";
    QFont font(QStringLiteral("Cairo"));
    // Pixel sizes: the host's text scaling does not change the designed sizes.
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

namespace {
// The shown item of this name below `item` in the item tree (pages of a StackView are not
// QObject children of the view).
const QQuickItem *shownItemNamed(const QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (const QQuickItem *child : children) {
        if (const QQuickItem *found = shownItemNamed(child, name))
            return found;
    }
    return nullptr;
}

// Whether a picture below `item` is still on its way (decoded on a worker thread): a frame
// without it does not yet show the whole screen.
bool picturesLoading(const QQuickItem *item)
{
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2 /* Image.Loading */)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QQuickItem *child) { return child->isVisible() && picturesLoading(child); });
}

// Logs the line once the first frame that draws the page is swapped: the page is in the
// window, shown and not fully transparent (it fades in), and, when `whole`, with its own
// pictures (the home's come from the network and show as they arrive). Read while the
// frame is synchronised, when the interface thread waits for the renderer and the items
// hold still.
// Only the first screen of a start counts: once the route is another than the page's own,
// the search stops for good.
void watchFirstScreen(QQuickWindow *window, const QString &page, const QString &pageRoute, const char *line, bool whole)
{
    enum State { Waiting, InFrame, Logged };
    auto state = std::make_shared<std::atomic<int>>(Waiting);
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [window, state, page, whole] {
            if (state->load() != Waiting)
                return;
            const QQuickItem *item = shownItemNamed(window->contentItem(), page);
            if (item && Accessibility::drawn(item) && !(whole && picturesLoading(item)))
                state->store(InFrame);
        },
        Qt::DirectConnection);
    QObject::connect(&Navigator::instance(), &Navigator::stackChanged, window, [state, pageRoute] {
        const QString route = Navigator::instance().currentRoute();
        int expected = Waiting;
        if (!route.isEmpty() && route != QLatin1String("/") && route != pageRoute)
            state->compare_exchange_strong(expected, Logged);
    });
    // On the render thread too, which swaps a frame before it synchronises the next one.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [state, line] {
            int expected = InFrame;
            if (state->compare_exchange_strong(expected, Logged))
                qCInfo(lcApp) << line;
        },
        Qt::DirectConnection);
}
} // namespace

void connectFrames(QQuickWindow *window)
{
    // The first usable screen of a start: the login form, or the signed-in home when a
    // stored sign-in holds (the start-up benchmark reads these lines).
    watchFirstScreen(window, QStringLiteral("AuthScreenD"), QStringLiteral("/dektop-login"), "Login form drawn", true);
    watchFirstScreen(window, QStringLiteral("HomeScreen"), QStringLiteral("/dektop-nav"), "Signed-in home drawn",
                     false);
    auto first = std::make_shared<bool>(true);
    // frameSwapped comes from the render thread: queue it to the registry's thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &registry(),
        [first] {
            if (*first) {
                *first = false;
                qCInfo(lcApp) << "First frame drawn";
            }
            registry().frameDrawn();
        },
        Qt::QueuedConnection);
}

namespace {
void attachShell(QQmlApplicationEngine &engine)
{
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &engine, [](Qt::ApplicationState state) {
        // The log line follows on the next turn of the event loop, after the redraw.
        QTimer::singleShot(0, qGuiApp, [state] {
            if (state == Qt::ApplicationActive)
                qCDebug(lcApp).noquote() << "resume app";
            else if (state == Qt::ApplicationInactive)
                qCDebug(lcApp).noquote() << "inactive app ";
        });
    });
    // Links delivered to the running client open their routes from now on.
    DeepLinkService::instance().initDeepLinks();
    QObject::connect(&engine, &QObject::destroyed, [] { DeepLinkService::instance().cancel(); });
    const auto roots = engine.rootObjects();
    for (QObject *root : roots) {
        auto *window = qobject_cast<QQuickWindow *>(root);
        if (!window)
            continue;
        connectFrames(window);
        // A second launch brings the running window to the front.
        QObject::connect(&DeepLinkService::instance(), &DeepLinkService::activationRequested, window, [window] {
            if (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)
                window->showNormal();
            window->raise();
            window->requestActivate();
            qCInfo(lcApp).noquote() << "A second launch raised the window";
        });
        // The sign-in gate's first frame has no text: the typeface loads right after it,
        // before any screen with text is built.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            window, &QQuickWindow::frameSwapped, qGuiApp,
            [connection] {
                QObject::disconnect(*connection);
                loadTypeface();
            },
            Qt::QueuedConnection);
    }
}
} // namespace

void finish()
{
    // A logout or a sign-in just before closing still reaches the credential store, so the
    // next start does not sign in with a token the student has left; bounded, so a store
    // that hangs cannot keep the client from ending.
    if (registry().isRegistered<HiveServices>()) {
        TokenVault &vault = registry().find<HiveServices>()->vault();
        if (vault.hasPendingWrites() && !vault.waitForPendingWrites(kPendingWritesMs))
            qCWarning(lcStore) << "The credential store did not take the last change of the token in time";
    }
}

void prepare(const QString &documentsDirectory)
{
    // 2. The factory of every HTTP client.
    MyHttpOverrides::install();
    // 3. The display stays awake while the client runs.
    KeepAwake::enable();
    // 4. The translation tables and the saved language.
    TranslationService::instance()->init();
    // 5 and 6: the root window carries its title and minimum size.
    // 7. The media engine reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    // 8. The screen-capture guard, before anything is shown.
    auto *privacy = registry().put(new WindowsScreenPrivacy);
    privacy->startListening();
    // 9. The size adaptation starts from the window's first size, the minimum size.
    ScreenUtil::instance()->setSize(950, 750);
    // 10. A desktop window has no orientation to prefer.
    // 11. The settings store lives in the user's documents directory.
    const QString documents = documentsDirectory.isEmpty() ? ::documentsDirectory() : documentsDirectory;
    // 12. The permanent services and controllers, and the named routes.
    DependencyInjection::init(documents);
    Navigator::instance().setRoutes(DesktopRouter::routes());
    // 13. The window manager needs no preparation.
}

bool loadRoot(QQmlApplicationEngine &engine)
{
    Accessibility::install();
    engine.addImportPath(QStringLiteral("qrc:/"));
    addImageProviders(engine);
    // Pictures given by address take the desktop's proxy like every request of the client.
    MyHttpOverrides::useFor(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Lumeno/App.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    attachShell(engine);
    return true;
}

void setUpMalloc()
{
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
}

int run(int argc, char *argv[])
{
    setUpMalloc();
    Logger::installMessageFilter();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // 1. The toolkit's binding to the platform.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumeno-desktop"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumeno"));
    // No display name: Qt would add it to every window title ("… — Lumeno-لومينو"). The host
    // takes the application's name from the desktop entry, and the accessibility tree from
    // the application's own accessible interface.
    QGuiApplication::setDesktopFileName(QStringLiteral("lumeno-desktop"));
    Accessibility::install();

    // The platform's addresses and the API key: --config FILE, LUMENO_CONFIG, or the shipped file.
    const QString configError = AppConfig::instance().loadFromArguments(QCoreApplication::arguments());
    if (!configError.isEmpty()) {
        qCritical().noquote() << configError;
        return 2;
    }
    // --language ar|en: the interface's language for this run, the saved choice untouched.
    QString languageError;
    const QString language = TranslationService::languageArgument(QCoreApplication::arguments(), &languageError);
    if (!languageError.isEmpty()) {
        qCritical().noquote() << languageError;
        return 2;
    }
    // One client per user: a second launch hands its links to the running one and ends.
    if (!DeepLinkService::instance().claimInstance(QCoreApplication::arguments()))
        return 0;
    // A store that cannot be opened or read stops start-up with a message, not an abort.
    try {
        prepare();
    } catch (const std::exception &error) {
        qCritical().noquote() << "The client cannot start:" << QString::fromUtf8(error.what());
        return 3;
    }
    if (!language.isEmpty())
        TranslationService::instance()->useForThisRun(language);
    // 14. The root view: the shell inside the translation scope.
    QQmlApplicationEngine engine;
    if (!loadRoot(engine))
        return 1;
    // 15. No splash screen to remove on the desktop.

    const int code = app.exec();
    KeepAwake::disable();
    finish();
    registry().reset();
    // Let the removed services go now: the token's last change reaches the credential store.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}

} // namespace Startup
