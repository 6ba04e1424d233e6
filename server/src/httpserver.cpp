/*
 * Runs the platform's HTTP server, with fault switches that spoil its answers and a log of the
 * requests it got. A request passes the pre-routing hook (marks reset, fault rule taken, API key
 * checked), its route's wrapped handler, then the logger; these steps share a thread-local record,
 * while the counters, the logs and the server pointer are guarded by m_mutex. start() must succeed
 * before run(), which serves until stop() comes from another thread or the port cannot be
 * reopened. Refusing connections replaces the httplib server with a new one on the same port, so
 * what must outlast that lives in PlatformServer.
 */
#include "httpserver.h"

#include "console.h"

#include <httplib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {
// Past this many entries the oldest is dropped, but the running numbers go on: after 5001 requests
// the list starts at seq 2. The read toggles are kept apart and are not trimmed.
constexpr std::size_t kRecentRequests = 5000;

// What the current request's fault switch left for after its handler, and when the
// request began. The routing steps of one request run on one worker thread.
struct RequestMarks {
    // Taken before a rule's delay, so the logged time includes the delay.
    std::chrono::steady_clock::time_point start;
    // Read twice after the pre-routing step: by the wrap, to spoil the answer, and by the logger,
    // to name the fault.
    FaultRule::Action action = FaultRule::Action::None;
    long rate = 0;
    std::size_t inflate = 0;
    long long afterBytes = -1;
    // Whether a route's handler ran: only then has the request's body been read.
    bool handled = false;
};
// Needs no lock, as each worker thread has its own. A thread serves many requests one after
// another, so the pre-routing handler must reset it each time, or a fault would leak into the next
// request.
thread_local RequestMarks t_marks;

bool isLoopback(const std::string &address)
{
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Replaces any body set before. The `replace` handler matters for more than looks: with the
// default one, dump() throws on bytes that are not UTF-8.
void sendJson(httplib::Response &response, int status, const json &body)
{
    response.status = status;
    // Bytes that are not UTF-8 (a recorded raw body) show as U+FFFD.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// The body of a control request: a JSON object (or, for the fault rules, an array).
std::optional<json> controlBody(const httplib::Request &request, httplib::Response &response)
{
    // No body counts as {}, so the caller's own check names the missing field, as for a refusal
    // posted without "ms".
    if (request.body.empty())
        return json::object();
    // The false turns exceptions off: text that does not parse comes back as a discarded value,
    // tested next.
    json body = json::parse(request.body, nullptr, false);
    // A bare number, string or null is turned down here. An array passes for every caller; find()
    // on it gives end(), so the routes that look a field up that way answer 400 themselves.
    if (body.is_discarded() || !(body.is_object() || body.is_array())) {
        sendJson(response, 400, {{"message", "The body must be a JSON object"}});
        return std::nullopt;
    }
    return body;
}

const char *actionName(FaultRule::Action action)
{
    // Without a default label, compilers that check enum switches can warn when a new action has
    // no name here.
    switch (action) {
    case FaultRule::Action::None: return "delay";
    case FaultRule::Action::Status: return "status";
    case FaultRule::Action::Malformed: return "malformed JSON";
    case FaultRule::Action::Cut: return "body cut";
    case FaultRule::Action::Reset: return "connection reset";
    case FaultRule::Action::Rate: return "slow body";
    case FaultRule::Action::Short: return "body short of its length";
    case FaultRule::Action::Charset: return "body in UTF-16";
    case FaultRule::Action::Inflate: return "body inflated";
    }
    return "";
}

// The course id text of a read toggle ("POST <API base>courses/<id>/toggle", as its route
// matches it); nothing for any other request.
std::optional<std::string> toggledCourse(const httplib::Request &request)
{
    // Ends in a slash, and the suffix begins with one, so "courses/12/toggle" after the API base
    // leaves "12".
    const std::string prefix = std::string(Platform::kApiBase) + "courses/";
    const std::string suffix = "/toggle";
    const std::string &path = request.path;
    // The length test must come first. In "courses/toggle" one slash would serve both prefix and
    // suffix, and the id's length would come out as 0 - 1, a huge unsigned number; a path shorter
    // than the suffix would make compare() throw.
    if (request.method != "POST" || path.size() < prefix.size() + suffix.size() || path.rfind(prefix, 0) != 0
        || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::string course = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // An id is a single path segment, so "courses/1/x/toggle" is no toggle.
    if (course.find('/') != std::string::npos)
        return std::nullopt;
    return course;
}

// Turns the address to bind into one a client can put in a URL. A wildcard is no address to
// connect to, so loopback stands in for it; an IPv6 address gets brackets, so that its colons are
// not taken for the port's.
std::string listenHost(const std::string &host)
{
    if (host == "0.0.0.0" || host.empty())
        return "127.0.0.1";
    // Must precede the general colon test, which would give "[::]".
    if (host == "::")
        return "[::1]";
    if (host.find(':') != std::string::npos)
        return "[" + host + "]";
    return host;
}
} // namespace

PlatformServer::PlatformServer(Options options) : m_options(std::move(options)) {}

// Defined where httplib.h is included: destroying m_server needs httplib::Server to be a complete
// type.
PlatformServer::~PlatformServer() = default;

// Makes a bare server with neither port nor routes; the caller binds it and then calls
// configure(). Used by start() and again by run() after each refusal.
std::unique_ptr<httplib::Server> PlatformServer::makeServer()
{
    auto server = std::make_unique<httplib::Server>();
    const int threads = m_options.threads;
    // The lambda outlives this call, so it holds the thread count by value. httplib owns the pool
    // it returns and deletes it when listening ends.
    server->new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    return server;
}

// Returns an empty text on success, otherwise what went wrong. The order counts: the port must be
// bound before the origin is known, the catalogue and the media need the origin, and the routes
// need the platform and the media.
std::string PlatformServer::start()
{
    std::unique_ptr<httplib::Server> server = makeServer();
    // Port 0 lets the system choose a free port. m_port keeps the one really bound, which run()
    // needs to open the same port again.
    if (m_options.port == 0) {
        m_port = server->bind_to_any_port(m_options.host);
    } else {
        m_port = server->bind_to_port(m_options.host, m_options.port) ? m_options.port : -1;
    }
    // Catches both ways of failing: each branch leaves -1 in m_port.
    if (m_port <= 0)
        return "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port);
    m_origin = m_options.origin.empty() ? "http://" + listenHost(m_options.host) + ":" + std::to_string(m_port)
                                        : m_options.origin;

    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A failure while building the catalogue becomes start()'s error text instead of an exception
    // the caller must handle.
    try {
        m_catalogue = std::make_unique<Catalogue>(now.count(), m_origin);
    } catch (const std::exception &error) {
        return std::string("the demo data cannot be read: ") + error.what();
    }
    m_platform = std::make_unique<Platform>(*m_catalogue, m_options.tokenTtlSeconds);
    // Half of the worker threads at most go to paced streams; the API keeps the others.
    m_media = std::make_unique<Media>(
        m_options.mediaDir, m_origin, *m_catalogue,
        Media::Limits{m_options.speedLimit, m_options.hlsSpeedLimit, std::max(1, m_options.threads / 2)});
    for (const std::string &text : m_options.faults) {
        std::string error;
        // Bad JSON gives a discarded value rather than an exception, so the message below can tell
        // "not JSON" from a rule that fromJson turned down. The first bad rule ends the start.
        const json value = json::parse(text, nullptr, false);
        const auto rule = FaultRule::fromJson(value, error);
        if (!rule)
            return "--fault " + text + ": " + (value.is_discarded() ? "not JSON" : error);
        m_faults.add(*rule);
    }
    // Done before m_server is set and before run() listens, so no request meets a server without
    // its handlers.
    configure(*server);
    {
        std::lock_guard lock(m_mutex);
        m_server = std::move(server);
    }

    console::line("Lumeno platform server listening on " + m_origin);
    console::line("  API base " + m_origin + Platform::kApiBase + " (requests must carry the configured x-api-key)");
    console::line("  " + m_media->describe());
    console::line("  fault switches at " + m_origin + "/control/ (loopback only)");
    if (m_options.tokenTtlSeconds)
        console::line("  tokens expire " + std::to_string(*m_options.tokenTtlSeconds) + " s after the login");
    if (m_options.speedLimit > 0)
        console::line("  speed-test file paced at " + std::to_string(m_options.speedLimit) + " bytes/s");
    if (m_options.hlsSpeedLimit > 0)
        console::line("  HLS playlists and segments paced at " + std::to_string(m_options.hlsSpeedLimit) + " bytes/s");
    if (!m_options.writeConfig.empty()) {
        // Comes last because it writes the origin, which holds the port really bound; if it fails,
        // the start fails too.
        if (std::string error = writeClientConfig(); !error.empty())
            return error;
        console::line("  client configuration written to " + m_options.writeConfig);
    }
    return {};
}

// Returns an empty text on success. Every URL in it is built on m_origin, so start() must have set
// that first.
std::string PlatformServer::writeClientConfig() const
{
    const json config = {
        {"apiBaseUrl", m_origin + Platform::kApiBase},
        {"apiKey", m_options.apiKey},
        {"webOrigin", m_origin},
        {"speedTestUrl", m_origin + "/5MB.bin"},
        {"badgeIconOrigin", m_origin},
        {"supportPhone", m_options.supportPhone},
        {"supportEmail", m_options.supportEmail},
    };
    // Written beside its place and renamed, so a reader never sees half a file; readable
    // by its owner only, since it holds the API key.
    const std::string temporary = m_options.writeConfig + ".part";
    {
        // Truncates a ".part" left by an earlier run. The block closes the stream, and so flushes
        // it, before the rename.
        std::ofstream file(temporary, std::ios::trunc);
        if (!file)
            return "cannot write the client configuration " + m_options.writeConfig;
        file << config.dump(2) << "\n";
    }
    // The mode stays with the file through the rename, so it is set under the temporary name.
    chmod(temporary.c_str(), S_IRUSR | S_IWUSR);
    std::error_code error;
    // This overload reports through `error` and does not throw; an existing configuration is
    // replaced.
    std::filesystem::rename(temporary, m_options.writeConfig, error);
    if (error)
        return "cannot write the client configuration " + m_options.writeConfig + ": " + error.message();
    return {};
}

// Sets up everything a server needs to answer. A new httplib server starts with none of it, so
// run() calls this again after a refusal. The handlers hold `this`, so the PlatformServer must
// outlive the server.
void PlatformServer::configure(httplib::Server &server)
{
    server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        // Wipes what the thread's previous request left, or its fault would spoil this answer too.
        t_marks = RequestMarks{std::chrono::steady_clock::now(), FaultRule::Action::None, 0, 0, -1, false};
        t_bodyBytesSent = 0;
        if (request.path.rfind("/control/", 0) != 0) {
            std::lock_guard lock(m_mutex);
            // Counts requests begun but not yet logged; the logger takes them off again. Raised
            // before any delay, so a delayed request shows as unlogged meanwhile. Control requests
            // are left out, or a query for the log would count itself.
            ++m_unlogged;
            if (toggledCourse(request))
                ++m_unloggedToggles;
        }
        // Stands before the fault switches on purpose: a rule with an empty path hits every
        // request, and would otherwise also hit the calls that clear it. Control requests need no
        // API key either.
        if (request.path.rfind("/control/", 0) == 0) {
            if (!isLoopback(request.remote_addr)) {
                sendJson(response, 403, {{"message", "The control endpoint answers on loopback only"}});
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // Taken before the API key is checked, so a request with a wrong key can meet a fault and
        // use up one of the rule's times.
        if (const auto rule = m_faults.take(request.method, request.path)) {
            console::line("fault switch on " + request.method + " " + request.path + ": "
                          + (rule->delayMs ? std::to_string(rule->delayMs) + " ms delay" : std::string())
                          + (rule->delayMs && rule->action != FaultRule::Action::None ? ", " : "")
                          + (rule->action != FaultRule::Action::None ? actionName(rule->action) : ""));
            // Holds this worker thread for the whole delay: with 4 threads, 4 delayed requests
            // keep all of them busy.
            if (rule->delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(rule->delayMs));
            // Left for the wrap and the logger, which run later on this thread.
            t_marks.action = rule->action;
            t_marks.rate = rule->rate;
            t_marks.inflate = rule->inflate;
            t_marks.afterBytes = rule->afterBytes;
            switch (rule->action) {
            case FaultRule::Action::Status:
                FaultSwitches::answerStatus(*rule, response);
                // Handled ends the routing here: no handler runs, so the log shows a null body for
                // a toggle.
                return httplib::Server::HandlerResponse::Handled;
            case FaultRule::Action::Reset:
                if (!FaultSwitches::resetConnection(request))
                    console::error("the connection to reset was not found");
                return httplib::Server::HandlerResponse::Handled;
            // The other actions need the real answer, so the request goes on to its route. If the
            // key check below turns it down, no handler runs and nothing is spoilt, though the log
            // still names the fault.
            default: break;
            }
        }
        // Paths outside the API base need no key.
        if (request.path.rfind(Platform::kApiBase, 0) == 0
            && request.get_header_value("x-api-key") != m_options.apiKey) {
            sendJson(response, 403, {{"success", false}, {"message", "Invalid API key"}});
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &request, httplib::Response &response) {
            // httplib calls this for every status of 400 or more, also when a handler chose it. An
            // answer that already has a body or streams one is left alone; without this test the
            // control routes' own 400 texts would be overwritten.
            if (!response.body.empty() || response.content_provider_)
                return httplib::Server::HandlerResponse::Unhandled;
            // API and control clients get JSON even for an unknown path; elsewhere the empty
            // answer stands.
            if (request.path.rfind(Platform::kApiBase, 0) == 0 || request.path.rfind("/control/", 0) == 0) {
                sendJson(response, response.status, {{"success", false}, {"message", "Not found"}});
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }));
    server.set_exception_handler(
        [](const httplib::Request &request, httplib::Response &response, std::exception_ptr error) {
            std::string what = "unknown error";
            // Rethrowing is the way to get at the text behind an exception_ptr. Whatever is not a
            // std::exception keeps "unknown error". As the exception left the wrap early, no
            // spoiling was applied to this answer.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            console::error("error while answering " + request.method + " " + request.path + ": " + what);
            sendJson(response, 500, {{"success", false}, {"message", "Server error: " + what}});
        });
    // httplib calls this after writing the answer, on the same thread, so t_marks still belongs to
    // this request. A client may thus hold its answer before the entry is listed; the unlogged
    // counts tell of that gap.
    server.set_logger([this](const httplib::Request &request, const httplib::Response &response) {
        // Includes a fault's delay and the time to send the body, so a paced body shows as a long
        // request.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_marks.start);
        // After a reset no status reached the client, so the console shows "reset" and the log 0.
        const bool reset = t_marks.action == FaultRule::Action::Reset;
        std::string line = request.method + " " + request.target + " -> "
            + (reset ? std::string("reset") : std::to_string(response.status)) + " (" + std::to_string(elapsed.count())
            + " ms)";
        if (!isLoopback(request.remote_addr))
            line += " from " + request.remote_addr;
        console::line(line);
        // The names of the request's headers (never their values), so tests can check
        // what a client sent.
        json headerNames = json::array();
        // A header sent twice is listed twice.
        for (const auto &header : request.headers) {
            std::string name = header.first;
            // The cast is needed because tolower() is undefined for negative values, which a plain
            // char can hold.
            for (char &c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            headerNames.push_back(name);
        }
        // What the Authorization header carried, never the token itself.
        const std::string authorization = request.get_header_value("Authorization");
        // "Bearer null", from a client that wrote a missing token into the header, also starts
        // with "Bearer ", so it must be tested before the token case.
        const char *bearer = authorization.empty()   ? "absent"
            : authorization == "Bearer null"         ? "null"
            : authorization.rfind("Bearer ", 0) == 0 ? "token"
                                                     : "other";
        // The number is raised and its entry added under one lock, so m_recent stays in seq order
        // and a reader of the log sees both or neither.
        std::lock_guard lock(m_mutex);
        ++m_requestCount;
        // Mirrors the count made before routing, which left control requests out; the test against
        // 0 keeps it from going negative.
        if (request.path.rfind("/control/", 0) != 0 && m_unlogged > 0)
            --m_unlogged;
        m_recent.push_back(
            {{"seq", m_requestCount},
             {"method", request.method},
             {"path", request.path},
             {"target", request.target},
             {"status", reset ? 0 : response.status},
             // The body's bytes that reached the connection (all of a body set whole).
             {"bytes", response.body.empty() ? t_bodyBytesSent : response.body.size()},
             {"headers", headerNames},
             // The language asked for: the answers' texts follow it.
             {"locale", request.get_header_value("x-locale")},
             {"bearer", bearer},
             {"fault", t_marks.action == FaultRule::Action::None ? json() : json(actionName(t_marks.action))}});
        if (m_recent.size() > kRecentRequests)
            m_recent.pop_front();
        // The read toggles are all kept, under the same running number. The body is null
        // when the answer went before the body was read (a fault switch, a wrong API key).
        if (const auto course = toggledCourse(request)) {
            m_toggles.push_back({{"seq", m_requestCount},
                                 {"course", *course},
                                 {"body", t_marks.handled ? json(request.body) : json()},
                                 {"status", reset ? 0 : response.status}});
            // Lowered after the entry is added, so once the count is 0 the waiting
            // /control/toggles finds every answered toggle in the list.
            if (m_unloggedToggles > 0)
                --m_unloggedToggles;
            m_logged.notify_all();
        }
    });

    // The answer is spoilt right after its handler, before the server encodes it.
    const HandlerWrap wrap = [](RouteHandler handler) -> RouteHandler {
        // Takes over the route's handler and runs it first, since these actions change a finished
        // answer. The rule reaches it through t_marks, so one wrapped handler serves all threads.
        return [handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
            // Set before the call, so a toggle whose handler throws is still logged with its body.
            t_marks.handled = true;
            handler(request, response);
            // At most one branch runs. A status or a reset ended before routing, and a rule that
            // merely delays leaves the answer as it is.
            if (t_marks.action == FaultRule::Action::Malformed)
                FaultSwitches::makeMalformed(response);
            else if (t_marks.action == FaultRule::Action::Cut || t_marks.action == FaultRule::Action::Short) {
                // A paced body that breaks off: paced first, broken as it goes out.
                if (t_marks.rate > 0)
                    FaultSwitches::paceBody(response, t_marks.rate);
                // The third argument tells the two apart: true (cut) resets the connection, false
                // (short) closes it in good order. An afterBytes of -1 breaks off halfway.
                FaultSwitches::cutBody(request, response, t_marks.action == FaultRule::Action::Cut, t_marks.afterBytes);
            } else if (t_marks.action == FaultRule::Action::Rate)
                FaultSwitches::paceBody(response, t_marks.rate);
            else if (t_marks.action == FaultRule::Action::Charset)
                FaultSwitches::writeInUtf16(response);
            else if (t_marks.action == FaultRule::Action::Inflate)
                FaultSwitches::inflateBody(response, t_marks.inflate);
        };
    };
    m_platform->registerRoutes(server, wrap);
    m_media->registerRoutes(server, wrap);
    // Gets no wrap, so control answers are not spoilt.
    registerControl(server);
}

// The routes that steer and inspect the running server; callers from beyond loopback were turned
// away before routing. What they change is kept outside the httplib server, so it survives a
// refusal, after which they are registered anew.
void PlatformServer::registerControl(httplib::Server &server)
{
    server.Get("/control/state", [this](const httplib::Request &, httplib::Response &response) {
        json state = {{"origin", m_origin},
                      {"faults", m_faults.toJson()},
                      {"speed_limit", m_media->speedLimit()},
                      {"hls_speed_limit", m_media->hlsSpeedLimit()},
                      {"hls_paced_streams", m_media->pacedStreams()},
                      {"platform", m_platform->summary()}};
        {
            // Held just to read the counter; the rest of the state was gathered before, without
            // this lock.
            std::lock_guard lock(m_mutex);
            state["requests"] = m_requestCount;
        }
        sendJson(response, 200, state);
    });
    server.Get("/control/requests", [this](const httplib::Request &request, httplib::Response &response) {
        // "?after=N": only the requests after the running number N (a shaped link carries
        // the list too); "last" is the running number of the latest request.
        long after = -1;
        if (request.has_param("after")) {
            try {
                // Throws when the text does not start with a number or the number does not fit a
                // long; both become a 400.
                after = std::stol(request.get_param_value("after"));
            } catch (const std::exception &) {
                sendJson(response, 400, {{"message", "after must be a number"}});
                return;
            }
        }
        json list = json::array();
        long unlogged = 0;
        long last = 0;
        {
            // The list and both counts come from the same moment, so a client can pass "last" on
            // as its next "after": with last 40, "?after=40" starts at 41 and skips nothing. This
            // request itself is logged after its answer.
            std::lock_guard lock(m_mutex);
            for (const json &entry : m_recent) {
                if (entry["seq"].get<long>() > after)
                    list.push_back(entry);
            }
            unlogged = m_unlogged;
            last = m_requestCount;
        }
        sendJson(response, 200, {{"requests", list}, {"unlogged", unlogged}, {"last", last}});
    });
    server.Get("/control/toggles", [this](const httplib::Request &, httplib::Response &response) {
        // Answered once the toggles already answered are logged too (a second at most);
        // "unlogged" counts those still missing then.
        json list = json::array();
        long unlogged = 0;
        {
            std::unique_lock lock(m_mutex);
            // Gives the mutex up while it waits, which it must, as the logger needs it to add the
            // toggles. The condition is tested again on each wake-up.
            m_logged.wait_for(lock, std::chrono::seconds(1), [this] { return m_unloggedToggles == 0; });
            for (const json &toggle : m_toggles)
                list.push_back(toggle);
            unlogged = m_unloggedToggles;
        }
        // A body that is not UTF-8 shows its bad bytes as U+FFFD.
        response.set_content(
            json{{"toggles", list}, {"unlogged", unlogged}}.dump(-1, ' ', false, json::error_handler_t::replace),
            "application/json");
    });
    server.Post("/control/faults", [this](const httplib::Request &request, httplib::Response &response) {
        const auto body = controlBody(request, response);
        if (!body)
            return;
        // All rules are read before the first is added, so one bad rule in an array leaves the
        // switches unchanged.
        std::vector<FaultRule> rules;
        // A single object is treated as an array of one.
        for (const json &value : body->is_array() ? *body : json::array({*body})) {
            std::string error;
            const auto rule = FaultRule::fromJson(value, error);
            if (!rule)
                return sendJson(response, 400, {{"message", error}});
            rules.push_back(*rule);
        }
        for (FaultRule &rule : rules)
            m_faults.add(std::move(rule));
        sendJson(response, 200, {{"faults", m_faults.toJson()}});
    });
    server.Delete("/control/faults", [this](const httplib::Request &, httplib::Response &response) {
        m_faults.clear();
        // Goes back to the limits the server was started with, which need not be "no limit".
        m_media->setSpeedLimit(m_options.speedLimit);
        m_media->setHlsSpeedLimit(m_options.hlsSpeedLimit);
        sendJson(response, 200, {{"faults", json::array()}});
    });
    server.Post("/control/refuse", [this](const httplib::Request &request, httplib::Response &response) {
        const auto body = controlBody(request, response);
        if (!body)
            return;
        const auto ms = body->find("ms");
        // The order of the tests matters: `ms` may be dereferenced once it is not end(), and
        // get<long>() throws on a text. The upper bound is ten minutes.
        if (ms == body->end() || !ms->is_number_integer() || ms->get<long>() <= 0 || ms->get<long>() > 600000)
            return sendJson(response, 400, {{"message", "ms: how long to refuse connections, 1 to 600000"}});
        // The answer goes out after this handler returns, when the listening socket is already
        // closed: stopping the server ends new connections and lets requests in progress finish.
        sendJson(response, 200, {{"refusing_ms", *ms}});
        refuseFor(std::chrono::milliseconds(ms->get<long>()));
    });
    server.Post("/control/expire-tokens", [this](const httplib::Request &request, httplib::Response &response) {
        const auto body = controlBody(request, response);
        if (!body || !body->is_object())
            return;
        std::optional<std::string> token;
        std::optional<std::string> mobile;
        // A field that is not a string counts as not given, rather than as an error.
        if (body->contains("token") && (*body)["token"].is_string())
            token = (*body)["token"].get<std::string>();
        if (body->contains("mobile") && (*body)["mobile"].is_string())
            mobile = (*body)["mobile"].get<std::string>();
        const int count = m_platform->expireSessions(token, mobile);
        console::line("fault switch: " + std::to_string(count) + " session(s) expired");
        sendJson(response, 200, {{"expired", count}});
    });
    server.Post("/control/speed-limit", [this](const httplib::Request &request, httplib::Response &response) {
        const auto body = controlBody(request, response);
        if (!body)
            return;
        const auto rate = body->find("bytes_per_second");
        // 0 passes, as it means no limit; a negative or fractional number does not.
        if (rate == body->end() || !rate->is_number_integer() || rate->get<long>() < 0)
            return sendJson(response, 400, {{"message", "bytes_per_second: a whole number, 0 for no limit"}});
        m_media->setSpeedLimit(rate->get<long>());
        // Reads the limit back from the media, so the answer shows what is in force.
        sendJson(response, 200, {{"speed_limit", m_media->speedLimit()}});
    });
    server.Post("/control/hls-speed-limit", [this](const httplib::Request &request, httplib::Response &response) {
        const auto body = controlBody(request, response);
        if (!body)
            return;
        const auto rate = body->find("bytes_per_second");
        // Same rule as for the speed-test file: whole and not negative, with 0 lifting the limit.
        if (rate == body->end() || !rate->is_number_integer() || rate->get<long>() < 0)
            return sendJson(response, 400,
                            {{"message",
                              "bytes_per_second: a whole number of bytes per second for each HLS playlist "
                              "and segment, 0 for no limit"}});
        m_media->setHlsSpeedLimit(rate->get<long>());
        console::line("HLS playlists and segments "
                      + (m_media->hlsSpeedLimit() > 0
                             ? "paced at " + std::to_string(m_media->hlsSpeedLimit()) + " bytes/s from now on"
                             : std::string("unpaced from now on")));
        sendJson(response, 200, {{"hls_speed_limit", m_media->hlsSpeedLimit()}});
    });
    server.Post("/control/review", [this](const httplib::Request &request, httplib::Response &response) {
        const auto body = controlBody(request, response);
        if (!body)
            return;
        const auto reviewing = body->find("is_reviewing");
        // Takes a JSON boolean: 1 or "true" gets a 400.
        if (reviewing == body->end() || !reviewing->is_boolean())
            return sendJson(response, 400, {{"message", "is_reviewing: true or false"}});
        m_platform->setReviewing(reviewing->get<bool>());
        sendJson(response, 200, {{"is_reviewing", *reviewing}});
    });
}

// Called from a worker thread. The deadline must be set before the stop and under the same lock:
// the stop wakes run(), which reads m_refuseUntil under m_mutex and would reopen the port at once
// if it found an old time. A later call replaces the deadline and does not add to it.
void PlatformServer::refuseFor(std::chrono::milliseconds duration)
{
    std::lock_guard lock(m_mutex);
    m_refuseUntil = std::chrono::steady_clock::now() + duration;
    console::line("fault switch: refusing connections for " + std::to_string(duration.count()) + " ms");
    // Closes the listening socket; run() opens it again when the time is up.
    if (m_server)
        m_server->stop();
}

// Serves until it is told to quit; each turn of the loop is one server's life. start() must have
// bound the first server.
void PlatformServer::run()
{
    for (;;) {
        httplib::Server *server = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                break;
            // The pointer is used after the lock is released, as listening under it would block
            // every request. It stays valid because once serving has begun, this loop alone
            // replaces m_server.
            server = m_server.get();
        }
        // Blocks until refuseFor() or stop() closes the socket, and returns when the worker
        // threads are done.
        server->listen_after_bind();

        std::unique_lock lock(m_mutex);
        // Sleeps out the refusal, but wakes early for stop(). If the deadline has already passed,
        // it goes straight on.
        m_wake.wait_until(lock, m_refuseUntil, [this] { return m_quit; });
        if (m_quit)
            break;
        // Binding may take a while, and stop() needs the mutex meanwhile.
        lock.unlock();
        // Open the same port again; the old socket may take a moment to let go of it.
        std::unique_ptr<httplib::Server> next = makeServer();
        bool bound = false;
        // 100 tries, 20 ms apart, give the port about 2 seconds. m_port is used, not the option,
        // which may be 0 and would lead to another port than the origin names.
        for (int attempt = 0; attempt < 100 && !bound; ++attempt) {
            bound = next->bind_to_port(m_options.host, m_port);
            if (!bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!bound) {
            console::error("cannot listen on port " + std::to_string(m_port) + " again");
            break;
        }
        // Must come before the next turn starts listening.
        configure(*next);
        lock.lock();
        // Destroys the old server, whose threads have all ended by now. If stop() came in the
        // meantime, the m_quit test at the top of the loop catches it.
        m_server = std::move(next);
        console::line("accepting connections again on " + m_origin);
    }
    // Reached from every way out of the loop, a failed reopening too; stop() would otherwise wait
    // for ever.
    m_finished = true;
}

// Returns after run() has ended, so it must not be called on run()'s own thread or from a request
// handler: run() waits for its handlers, and both would hang.
void PlatformServer::stop()
{
    {
        // Set under the mutex, so run() cannot test m_quit, miss the change and then sleep through
        // the notification.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // A server that is just starting to listen misses a single stop: repeat until run() ends.
    while (!m_finished) {
        {
            // Locked anew on each pass, because run() may be putting a new server in place; the
            // pause is outside the lock so that it can.
            std::lock_guard lock(m_mutex);
            if (m_server)
                m_server->stop();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
