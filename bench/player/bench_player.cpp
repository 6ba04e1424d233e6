// Time from the open call to the first video frame drawn, for one fresh HLS stream:
//
//   bench_player player URL REFERER PROBE   the client's player view in a Qt Quick window: until
//                                           the window has shown the first frame (frame swapped)
//   bench_player mpv URL REFERER PROBE      libmpv's render API alone into an offscreen
//                                           framebuffer, with the same options: until that frame
//                                           is drawn (glFinish)
//
// Warm (the modes above): the clock starts once the mpv core exists (the player view made,
// libmpv loaded). Cold ("player-cold", "mpv-cold"): the clock starts before anything of mpv
// exists in the process, so loading libmpv, creating and starting the core and its render
// context are measured on both sides: the player view is made at the open call, the program
// alone loads the library (dlopen) after its clock started.
//
// The player's bandwidth probe fetches PROBE's test file, another server than the stream's.
// Prints one line "first-frame-ms <n>". Neither waits for a frame's display time
// (MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME = 0), so drawing costs are not hidden by pacing.
// Run by scripts/bench-player.sh, which alternates the sides in fresh processes.

#include "app/startup.h"
#include "core/appconfig.h"
#include "player/mpvlibrary.h"
#include "player/mpvvideoitem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace {
void *procAddress(void *, const char *name)
{
    return reinterpret_cast<void *>(QOpenGLContext::currentContext()->getProcAddress(QByteArray(name)));
}

struct Wakeup {
    std::mutex mutex;
    std::condition_variable condition;
    bool pending = false;
    static void notify(void *self)
    {
        auto *wakeup = static_cast<Wakeup *>(self);
        std::lock_guard lock(wakeup->mutex);
        wakeup->pending = true;
        wakeup->condition.notify_one();
    }
};

int mpvAlone(const QByteArray &url, const QByteArray &referer, bool cold)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    QOpenGLFramebufferObject fbo(QSize(1280, 720));

    QElapsedTimer clock;
    if (cold)
        clock.start();
    // libmpv by dlopen, as the player loads it; the functions keep their C names.
    const MpvLibrary *lib = MpvLibrary::load();
    if (!lib)
        return 1;
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = lib->mpv_create();
    // The player's own options.
    for (const auto &[name, value] : {std::pair{"vo", "libmpv"},
                                      {"config", "no"},
                                      {"terminal", "no"},
                                      {"input-default-bindings", "no"},
                                      {"input-vo-keyboard", "no"},
                                      {"osc", "no"},
                                      {"load-scripts", "no"},
                                      {"ytdl", "no"},
                                      {"idle", "yes"},
                                      {"keep-open", "yes"},
                                      {"keepaspect", "yes"},
                                      {"background", "#000000"},
                                      {"hwdec", "no"},
                                      {"sub-auto", "fuzzy"}})
        lib->mpv_set_option_string(mpv, name, value);
    if (lib->mpv_initialize(mpv) < 0)
        return 1;
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *render = nullptr;
    if (lib->mpv_render_context_create(&render, mpv, params) < 0)
        return 1;
    Wakeup wakeup;
    lib->mpv_render_context_set_update_callback(render, &Wakeup::notify, &wakeup);

    const QByteArray header = "Referer: " + referer;
    char *headerLine = const_cast<char *>(header.constData());
    mpv_node value{};
    value.format = MPV_FORMAT_STRING;
    value.u.string = headerLine;
    mpv_node_list list{1, &value, nullptr};
    mpv_node node{};
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    lib->mpv_set_property(mpv, "http-header-fields", MPV_FORMAT_NODE, &node);

    if (!cold)
        clock.start();
    // The variant the player opens, given its own playlist as the player gives it: in a
    // fresh process, with no bandwidth figure yet, the lowest (the demo lessons' 360p).
    const QByteArray variant =
        QUrl(QString::fromUtf8(url)).resolved(QUrl(QStringLiteral("360p/index.m3u8"))).toEncoded();
    const char *command[] = {"loadfile", variant.constData(), "replace", nullptr};
    lib->mpv_command_async(mpv, 0, command);

    qint64 firstMs = -1;
    auto *gl = context.functions();
    while (firstMs < 0 && clock.elapsed() < 30000) {
        {
            std::unique_lock lock(wakeup.mutex);
            wakeup.condition.wait_for(lock, std::chrono::milliseconds(50), [&] { return wakeup.pending; });
            wakeup.pending = false;
        }
        while (mpv_event *event = lib->mpv_wait_event(mpv, 0)) {
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_END_FILE
                && static_cast<mpv_event_end_file *>(event->data)->reason == MPV_END_FILE_REASON_ERROR) {
                std::fprintf(stderr, "the stream failed\n");
                return 1;
            }
        }
        if (!(lib->mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
            continue;
        mpv_opengl_fbo target{int(fbo.handle()), fbo.width(), fbo.height(), 0};
        int flipY = 0;
        int block = 0;
        mpv_render_param renderParams[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                           {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                           {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                           {MPV_RENDER_PARAM_INVALID, nullptr}};
        lib->mpv_render_context_render(render, renderParams);
        gl->glFinish();
        firstMs = clock.elapsed();
    }
    lib->mpv_render_context_set_update_callback(render, nullptr, nullptr);
    lib->mpv_render_context_free(render);
    lib->mpv_terminate_destroy(mpv);
    if (firstMs < 0) {
        std::fprintf(stderr, "no frame within 30 s\n");
        return 1;
    }
    std::printf("first-frame-ms %lld\n", static_cast<long long>(firstMs));
    return 0;
}

// Warm: the player view exists from the start. Cold: a Loader makes it at the open call.
// Whether libmpv is loaded in this process already.
bool libmpvInProcess()
{
    const QByteArray soname = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
    void *handle = dlopen(soname.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

const char *kPlayerQml = R"(
import QtQuick
import QtQuick as Q
import Lumeno
Window {
    width: 1280
    height: 720
    visible: true
    color: "black"
    property bool cold: false
    property string openUrl: ""
    // A line of text and a picture, drawn before the open: a lesson opens from a screen
    // that shows both, so the typeface's set-up and the picture plugins' loading, which a
    // process pays on its first text and first picture, are not the player's.
    Text {
        text: "Lesson"
        color: "white"
    }
    Image {
        y: 40
        width: 64
        height: 64
        sourceSize.width: 64
        sourceSize.height: 64
        source: "qrc:/assets/images/app_logo_512.png"
    }
    Q.Loader {
        active: !cold
        width: 1280
        sourceComponent: HlsVideoPlayer {
            objectName: "player"
        }
    }
    Q.Loader {
        objectName: "coldLoader"
        active: cold && openUrl !== ""
        width: 1280
        sourceComponent: HlsVideoPlayer {
            streamUrl: openUrl
        }
    }
}
)";

int player(const QString &url, const QString &referer, const QString &probeOrigin, bool cold, QGuiApplication &app)
{
    // The player sends the configured web origin as its Referer; its probe fetches the test
    // file of another server.
    const QString configPath =
        QDir::temp().filePath(QStringLiteral("lumeno-bench-player-%1.json").arg(QCoreApplication::applicationPid()));
    {
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(
            QStringLiteral(R"({"apiBaseUrl": "%1/api/development/", "webOrigin": "%1", "speedTestUrl": "%2/5MB.bin"})")
                .arg(referer, probeOrigin)
                .toUtf8());
    }
    const QString error = AppConfig::instance().load(configPath);
    QFile::remove(configPath);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("cold"), cold}});
    engine.loadData(kPlayerQml, QUrl(QStringLiteral("qrc:/bench/PlayerBench.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (cold && libmpvInProcess()) {
        std::fprintf(stderr, "libmpv was loaded before the open call\n");
        return 1;
    }
    // Warm: the view made with the window; cold: the one the Loader makes at the open call.
    std::atomic<MpvVideoItem *> video{cold ? nullptr
                                           : window->findChild<MpvVideoItem *>(QStringLiteral("videoOutput"))};

    QElapsedTimer clock;
    std::atomic<qint64> firstMs{-1};
    std::atomic<bool> started{false};
    int baseline = 0;
    // On the render thread: the first swap after a frame of the stream was drawn.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            MpvVideoItem *shown = video;
            if (started && firstMs < 0 && shown && shown->framesRenderedNow() > baseline) {
                firstMs = clock.elapsed();
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    // Open once the window has been shown.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (started)
                return;
            if (!cold)
                baseline = video.load()->framesRenderedNow();
            started = true;
            clock.start();
            if (cold) {
                window->setProperty("openUrl", url);
                auto *loader = window->findChild<QQuickItem *>(QStringLiteral("coldLoader"));
                video = loader->findChild<MpvVideoItem *>(QStringLiteral("videoOutput"));
            } else {
                window->findChild<QQuickItem *>(QStringLiteral("player"))->setProperty("streamUrl", url);
            }
        },
        Qt::SingleShotConnection);
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    app.exec();
    if (firstMs < 0) {
        std::fprintf(stderr, "no frame within 30 s\n");
        return 1;
    }
    std::printf("first-frame-ms %lld\n", static_cast<long long>(firstMs.load()));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    // The player's side runs with the client's allocator setting; libmpv alone with the default.
    if (argc > 1 && std::strncmp(argv[1], "player", 6) == 0)
        Startup::setUpMalloc();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QStringList modes{"player", "mpv", "player-cold", "mpv-cold"};
    if (arguments.size() != 5 || !modes.contains(arguments[1])) {
        std::fprintf(stderr, "usage: bench_player player|mpv|player-cold|mpv-cold URL REFERER PROBE-ORIGIN\n");
        return 2;
    }
    const bool cold = arguments[1].endsWith(QStringLiteral("-cold"));
    if (arguments[1].startsWith(QStringLiteral("mpv")))
        return mpvAlone(arguments[2].toUtf8(), arguments[3].toUtf8(), cold);
    return player(arguments[2], arguments[3], arguments[4], cold, app);
}
