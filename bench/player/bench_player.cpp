// Time from the open call to the first video frame drawn, for one fresh HLS stream:
//
//   bench_player player URL REFERER   the client's player view in a Qt Quick window: until the
//                                     window has shown the first frame (frame swapped)
//   bench_player mpv URL REFERER      libmpv's render API alone into an offscreen framebuffer,
//                                     with the same options: until that frame is drawn (glFinish)
//
// Prints one line "first-frame-ms <n>". Neither waits for a frame's display time
// (MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME = 0), so drawing costs are not hidden by pacing.
// Run by scripts/bench-player.sh, which alternates both in fresh processes.

#include "core/appconfig.h"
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
#include <QtQml/qqmlextensionplugin.h>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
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

int mpvAlone(const QByteArray &url, const QByteArray &referer)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    QOpenGLFramebufferObject fbo(QSize(1280, 720));

    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = mpv_create();
    // The player's own options.
    for (const auto &[name, value] : {std::pair{"vo", "libmpv"}, {"config", "no"}, {"terminal", "no"},
                                      {"input-default-bindings", "no"}, {"osc", "no"}, {"load-scripts", "no"},
                                      {"ytdl", "no"}, {"idle", "yes"}, {"keep-open", "yes"}, {"hwdec", "no"}})
        mpv_set_option_string(mpv, name, value);
    if (mpv_initialize(mpv) < 0)
        return 1;
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *render = nullptr;
    if (mpv_render_context_create(&render, mpv, params) < 0)
        return 1;
    Wakeup wakeup;
    mpv_render_context_set_update_callback(render, &Wakeup::notify, &wakeup);

    const QByteArray header = "Referer: " + referer;
    char *headerLine = const_cast<char *>(header.constData());
    mpv_node value{};
    value.format = MPV_FORMAT_STRING;
    value.u.string = headerLine;
    mpv_node_list list{1, &value, nullptr};
    mpv_node node{};
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    mpv_set_property(mpv, "http-header-fields", MPV_FORMAT_NODE, &node);

    QElapsedTimer clock;
    clock.start();
    const char *command[] = {"loadfile", url.constData(), "replace", nullptr};
    mpv_command_async(mpv, 0, command);

    qint64 firstMs = -1;
    auto *gl = context.functions();
    while (firstMs < 0 && clock.elapsed() < 30000) {
        {
            std::unique_lock lock(wakeup.mutex);
            wakeup.condition.wait_for(lock, std::chrono::milliseconds(50), [&] { return wakeup.pending; });
            wakeup.pending = false;
        }
        while (mpv_event *event = mpv_wait_event(mpv, 0)) {
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_END_FILE
                && static_cast<mpv_event_end_file *>(event->data)->reason == MPV_END_FILE_REASON_ERROR) {
                std::fprintf(stderr, "the stream failed\n");
                return 1;
            }
        }
        if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
            continue;
        mpv_opengl_fbo target{int(fbo.handle()), fbo.width(), fbo.height(), 0};
        int flipY = 0;
        int block = 0;
        mpv_render_param renderParams[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                           {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                           {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                           {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(render, renderParams);
        gl->glFinish();
        firstMs = clock.elapsed();
    }
    mpv_render_context_set_update_callback(render, nullptr, nullptr);
    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
    if (firstMs < 0) {
        std::fprintf(stderr, "no frame within 30 s\n");
        return 1;
    }
    std::printf("first-frame-ms %lld\n", static_cast<long long>(firstMs));
    return 0;
}

const char *kPlayerQml = R"(
import QtQuick
import Lumeno
Window {
    width: 1280
    height: 720
    visible: true
    color: "black"
    HlsVideoPlayer {
        objectName: "player"
        width: 1280
    }
}
)";

int player(const QString &url, const QString &referer, QGuiApplication &app)
{
    // The player sends the configured web origin as its Referer.
    const QString configPath = QDir::temp().filePath(QStringLiteral("lumeno-bench-player-%1.json").arg(QCoreApplication::applicationPid()));
    {
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QStringLiteral(R"({"apiBaseUrl": "%1/api/development/", "webOrigin": "%1", "speedTestUrl": "%1/5MB.bin"})")
                       .arg(referer).toUtf8());
    }
    const QString error = AppConfig::instance().load(configPath);
    QFile::remove(configPath);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(kPlayerQml, QUrl(QStringLiteral("qrc:/bench/PlayerBench.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *view = window->findChild<QQuickItem *>(QStringLiteral("player"));
    auto *video = window->findChild<MpvVideoItem *>(QStringLiteral("videoOutput"));

    QElapsedTimer clock;
    std::atomic<qint64> firstMs{-1};
    std::atomic<bool> started{false};
    int baseline = 0;
    // On the render thread: the first swap after a frame of the stream was drawn.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (started && firstMs < 0 && video->framesRenderedNow() > baseline) {
            firstMs = clock.elapsed();
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    }, Qt::DirectConnection);
    // Open once the window has been shown.
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (started)
            return;
        baseline = video->framesRenderedNow();
        started = true;
        clock.start();
        view->setProperty("streamUrl", url);
    }, Qt::SingleShotConnection);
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
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 || (arguments[1] != "player" && arguments[1] != "mpv")) {
        std::fprintf(stderr, "usage: bench_player player|mpv URL REFERER\n");
        return 2;
    }
    if (arguments[1] == "mpv")
        return mpvAlone(arguments[2].toUtf8(), arguments[3].toUtf8());
    return player(arguments[2], arguments[3], app);
}
