#include "curlhttp.h"

#include "systemproxy.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThreadStorage>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <unordered_map>

namespace {

class Engine;

// One exchange in flight: its easy handle, what it sends and what has come back.
class Transfer : public QObject {
    Q_OBJECT
public:
    explicit Transfer(CurlHttp::Request request) : m_request(std::move(request))
    {
        // Named after its address, so that a profiler or a benchmark can tell which
        // exchange's end an event delivers.
        setObjectName(QString::fromUtf8(m_request.url));
        setProperty("lumenoExchange", QVariant(true));
    }
    ~Transfer() override;

    // Sets the exchange up and hands it to this thread's engine; one that cannot be set up
    // ends at once (from the event loop) as a failure.
    void launch();
    // Sets the exchange up without an engine, for a loop of the caller's own.
    bool prepare();
    // Fills the outcome from libcurl's result.
    void complete(CURLcode code);

    CURL *easy = nullptr;
    QPointer<Engine> engine;
    CurlHttp::Outcome outcome;
    CurlHttp::AnswerHandlers handlers; // set when the answer is handed over as it comes

signals:
    void finished();

private:
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);

    CurlHttp::Request m_request;
    ProxyChoice m_proxy; // what the desktop names for the address
    curl_slist *m_headers = nullptr;
    bool m_answerBegan = false;
    QByteArray m_reason;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// The multi handle of one thread, with the socket notifiers and the timer that drive it
// from that thread's event loop.
class Engine : public QObject {
    Q_OBJECT
public:
    Engine();
    ~Engine() override;

    static Engine *forThisThread();

    bool start(Transfer *transfer);
    void stop(Transfer *transfer);

private:
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *socketData);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    void act(curl_socket_t socket, int events);
    void collect();
    void forget(curl_socket_t socket);

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_watches;
    QSet<Transfer *> m_running;
};

// Header values go out on one line: a line break inside one would start a header of its own.
QByteArray oneLine(QByteArray value)
{
    value.replace('\r', ' ');
    value.replace('\n', ' ');
    return value;
}

// Spaces and bytes outside ASCII are sent percent-encoded; everything else as given.
QByteArray wireUrl(const QByteArray &url)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

Transfer::~Transfer()
{
    if (engine)
        engine->stop(this);
    if (easy)
        curl_easy_cleanup(easy);
    curl_slist_free_all(m_headers);
}

bool Transfer::prepare()
{
    easy = curl_easy_init();
    if (!easy)
        return false;
    const QByteArray url = wireUrl(m_request.url);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData()); // libcurl keeps its own copy
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // One exchange, one connection of its own, closed at its end; nothing sent again.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Ending an exchange (a cancelled download, a page closed) does not wait for a name
    // lookup still under way on libcurl's resolver thread: the thread is left to end alone.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(m_request.timeout.count()));
    if (m_request.stallTimeout.count() > 0) {
        const long seconds = std::max<long>(1, long((m_request.stallTimeout.count() + 999) / 1000));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_request.stallTimeout.count()));
    }
    if (handlers.body)
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024); // fewer, larger pieces
    // The proxy the desktop names, decided here for every part of the client alike; libcurl's
    // own reading of the environment is left out ("" for both: no proxy, and no exceptions).
    // With a proxy, an https address goes through a CONNECT tunnel, whose answer is not the
    // server's: it reaches no handler.
    m_proxy = SystemProxy::forUrl(QUrl::fromEncoded(m_request.url));
    if (m_proxy.isDirect()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    } else {
        QByteArray address = m_proxy.address();
        curl_easy_setopt(easy, CURLOPT_PROXY, address.constData()); // libcurl keeps its own copy
        address.fill('\0');
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, CurlHttp::userAgent().constData());
    // "": every content encoding this libcurl decodes, and it decodes them.
    if (m_request.decodeContent)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");

    for (const auto &[name, value] : std::as_const(m_request.headers))
        m_headers = curl_slist_append(m_headers, QByteArray(oneLine(name) + ": " + oneLine(value)).constData());
    m_headers = curl_slist_append(m_headers, "Connection: close");
    // An empty value keeps libcurl from adding the header: no waiting for "100 Continue".
    m_headers = curl_slist_append(m_headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers);

    if (m_request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_request.body.constData()); // held by m_request
    } else if (m_request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_request.method.constData());
    }

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    return true;
}

size_t Transfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    if (transfer->handlers.body)
        return transfer->handlers.body(data, qsizetype(size * count)) ? size * count : 0;
    QByteArray &body = transfer->outcome.body;
    if (body.isEmpty()) {
        // The whole announced length at once, with the parser's room after it: no copies
        // as the body grows, and none when it is parsed. A length beyond reason reserves
        // nothing; the body then grows as it comes.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK
            && announced > 0 && announced <= CurlHttp::kReservedBodyMax)
            body.reserve(qsizetype(announced) + CurlHttp::kBodyPadding);
    }
    body.append(data, qsizetype(size * count));
    return size * count;
}

size_t Transfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    QByteArray line(data, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    CurlHttp::HeaderList &headers = transfer->outcome.headers;
    if (line.startsWith("HTTP/")) {
        // A status line: the answer has begun; the headers that follow are its own.
        transfer->m_answerBegan = true;
        headers.clear();
        const QList<QByteArray> parts = line.split(' ');
        transfer->outcome.status = parts.value(1).toInt();
        transfer->m_reason =
            parts.size() > 2 ? line.mid(parts.at(0).size() + parts.at(1).size() + 2).trimmed() : QByteArray();
    } else if (line.isEmpty()) {
        if (transfer->m_answerBegan && transfer->handlers.head)
            transfer->handlers.head(transfer->outcome.status, transfer->m_reason, headers);
    } else if ((line.front() == ' ' || line.front() == '\t') && !headers.isEmpty()) {
        headers.last().second += ' ' + line.trimmed();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

void Transfer::complete(CURLcode code)
{
    using Failure = CurlHttp::Outcome::Failure;
    const QString detail =
        m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    outcome.code = int(code);
    long tunnel = 0; // the proxy's answer to CONNECT
    if (!m_proxy.isDirect())
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    const QString proxy = m_proxy.displayName();
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        outcome.status = int(status);
        // Only a proxy asks for its credentials: its refusal is not the server's answer.
        if (status == 407 && !m_proxy.isDirect()) {
            outcome.failure = Failure::Other;
            outcome.error = QStringLiteral("The proxy %1 refused the connection (HTTP 407)").arg(proxy);
        }
    } else if (tunnel >= 300) {
        outcome.failure = Failure::Other;
        outcome.error = QStringLiteral("The proxy %1 refused the connection (HTTP %2)").arg(proxy).arg(tunnel);
    } else if (!m_proxy.isDirect() && code == CURLE_COULDNT_CONNECT) {
        outcome.failure = Failure::Connect;
        outcome.error = QStringLiteral("Could not connect to the proxy %1").arg(proxy);
    } else if (code == CURLE_COULDNT_RESOLVE_PROXY) {
        outcome.failure = Failure::Connect;
        outcome.error = QStringLiteral("The proxy's name could not be resolved (%1)").arg(proxy);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        outcome.failure = Failure::Timeout;
    } else if (m_answerBegan) {
        outcome.failure = Failure::CutAnswer;
    } else {
        switch (code) {
        case CURLE_COULDNT_CONNECT:
            outcome.failure = Failure::Connect;
            outcome.error = QStringLiteral("Could not connect to the server");
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            outcome.failure = Failure::Connect;
            outcome.error = QStringLiteral("The server's name could not be resolved");
            break;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            outcome.failure = Failure::Connect;
            outcome.error = QStringLiteral("The connection closed before the server answered");
            break;
        case CURLE_GOT_NOTHING:
            // Closed in good order after the request went out: the server may have acted on
            // it, so it is not sent again (a second comment or report).
            outcome.failure = Failure::Other;
            outcome.closedBeforeAnswer = true;
            outcome.error = QStringLiteral("The connection closed before the server answered");
            break;
        default: outcome.failure = Failure::Other; break;
        }
    }
    if (outcome.failure != Failure::None) {
        if (outcome.error.isEmpty())
            outcome.error = detail;
        outcome.status = 0;
        outcome.headers.clear();
        outcome.body.clear();
    }
}

void initialiseLibcurl()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Engine::Engine()
{
    initialiseLibcurl();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

Engine::~Engine()
{
    for (Transfer *transfer : std::as_const(m_running)) {
        curl_multi_remove_handle(m_multi, transfer->easy);
        transfer->engine = nullptr;
    }
    m_running.clear();
    for (auto &[socket, watch] : m_watches) {
        delete watch.read;
        delete watch.write;
    }
    m_watches.clear();
    curl_multi_cleanup(m_multi);
}

Engine *Engine::forThisThread()
{
    // Deleted when the thread ends; for the main thread, with the application object.
    static QThreadStorage<Engine *> engines;
    if (!engines.hasLocalData())
        engines.setLocalData(new Engine);
    return engines.localData();
}

bool Engine::start(Transfer *transfer)
{
    if (curl_multi_add_handle(m_multi, transfer->easy) != CURLM_OK)
        return false;
    transfer->engine = this;
    m_running.insert(transfer);
    return true;
}

void Engine::stop(Transfer *transfer)
{
    if (m_running.remove(transfer))
        curl_multi_remove_handle(m_multi, transfer->easy);
    transfer->engine = nullptr;
}

void Transfer::launch()
{
    if (prepare() && Engine::forThisThread()->start(this))
        return;
    outcome.failure = CurlHttp::Outcome::Failure::Other;
    outcome.error = QStringLiteral("The request could not be set up");
    QMetaObject::invokeMethod(this, &Transfer::finished, Qt::QueuedConnection);
}

int Engine::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    auto *engine = static_cast<Engine *>(self);
    if (what == CURL_POLL_REMOVE) {
        engine->forget(socket);
        return 0;
    }
    Watch &watch = engine->m_watches[socket];
    if (!watch.read) {
        watch.read = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, engine);
        connect(watch.read, &QSocketNotifier::activated, engine,
                [engine, socket] { engine->act(socket, CURL_CSELECT_IN); });
        watch.write = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, engine);
        connect(watch.write, &QSocketNotifier::activated, engine,
                [engine, socket] { engine->act(socket, CURL_CSELECT_OUT); });
    }
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

void Engine::forget(curl_socket_t socket)
{
    const auto found = m_watches.find(socket);
    if (found == m_watches.end())
        return;
    // Possibly inside one of these notifiers' own signal: off now, deleted later.
    for (QSocketNotifier *notifier : {found->second.read, found->second.write}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_watches.erase(found);
}

int Engine::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *engine = static_cast<Engine *>(self);
    if (timeoutMs < 0)
        engine->m_timer.stop();
    else
        engine->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void Engine::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    collect();
}

void Engine::collect()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        const CURLcode code = message->data.result;
        stop(transfer);
        transfer->complete(code);
        // Handed over from the event loop, never from inside libcurl's or the engine's calls.
        QMetaObject::invokeMethod(transfer, &Transfer::finished, Qt::QueuedConnection);
    }
}

} // namespace

namespace CurlHttp {

QByteArray userAgent()
{
    static const QByteArray agent = [] {
        const QByteArray system = oneLine(QSysInfo::prettyProductName().toUtf8());
        return QByteArray("Lumeno-Desktop/" LUMENO_VERSION " (") + system + ')';
    }();
    return agent;
}

QCoro::Task<Outcome> perform(Request request)
{
    auto transfer = std::make_unique<Transfer>(std::move(request));
    transfer->launch();
    co_await qCoro(transfer.get(), &Transfer::finished);
    co_return std::move(transfer->outcome);
}

Blocking::Blocking()
{
    initialiseLibcurl();
    m_multi = curl_multi_init();
}

Blocking::~Blocking()
{
    curl_multi_cleanup(static_cast<CURLM *>(m_multi));
}

void Blocking::cancel()
{
    m_cancelled = true;
    curl_multi_wakeup(static_cast<CURLM *>(m_multi));
}

Outcome Blocking::run(Request request, const AnswerHandlers &handlers)
{
    auto *multi = static_cast<CURLM *>(m_multi);
    Transfer transfer(std::move(request));
    transfer.handlers = handlers;
    const auto failed = [](const QString &error) {
        Outcome outcome;
        outcome.failure = Outcome::Failure::Other;
        outcome.error = error;
        return outcome;
    };
    if (!multi || !transfer.prepare() || curl_multi_add_handle(multi, transfer.easy) != CURLM_OK)
        return failed(QStringLiteral("The request could not be set up"));
    // libcurl's own loop, as its command-line tool runs it: read whatever the socket holds,
    // then sleep in poll() until there is more, the time limit's next check, or a wake-up.
    std::optional<CURLcode> result;
    while (!result && !m_cancelled) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
        if (!result && running == 0)
            result = CURLE_OK; // nothing in flight and no message: cannot happen, ends the loop
        if (!result && !m_cancelled && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    curl_multi_remove_handle(multi, transfer.easy);
    if (m_cancelled)
        return failed(QStringLiteral("cancelled"));
    if (!result)
        return failed(QStringLiteral("The exchange failed inside libcurl"));
    transfer.complete(*result);
    return std::move(transfer.outcome);
}

} // namespace CurlHttp

#include "curlhttp.moc"
