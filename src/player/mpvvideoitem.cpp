#include "mpvvideoitem.h"

#include "core/platformservices.h"
#include "core/processmemory.h"
#include "net/systemproxy.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

#include "mpvlibrary.h"

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcPlayer, "lumeno.player")

// The mpv core, shared by the item (GUI thread) and its renderer (render thread): whichever
// lets go last destroys it, so the render context is always freed before its core.
struct MpvCore {
    // Counts the cores that exist. It is atomic because the last holder of a core may be the
    // render thread.
    static inline std::atomic<int> live{0};
    MpvCore() { ++live; }
    mpv_handle *handle = nullptr;
    std::mutex mutex;
    QObject *item = nullptr; // guarded by mutex: where mpv's threads post their calls

    // Queues a call of one of the item's slots on the GUI thread, while the item lives.
    void post(const char *method)
    {
        std::lock_guard lock(mutex);
        if (item)
            QMetaObject::invokeMethod(item, method, Qt::QueuedConnection);
    }
    void detach()
    {
        std::lock_guard lock(mutex);
        item = nullptr;
    }
    ~MpvCore()
    {
        if (handle) {
            libmpv().mpv_terminate_destroy(handle);
            ProcessMemory::returnFreePages();
        }
        --live;
    }
};

int MpvVideoItem::liveCores()
{
    return MpvCore::live.load();
}

namespace {

// The wait for the network right after an open, a seek or a change of variant is expected.
constexpr qint64 kJumpSettleMs = 2000;

// mpv reads a newly chosen variant again from a second before the packets it last passed
// on. Closer than that to the stream's start the demuxer cannot seek there, and the new
// variant would begin where reading had got to instead: seconds further on, or at the end
// with no picture at all. A switch asked for that early waits until playback is past it.
constexpr double kEarliestSwitchSeconds = 1.5;

// A master playlist is a few kilobytes and a long lesson's media playlist some hundreds;
// anything larger is left to mpv.
constexpr qint64 kMaxPlaylistBytes = 1024 * 1024;

// Given to mpv as reply ids when the properties are observed; handlePropertyChange() tells the
// properties apart by name.
enum PropertyId : quint64 {
    TimePos = 1,
    Duration,
    Pause,
    Volume,
    Mute,
    Speed,
    IdleActive,
    EofReached,
    TrackList,
    SubVisibility,
    PausedForCache,
    CacheDuration,
};

// mpv looks up its OpenGL functions through this. The lookup needs a context that is current on
// the calling thread and gives null without one.
void *getProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// Runs on whichever thread mpv wakes the client from, where calling mpv's API is not allowed, so
// the events are fetched later by drainEvents().
void onWakeup(void *core)
{
    static_cast<MpvCore *>(core)->post("drainEvents");
}

// Queues the item's update(), which makes the scene graph call render() again.
void onRenderUpdate(void *core)
{
    static_cast<MpvCore *>(core)->post("update");
}

// Copies an mpv value, nested lists and maps included, into Qt types, so the node can be freed
// afterwards. A format without a case of its own gives an invalid QVariant.
QVariant fromNode(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING: return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG: return bool(node.u.flag);
    case MPV_FORMAT_INT64: return qlonglong(node.u.int64);
    case MPV_FORMAT_DOUBLE: return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(fromNode(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), fromNode(node.u.list->values[i]));
        return map;
    }
    default: return {};
    }
}

// A header line must not be able to add lines of its own to the request.
bool isSafeHeaderPart(const QString &text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

// The headers that may go with the stream's requests, here and in mpv's: a bad name or a line
// break leaves one out.
QVariantMap safeHeaders(const QVariantMap &headers)
{
    QVariantMap safe;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString value = it.value().toString();
        if (it.key().isEmpty() || it.key().contains(QLatin1Char(':')) || !isSafeHeaderPart(it.key())
            || !isSafeHeaderPart(value)) {
            qCWarning(lcPlayer) << "A request header with a line break or a bad name is left out:" << it.key();
            continue;
        }
        safe.insert(it.key(), value);
    }
    return safe;
}
} // namespace

// Draws mpv's frames on the scene graph's thread. It reaches the item through the core's post(),
// since the item belongs to the GUI thread and may be destroyed first.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    MpvRenderer(std::shared_ptr<MpvCore> core, std::shared_ptr<std::atomic<int>> frames)
        : m_core(std::move(core)), m_frames(std::move(frames))
    {}

    ~MpvRenderer() override
    {
        // The GL context is current while the scene graph deletes its nodes.
        if (m_context) {
            // The callback carries a bare pointer to the core, so it is taken off before the
            // context and this reference to the core go.
            libmpv().mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            libmpv().mpv_render_context_free(m_context);
            // Makes later calls of open() wait for a new context. If the item has already gone,
            // post() drops the call.
            m_core->post("onRenderContextLost");
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        // Qt calls this before the first render() and again when the size changes. An existing
        // context is kept for the new framebuffer; one that could not be made is tried again.
        if (!m_context)
            createContext();
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        if (!m_context)
            return;
        // The flags tell whether a new frame is due. A redraw for another reason, such as a
        // resize, paints the current frame again and is not counted below.
        const uint64_t flags = libmpv().mpv_render_context_update(m_context);
        QOpenGLFramebufferObject *target = framebufferObject();
        mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        // Never wait for a frame's display time on the scene graph's thread.
        int blockForTargetTime = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        libmpv().mpv_render_context_render(m_context, params);
        // mpv changes OpenGL state that the scene graph relies on when it draws the rest of the
        // window.
        QQuickOpenGLUtils::resetOpenGLState();
        if (flags & MPV_RENDER_UPDATE_FRAME) {
            // Counted before the call is queued, so onFrameRendered() reads a total that includes
            // this frame.
            m_frames->fetch_add(1);
            m_core->post("onFrameRendered");
        }
    }

private:
    void createContext()
    {
        if (!m_core->handle)
            return;
        mpv_opengl_init_params glInit{&getProcAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const int error = libmpv().mpv_render_context_create(&m_context, m_core->handle, params);
        if (error < 0) {
            qCWarning(lcPlayer) << "The video cannot be drawn:" << libmpv().mpv_error_string(error);
            // Null keeps render() and the destructor from using a context that was not made.
            m_context = nullptr;
            return;
        }
        // Installed before the item hears that the context is ready, so the first frame of a file
        // loaded in response already asks for a redraw.
        libmpv().mpv_render_context_set_update_callback(m_context, &onRenderUpdate, m_core.get());
        m_core->post("onRenderContextReady");
    }

    std::shared_ptr<MpvCore> m_core;
    // Frames drawn so far: written here on the render thread, read by the item on the GUI thread,
    // and kept alive by whichever of the two lasts longer.
    std::shared_ptr<std::atomic<int>> m_frames;
    mpv_render_context *m_context = nullptr;
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent) : QQuickFramebufferObject(parent)
{
    // mpv reads and writes numbers in the C locale only.
    std::setlocale(LC_NUMERIC, "C");
    m_core = std::make_shared<MpvCore>();
    // The buffer figure changes with every packet; the view hears of it once a second.
    m_bufferTimer = new QTimer(this);
    m_bufferTimer->setInterval(1000);
    connect(m_bufferTimer, &QTimer::timeout, this, [this] {
        if (m_buffered != m_bufferedShown) {
            m_bufferedShown = m_buffered;
            emit bufferedSecondsChanged();
        }
    });
    m_bufferTimer->start();
    if (!MpvLibrary::load()) {
        setErrorString(QStringLiteral("libmpv cannot be loaded"));
        return;
    }
    m_core->handle = libmpv().mpv_create();
    if (!m_core->handle) {
        qCWarning(lcPlayer) << "mpv could not be created";
        return;
    }
    mpv_handle *mpv = m_core->handle;
    const std::pair<const char *, const char *> options[] = {
        {"vo", "libmpv"},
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
        {"sub-auto", "fuzzy"},
        // One segment after another on one connection: the segment after the next, fetched
        // beside it, had halved the link for the one playback needs first, and a lesson on a
        // 2 Mbit/s line stood still a second after its first picture.
        {"demuxer-lavf-o", "http_multiple=0"},
    };
    for (const auto &[name, value] : options) {
        if (const int error = libmpv().mpv_set_option_string(mpv, name, value); error < 0)
            qCDebug(lcPlayer) << "mpv option" << name << "refused:" << libmpv().mpv_error_string(error);
    }
    if (const int error = libmpv().mpv_initialize(mpv); error < 0) {
        qCWarning(lcPlayer) << "mpv could not start:" << libmpv().mpv_error_string(error);
        libmpv().mpv_terminate_destroy(mpv);
        m_core->handle = nullptr;
        return;
    }
    libmpv().mpv_request_log_messages(mpv, "warn");
    libmpv().mpv_observe_property(mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    libmpv().mpv_observe_property(mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    libmpv().mpv_observe_property(mpv, Pause, "pause", MPV_FORMAT_FLAG);
    libmpv().mpv_observe_property(mpv, Volume, "volume", MPV_FORMAT_DOUBLE);
    libmpv().mpv_observe_property(mpv, Mute, "mute", MPV_FORMAT_FLAG);
    libmpv().mpv_observe_property(mpv, Speed, "speed", MPV_FORMAT_DOUBLE);
    libmpv().mpv_observe_property(mpv, IdleActive, "idle-active", MPV_FORMAT_FLAG);
    libmpv().mpv_observe_property(mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    libmpv().mpv_observe_property(mpv, TrackList, "track-list", MPV_FORMAT_NODE);
    libmpv().mpv_observe_property(mpv, SubVisibility, "sub-visibility", MPV_FORMAT_FLAG);
    libmpv().mpv_observe_property(mpv, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    libmpv().mpv_observe_property(mpv, CacheDuration, "demuxer-cache-duration", MPV_FORMAT_DOUBLE);
    m_core->item = this;
    libmpv().mpv_set_wakeup_callback(mpv, &onWakeup, m_core.get());
}

MpvVideoItem::~MpvVideoItem()
{
    release();
}

void MpvVideoItem::release()
{
    // A playlist still being read is given up; its answer finds nobody to open it for.
    ++m_openGeneration;
    if (m_playlistReply)
        m_playlistReply->abort();
    if (!m_core)
        return;
    if (m_core->handle) {
        // No call of mpv's threads reaches this item from now on.
        libmpv().mpv_set_wakeup_callback(m_core->handle, nullptr, nullptr);
        m_core->detach();
        const char *stopCommand[] = {"stop", nullptr};
        if (const int error = libmpv().mpv_command(m_core->handle, stopCommand); error < 0)
            qDebug().noquote() << "Dispose error: " + QString::fromUtf8(libmpv().mpv_error_string(error));
    } else {
        m_core->detach();
    }
    if (m_ownsKeepAwake) {
        KeepAwake::disable();
        m_ownsKeepAwake = false;
    }
    // The renderer may still hold the core; the last holder frees it.
    m_core.reset();
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    // Qt calls this while the GUI thread is blocked, so m_core can be read without a lock.
    if (!m_core || !m_core->handle)
        return nullptr;
    return new MpvRenderer(m_core, m_framesRendered);
}

void MpvVideoItem::stop()
{
    m_pendingOpen.reset();
    ++m_openGeneration;
    if (m_playlistReply)
        m_playlistReply->abort();
    m_switching = false;
    if (!m_core || !m_core->handle)
        return;
    const char *command[] = {"stop", nullptr};
    libmpv().mpv_command_async(m_core->handle, 0, command);
}

void MpvVideoItem::open(const QString &url, const QVariantMap &headers, double start)
{
    if (!m_core || !m_core->handle)
        return;
    m_openStart = std::isfinite(start) && start > 0 ? start : 0;
    setErrorString({});
    m_pendingOpen.reset();
    m_switching = false;
    m_headers = safeHeaders(headers);
    const int generation = ++m_openGeneration;
    if (m_playlistReply)
        m_playlistReply->abort();
    // What plays stops at once, while the new address is read.
    const char *stopCommand[] = {"stop", nullptr};
    libmpv().mpv_command_async(m_core->handle, 0, stopCommand);
    setLoading(!url.isEmpty());
    // The render context is made meanwhile: mpv fails a video that starts before it exists.
    update();
    if (url.isEmpty()) {
        resolved(url, {}, {});
        return;
    }
    readPlaylist(QPointer<MpvVideoItem>(this), generation, url, m_headers);
}

QCoro::Task<> MpvVideoItem::readPlaylist(QPointer<MpvVideoItem> self, int generation, QString url, QVariantMap headers)
{
    // One manager for every player, kept for the run: its connections are reused.
    static QNetworkAccessManager *network = [] {
        auto *manager = new QNetworkAccessManager(QCoreApplication::instance());
        SystemProxy::apply(manager); // the desktop's proxy, as for the streams
        return manager;
    }();
    QNetworkRequest request{QUrl(url)};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
    QPointer<QNetworkReply> reply = network->get(request);
    self->m_playlistReply = reply;
    // Anything but a playlist (a video file, say), or a very large one, goes to mpv as it is,
    // without reading more of it here.
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply = reply.data(), &tooLarge] {
        const QByteArray head = reply->peek(16);
        const bool enough = head.size() >= 10;
        if ((enough && !Hls::isPlaylist(head)) || reply->bytesAvailable() > kMaxPlaylistBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    co_await reply.data();
    QByteArray body;
    QUrl finalUrl;
    if (reply) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            body = reply->readAll();
        else if (!tooLarge)
            qCDebug(lcPlayer).noquote() << "The lesson's playlist could not be read here:" << reply->errorString();
        finalUrl = reply->url();
        reply->deleteLater();
    }
    // A player gone, or another open or a stop since: the answer is no longer wanted.
    if (!self || generation != self->m_openGeneration)
        co_return;
    self->resolved(url, body, finalUrl);
}

void MpvVideoItem::resolved(const QString &url, const QByteArray &playlist, const QUrl &finalUrl)
{
    const Hls::Master master = Hls::parseMaster(playlist, finalUrl);
    m_masterVariants = master.variants;
    // Renditions in playlists of their own need the master: mpv then plays it whole.
    m_reloadVariants = !master.variants.isEmpty() && !master.separateRenditions;
    PendingOpen target{url, -1};
    if (m_reloadVariants) {
        target.variant = Hls::indexFor(m_masterVariants, m_maxBitrate);
        target.url = m_masterVariants.at(target.variant).url.toString();
    }
    if (!m_renderReady) {
        m_pendingOpen = target;
        return;
    }
    load(target.url, target.variant);
}

void MpvVideoItem::onRenderContextReady()
{
    m_renderReady = true;
    if (const std::optional<PendingOpen> pending = std::exchange(m_pendingOpen, std::nullopt))
        load(pending->url, pending->variant);
}

void MpvVideoItem::onRenderContextLost()
{
    m_renderReady = false;
}

void MpvVideoItem::load(const QString &url, qsizetype variant, double start)
{
    mpv_handle *mpv = m_core->handle;
    const bool switching = start >= 0;
    if (!switching) {
        // The header list is an option of the core: it applies to the file loaded next and to
        // every request of it, the playlist's and each segment's.
        QList<QByteArray> lines;
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
            lines.append((it.key() + QStringLiteral(": ") + it.value().toString()).toUtf8());
        QList<mpv_node> values(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            values[i].format = MPV_FORMAT_STRING;
            values[i].u.string = lines[i].data();
        }
        mpv_node_list list{int(values.size()), values.data(), nullptr};
        mpv_node node;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
        if (const int error = libmpv().mpv_set_property(mpv, "http-header-fields", MPV_FORMAT_NODE, &node); error < 0)
            qCWarning(lcPlayer) << "The request headers were refused:" << libmpv().mpv_error_string(error);

        const char *stopCommand[] = {"stop", nullptr};
        libmpv().mpv_command_async(mpv, 0, stopCommand);
        if (url.isEmpty()) {
            setLoading(false);
            return;
        }
        // The playlist and the segments go through the proxy the desktop names, as every
        // request of the client does; an empty one keeps ffmpeg from its own reading of the
        // environment.
        QByteArray proxy = SystemProxy::forStreams(QUrl(url));
        char proxyKey[] = "http_proxy";
        char *proxyKeys[] = {proxyKey};
        mpv_node proxyValue;
        proxyValue.format = MPV_FORMAT_STRING;
        proxyValue.u.string = proxy.data();
        mpv_node_list proxyMap{1, &proxyValue, proxyKeys};
        mpv_node proxyNode;
        proxyNode.format = MPV_FORMAT_NODE_MAP;
        proxyNode.u.list = &proxyMap;
        if (const int error = libmpv().mpv_set_property(mpv, "stream-lavf-o", MPV_FORMAT_NODE, &proxyNode); error < 0)
            qCWarning(lcPlayer) << "The streams' proxy was refused:" << libmpv().mpv_error_string(error);
        int no = 0;
        libmpv().mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &no);
        // Given a master playlist, mpv opens the variant that this names, by the bandwidths
        // the playlist states.
        const QByteArray bitrate = m_maxBitrate < 0 ? QByteArrayLiteral("max")
            : m_maxBitrate == 0                     ? QByteArrayLiteral("min")
                                                    : QByteArray::number(m_maxBitrate);
        if (const int error = libmpv().mpv_set_option_string(mpv, "hls-bitrate", bitrate.constData()); error < 0)
            qCWarning(lcPlayer) << "The variant limit was refused:" << libmpv().mpv_error_string(error);
        resetStream();
        // The variants are the master's when mpv gets one of them at a time.
        if (m_reloadVariants) {
            QList<Track> tracks;
            for (const Hls::Variant &v : std::as_const(m_masterVariants))
                tracks.append(Track{0, v.height, v.width});
            m_videoTracks = tracks;
            emit variantsChanged();
        }
        // Frames still drawn from the previous file do not count as this one's first.
        m_waitingForFirstFrame = false;
        setFrameShown(false);
    }
    m_sinceJump.start();
    const QByteArray address = url.toUtf8();
    // A change of variant starts the other variant where this one is.
    // A new file starts where the open asked for.
    const double from = switching ? start : m_openStart;
    const QByteArray options = from > 0 || switching ? "start=" + QByteArray::number(from, 'f', 3) : QByteArray();
    const char *loadCommand[] = {"loadfile", address.constData(), "replace",
                                 options.isEmpty() ? nullptr : options.constData(), nullptr};
    m_loadsQueued.append(variant);
    setLoading(true);
    libmpv().mpv_command_async(mpv, 0, loadCommand);
}

void MpvVideoItem::setRate(double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!m_core || !m_core->handle || !(rate > 0))
        return;
    // m_speed keeps its value until mpv reports the change, unlike the pause, volume and mute
    // states, which are set at once.
    libmpv().mpv_set_property_async(m_core->handle, 0, "speed", MPV_FORMAT_DOUBLE, &rate);
}

void MpvVideoItem::seek(double seconds)
{
    if (!m_core || !m_core->handle || !m_hasMedia)
        return;
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 3);
    const char *command[] = {"seek", target.constData(), "absolute", nullptr};
    m_sinceJump.start();
    libmpv().mpv_command_async(m_core->handle, 0, command);
    emit seeked(qMax(0.0, seconds));
}

void MpvVideoItem::seekBy(double seconds)
{
    if (!m_core || !m_core->handle || !m_hasMedia)
        return;
    const QByteArray offset = QByteArray::number(seconds, 'f', 3);
    // Exact, not to the nearest keyframe: five seconds back is five seconds back, whatever
    // the stream's keyframe spacing.
    const char *command[] = {"seek", offset.constData(), "relative+exact", nullptr};
    m_sinceJump.start();
    libmpv().mpv_command_async(m_core->handle, 0, command);
    const double target = qMax(0.0, m_position + seconds);
    emit seeked(m_duration > 0 ? qMin(target, m_duration) : target);
}

void MpvVideoItem::setPaused(bool paused)
{
    if (!m_core || !m_core->handle)
        return;
    int flag = paused ? 1 : 0;
    // Shown at once; mpv confirms through its property change.
    if (m_paused != paused) {
        // Taken before m_paused changes, because updatePlaying() compares the earlier state with
        // the new one.
        const bool wasPlaying = playing();
        m_paused = paused;
        emit pausedChanged();
        updatePlaying(wasPlaying);
    }
    if (!paused && m_eof) {
        // Playing again after the end starts from the beginning.
        const char *command[] = {"seek", "0", "absolute", nullptr};
        libmpv().mpv_command_async(m_core->handle, 0, command);
    }
    // Sent even when m_paused already had this value, since mpv may not have caught up with it. It
    // follows the seek, so that playback resumes at the beginning and not at the end.
    libmpv().mpv_set_property_async(m_core->handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvVideoItem::setVolume(double volume)
{
    if (!m_core || !m_core->handle)
        return;
    // Limited before the comparison: at 95 a request for 105 sets 100, and the same request again
    // finds no change and raises no signal.
    volume = qBound(0.0, volume, 100.0);
    // Shown at once, as the pause is, so that keys pressed faster than mpv answers add up.
    if (volume != m_volume) {
        m_volume = volume;
        emit volumeChanged();
    }
    libmpv().mpv_set_property_async(m_core->handle, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void MpvVideoItem::setMuted(bool muted)
{
    if (!m_core || !m_core->handle)
        return;
    int flag = muted ? 1 : 0;
    // Shown at once: M pressed twice before mpv answers unmutes again.
    if (muted != m_muted) {
        m_muted = muted;
        emit mutedChanged();
    }
    libmpv().mpv_set_property_async(m_core->handle, 0, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvVideoItem::setSubtitlesVisible(bool visible)
{
    if (!m_core || !m_core->handle)
        return;
    int flag = visible ? 1 : 0;
    libmpv().mpv_set_property_async(m_core->handle, 0, "sub-visibility", MPV_FORMAT_FLAG, &flag);
}

// Asks mpv itself and waits for the answer, so the value does not depend on events still to be
// drained. An unknown name or a property that has no value at the moment gives an invalid
// QVariant.
QVariant MpvVideoItem::mpvProperty(const QString &name) const
{
    if (!m_core || !m_core->handle)
        return {};
    mpv_node node;
    if (libmpv().mpv_get_property(m_core->handle, name.toUtf8().constData(), MPV_FORMAT_NODE, &node) < 0)
        return {};
    QVariant value = fromNode(node);
    // mpv allocated the contents of the node and they must be freed through it; value is a full
    // copy and stays usable.
    libmpv().mpv_free_node_contents(&node);
    return value;
}

void MpvVideoItem::drainEvents()
{
    while (m_core && m_core->handle) {
        mpv_event *event = libmpv().mpv_wait_event(m_core->handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: handlePropertyChange(static_cast<mpv_event_property *>(event->data)); break;
        case MPV_EVENT_START_FILE:
            setLoading(true);
            m_starting = m_loadsQueued.isEmpty() ? -1 : m_loadsQueued.takeFirst();
            break;
        case MPV_EVENT_FILE_LOADED:
            // The variant is known before the wait for it ends.
            if (m_reloadVariants)
                setVariantIndex(m_starting);
            setLoading(false);
            // A change of variant goes on with the stream that played: no new first frame.
            if (m_switching && m_loadsQueued.isEmpty()) {
                m_switching = false;
                setPlayingState(true, m_idle, false);
                break;
            }
            if (m_switching)
                break;
            setPlayingState(true, m_idle, false);
            m_waitingForFirstFrame = true;
            m_framesAtLoad = m_framesRendered->load();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            // The variant that played gives way to the one chosen: the stream goes on.
            if (m_switching && end->reason != MPV_END_FILE_REASON_ERROR)
                break;
            // The chosen variant cannot be opened: the lesson goes on with the one that
            // played, from where it was.
            if (m_switching && m_loadsQueued.isEmpty() && m_variantIndex >= 0 && m_starting != m_variantIndex) {
                qCWarning(lcPlayer).noquote()
                    << QStringLiteral("The %1p variant could not be opened (%2): the lesson goes on at %3p")
                           .arg(m_starting >= 0 && m_starting < m_masterVariants.size()
                                    ? m_masterVariants.at(m_starting).height
                                    : 0)
                           .arg(QString::fromUtf8(libmpv().mpv_error_string(end->error)))
                           .arg(m_variantHeight);
                load(m_masterVariants.at(m_variantIndex).url.toString(), m_variantIndex, qMax(0.0, m_position));
                break;
            }
            m_switching = false;
            setLoading(false);
            // A file that ends because the next one is on its way leaves that one's variants.
            if (m_loadsQueued.isEmpty())
                resetStream();
            setPlayingState(false, m_idle, false);
            setFrameShown(false);
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                setErrorString(QString::fromUtf8(libmpv().mpv_error_string(end->error)));
                qCWarning(lcPlayer) << "The video stopped with an error:" << m_errorString;
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *message = static_cast<mpv_event_log_message *>(event->data);
            qCDebug(lcPlayer).noquote() << "mpv" << message->prefix << message->level
                                        << QString::fromUtf8(message->text).trimmed();
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
        case MPV_EVENT_SET_PROPERTY_REPLY:
            if (event->error < 0)
                qCDebug(lcPlayer) << "mpv refused a request:" << libmpv().mpv_error_string(event->error);
            break;
        default: break;
        }
    }
}

void MpvVideoItem::handlePropertyChange(const mpv_event_property *property)
{
    const bool none = property->format == MPV_FORMAT_NONE || !property->data;
    const auto asDouble = [&] {
        return none || property->format != MPV_FORMAT_DOUBLE ? 0.0 : *static_cast<double *>(property->data);
    };
    const auto asFlag = [&] {
        return !none && property->format == MPV_FORMAT_FLAG && *static_cast<int *>(property->data) != 0;
    };
    const QByteArray name(property->name);
    // Between the variant that played and the one chosen, the position and length are
    // briefly unknown: the stream goes on where it was.
    if (m_switching && none && (name == "time-pos" || name == "duration"))
        return;
    if (name == "time-pos") {
        const double value = asDouble();
        if (value != m_position) {
            m_position = value;
            emit positionChanged();
        }
        if (m_pendingVariant > 0 && m_position >= kEarliestSwitchSeconds)
            selectVariant(m_pendingVariant);
    } else if (name == "duration") {
        const double value = asDouble();
        if (value != m_duration) {
            m_duration = value;
            emit durationChanged();
        }
    } else if (name == "pause") {
        const bool value = asFlag();
        if (value != m_paused) {
            const bool wasPlaying = playing();
            m_paused = value;
            emit pausedChanged();
            updatePlaying(wasPlaying);
        }
    } else if (name == "volume") {
        if (!none && asDouble() != m_volume) {
            m_volume = asDouble();
            emit volumeChanged();
        }
    } else if (name == "mute") {
        if (asFlag() != m_muted) {
            m_muted = asFlag();
            emit mutedChanged();
        }
    } else if (name == "speed") {
        if (!none && asDouble() != m_speed) {
            m_speed = asDouble();
            emit speedChanged();
        }
    } else if (name == "idle-active") {
        setPlayingState(m_hasMedia, asFlag(), m_eof);
    } else if (name == "eof-reached") {
        setPlayingState(m_hasMedia, m_idle, asFlag());
    } else if (name == "sub-visibility") {
        if (!none && asFlag() != m_subtitlesVisible) {
            m_subtitlesVisible = asFlag();
            emit subtitlesVisibleChanged();
        }
    } else if (name == "paused-for-cache") {
        if (m_hasMedia)
            setLoading(asFlag());
        // Waiting for the network while the student watches, not because they jumped.
        if (asFlag() && m_hasMedia && !m_waitingForFirstFrame && !m_paused && m_sinceJump.isValid()
            && m_sinceJump.elapsed() > kJumpSettleMs)
            emit stalled();
    } else if (name == "demuxer-cache-duration") {
        m_buffered = qMax(0.0, asDouble());
    } else if (name == "track-list") {
        const QVariantList tracks = !none && property->format == MPV_FORMAT_NODE
            ? fromNode(*static_cast<mpv_node *>(property->data)).toList()
            : QVariantList();
        int subtitles = 0;
        for (const QVariant &track : tracks)
            subtitles += track.toMap().value(QStringLiteral("type")).toString() == QLatin1String("sub");
        if (subtitles != m_subtitleTracks) {
            m_subtitleTracks = subtitles;
            emit subtitleTracksChanged();
        }
        // One variant at a time: the variants are the master's, not mpv's tracks.
        if (!m_reloadVariants)
            readTracks(tracks);
    }
}

void MpvVideoItem::readTracks(const QVariantList &tracks)
{
    // mpv lists the variants of a master playlist as tracks, in the playlist's order (each
    // variant's video, then its audio); one picture track when there are no variants.
    QList<Track> video;
    QList<qint64> audio;
    int height = 0;
    for (const QVariant &entry : tracks) {
        const QVariantMap track = entry.toMap();
        const QString type = track.value(QStringLiteral("type")).toString();
        // Cover art is listed as a video track too, and would otherwise be offered as a variant.
        if (type == QLatin1String("video") && !track.value(QStringLiteral("albumart")).toBool()) {
            const Track t{track.value(QStringLiteral("id")).toLongLong(),
                          track.value(QStringLiteral("demux-h")).toInt(),
                          track.value(QStringLiteral("demux-w")).toInt()};
            video.append(t);
            // The height stays 0 when no video track is selected.
            if (track.value(QStringLiteral("selected")).toBool())
                height = t.height;
        } else if (type == QLatin1String("audio")) {
            audio.append(track.value(QStringLiteral("id")).toLongLong());
        }
    }
    // Compared by content because mpv also reports the list when just the selection changes, which
    // leaves the variants as they were. Lists of different lengths are unequal.
    const auto same = [](const QList<Track> &a, const QList<Track> &b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const Track &x, const Track &y) {
            return x.id == y.id && x.height == y.height && x.width == y.width;
        });
    };
    // Stored before the signals go out, so a slot that calls selectVariant() finds the audio
    // tracks that belong to the new variants.
    m_audioTracks = audio;
    if (!same(video, m_videoTracks)) {
        m_videoTracks = video;
        emit variantsChanged();
    }
    if (height != m_variantHeight) {
        m_variantHeight = height;
        emit variantHeightChanged();
    }
}

void MpvVideoItem::resetStream()
{
    m_pendingVariant = 0;
    m_variantIndex = -1;
    readTracks({});
    m_buffered = 0;
    if (m_bufferedShown != 0) {
        m_bufferedShown = 0;
        emit bufferedSecondsChanged();
    }
}

QVariantList MpvVideoItem::variants() const
{
    QVariantList result;
    for (const Track &track : m_videoTracks) {
        // The master states the bandwidths; mpv's tracks match its variants by height.
        qint64 bandwidth = 0;
        for (const Hls::Variant &variant : m_masterVariants) {
            if (variant.height == track.height)
                bandwidth = variant.bandwidth;
        }
        result.append(QVariantMap{{QStringLiteral("height"), track.height},
                                  {QStringLiteral("width"), track.width},
                                  {QStringLiteral("bandwidth"), bandwidth}});
    }
    return result;
}

void MpvVideoItem::setMaxBitrate(qint64 bitsPerSecond)
{
    // Values below -1 are treated as -1, which asks for the best variant. load() passes the limit
    // on, so a file that is already open keeps its variant.
    bitsPerSecond = qMax<qint64>(-1, bitsPerSecond);
    if (bitsPerSecond == m_maxBitrate)
        return;
    m_maxBitrate = bitsPerSecond;
    emit maxBitrateChanged();
}

bool MpvVideoItem::selectVariant(int height)
{
    if (!m_core || !m_core->handle || !m_hasMedia)
        return false;
    const auto it = std::find_if(m_videoTracks.cbegin(), m_videoTracks.cend(),
                                 [height](const Track &track) { return track.height == height; });
    if (it == m_videoTracks.cend())
        return false;
    m_pendingVariant = 0;
    if (m_reloadVariants) {
        const auto variant = std::find_if(m_masterVariants.cbegin(), m_masterVariants.cend(),
                                          [height](const Hls::Variant &v) { return v.height == height; });
        const qsizetype index = variant - m_masterVariants.cbegin();
        const qsizetype last =
            m_loadsQueued.isEmpty() ? (m_switching ? m_starting : m_variantIndex) : m_loadsQueued.last();
        if (index == last)
            return true;
        // The chosen variant's playlist, from where the lesson is.
        m_switching = true;
        load(variant->url.toString(), index, qMax(0.0, m_position));
        return true;
    }
    if (height == m_variantHeight)
        return true;
    if (m_position < kEarliestSwitchSeconds) {
        m_pendingVariant = height;
        return true;
    }
    // The variant's own audio too, when each variant has one: the audio of another would
    // keep that variant's segments, picture included, coming.
    const qsizetype index = it - m_videoTracks.cbegin();
    m_sinceJump.start();
    qint64 video = it->id;
    libmpv().mpv_set_property_async(m_core->handle, 0, "vid", MPV_FORMAT_INT64, &video);
    if (m_audioTracks.size() == m_videoTracks.size()) {
        qint64 audio = m_audioTracks.at(index);
        libmpv().mpv_set_property_async(m_core->handle, 0, "aid", MPV_FORMAT_INT64, &audio);
    }
    return true;
}

void MpvVideoItem::setPlayingState(bool hasMedia, bool idle, bool eof)
{
    const bool wasPlaying = playing();
    const bool hadMedia = m_hasMedia;
    const bool wasIdle = m_idle;
    // All three members are set before the first signal, so a slot that reads one of them does not
    // see a mix of old and new.
    m_hasMedia = hasMedia;
    m_idle = idle;
    m_eof = eof;
    if (hadMedia != m_hasMedia)
        emit hasMediaChanged();
    if (wasIdle != m_idle)
        emit idleChanged();
    updatePlaying(wasPlaying);
}

void MpvVideoItem::updatePlaying(bool wasPlaying)
{
    if (wasPlaying == playing())
        return;
    // The display stays awake while a video plays. When the client already keeps it awake
    // for the whole run, that hold is left alone.
    if (playing() && !KeepAwake::active())
        m_ownsKeepAwake = KeepAwake::enable();
    else if (!playing() && m_ownsKeepAwake) {
        KeepAwake::disable();
        m_ownsKeepAwake = false;
    }
    emit playingChanged();
}

void MpvVideoItem::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void MpvVideoItem::setErrorString(const QString &error)
{
    if (error == m_errorString)
        return;
    m_errorString = error;
    emit errorStringChanged();
}

void MpvVideoItem::onFrameRendered()
{
    const int frames = m_framesRendered->load();
    if (frames == m_framesDrawn)
        return;
    m_framesDrawn = frames;
    emit framesDrawnChanged();
    if (m_waitingForFirstFrame && m_hasMedia && frames > m_framesAtLoad) {
        m_waitingForFirstFrame = false;
        setFrameShown(true);
        emit firstFrameDrawn();
    }
}

void MpvVideoItem::setVariantIndex(qsizetype index)
{
    m_variantIndex = index >= 0 && index < m_masterVariants.size() ? index : -1;
    const int height = m_variantIndex >= 0 ? m_masterVariants.at(m_variantIndex).height : 0;
    if (height != m_variantHeight) {
        m_variantHeight = height;
        emit variantHeightChanged();
    }
}

void MpvVideoItem::setFrameShown(bool shown)
{
    if (shown == m_frameShown)
        return;
    m_frameShown = shown;
    emit frameShownChanged();
}

MpvVideoItem::InputRate MpvVideoItem::inputRate() const
{
    InputRate rate;
    if (!m_core || !m_core->handle || !m_hasMedia)
        return rate;
    int idle = 1;
    qint64 speed = 0;
    if (libmpv().mpv_get_property(m_core->handle, "demuxer-cache-idle", MPV_FORMAT_FLAG, &idle) < 0)
        return rate;
    if (libmpv().mpv_get_property(m_core->handle, "cache-speed", MPV_FORMAT_INT64, &speed) < 0)
        return rate;
    rate.reading = !idle;
    rate.bytesPerSecond = qMax<qint64>(0, speed);
    return rate;
}
