#include "faults.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using json = nlohmann::ordered_json;

std::optional<FaultRule> FaultRule::fromJson(const json &value, std::string &error)
{
    if (!value.is_object()) {
        error = "a fault rule is a JSON object";
        return std::nullopt;
    }
    FaultRule rule;
    int actions = 0;
    for (const auto &[key, field] : value.items()) {
        if (key == "path" && field.is_string()) {
            rule.path = field.get<std::string>();
        } else if (key == "method" && field.is_string()) {
            rule.method = field.get<std::string>();
        } else if (key == "times" && field.is_number_integer() && field.get<int>() > 0) {
            rule.times = field.get<int>();
        } else if (key == "delay_ms" && field.is_number_integer() && field.get<int>() >= 0) {
            rule.delayMs = field.get<int>();
        } else if (key == "status" && field.is_number_integer() && field.get<int>() >= 100 && field.get<int>() <= 999) {
            rule.status = field.get<int>();
            rule.action = Action::Status;
            ++actions;
        } else if (key == "rate" && field.is_number_integer() && field.get<long>() > 0) {
            rule.rate = field.get<long>();
            rule.action = Action::Rate;
            ++actions;
        } else if (key == "body") {
            rule.body = field;
        } else if ((key == "malformed" || key == "cut" || key == "reset") && field.is_boolean()) {
            if (field.get<bool>()) {
                rule.action = key == "malformed" ? Action::Malformed : key == "cut" ? Action::Cut : Action::Reset;
                ++actions;
            }
        } else {
            error = "the fault rule's \"" + key + "\" is not understood";
            return std::nullopt;
        }
    }
    if (actions > 1) {
        error = "a fault rule does one of status, malformed, cut, reset and rate";
        return std::nullopt;
    }
    if (!rule.body.is_null() && rule.action != Action::Status) {
        error = "a fault rule's body goes with a status";
        return std::nullopt;
    }
    if (actions == 0 && rule.delayMs == 0) {
        error = "a fault rule needs delay_ms or one of status, malformed, cut, reset and rate";
        return std::nullopt;
    }
    return rule;
}

json FaultRule::toJson() const
{
    json out = {{"path", path}, {"method", method}, {"times", times}, {"delay_ms", delayMs}};
    switch (action) {
    case Action::None: break;
    case Action::Status:
        out["status"] = status;
        if (!body.is_null())
            out["body"] = body;
        break;
    case Action::Malformed: out["malformed"] = true; break;
    case Action::Cut: out["cut"] = true; break;
    case Action::Reset: out["reset"] = true; break;
    case Action::Rate: out["rate"] = rate; break;
    }
    return out;
}

void FaultSwitches::add(FaultRule rule)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void FaultSwitches::clear()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::optional<FaultRule> FaultSwitches::take(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    for (auto rule = m_rules.begin(); rule != m_rules.end(); ++rule) {
        if (!rule->method.empty() && rule->method != method)
            continue;
        if (path.find(rule->path) == std::string::npos)
            continue;
        FaultRule hit = *rule;
        if (rule->times > 0 && --rule->times == 0)
            m_rules.erase(rule);
        return hit;
    }
    return std::nullopt;
}

json FaultSwitches::toJson() const
{
    std::lock_guard lock(m_mutex);
    json list = json::array();
    for (const FaultRule &rule : m_rules)
        list.push_back(rule.toJson());
    return list;
}

void FaultSwitches::answerStatus(const FaultRule &rule, httplib::Response &response)
{
    const json body = rule.body.is_null()
        ? json{{"success", false}, {"message", "Injected failure: status " + std::to_string(rule.status)}}
        : rule.body;
    response.status = rule.status;
    response.set_content(body.dump(), "application/json");
}

void FaultSwitches::makeMalformed(httplib::Response &response)
{
    // Half of a JSON document never parses: its brackets stay open. The cut falls between
    // two characters, so the text itself stays valid UTF-8.
    std::size_t cut = response.body.size() / 2;
    while (cut > 0 && (static_cast<unsigned char>(response.body[cut]) & 0xC0) == 0x80)
        --cut;
    std::string body = cut > 0 ? response.body.substr(0, cut) : "{\"data\": [";
    response.set_content(body, "application/json");
}

void FaultSwitches::cutBody(const httplib::Request &request, httplib::Response &response)
{
    // The answer as it would have gone, of which only the head and the first half of the
    // body are sent, in one piece and straight to the socket; then the connection breaks
    // off with a reset, as a dropped connection does. (Left to the server, the head and
    // the body would go separately, with a keep-alive, and a client may then take the
    // half it got for the whole.) Whatever the server writes afterwards goes nowhere.
    std::string body = response.body;
    std::size_t length = body.size();
    if (response.content_provider_ && response.content_length_ > 0) {
        length = response.content_length_;
        httplib::DataSink sink;
        sink.write = [&body](const char *data, std::size_t size) {
            body.append(data, size);
            return true;
        };
        sink.is_writable = [] { return true; };
        while (body.size() < length / 2 && response.content_provider_(body.size(), length - body.size(), sink)) {
        }
    }
    const int status = response.status < 0 ? 200 : response.status;
    std::string type = response.get_header_value("Content-Type");
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") + "\r\n";
    head += "Content-Type: " + (type.empty() ? std::string("application/json") : type) + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    head += body.substr(0, length / 2);

    const int fd = socketOf(request.local_port, request.remote_port);
    if (fd < 0)
        return;
    for (std::size_t sent = 0; sent < head.size();) {
        const ssize_t n = send(fd, head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    resetSocket(fd);
}

void FaultSwitches::paceBody(httplib::Response &response, long bytesPerSecond)
{
    // The body goes out through a content provider with the body's own length, in about
    // twenty pieces a second, each when the rate allows its last byte; the clock starts
    // with the body, after the head. A client that goes away fails the next write, which
    // ends the answer.
    using Clock = std::chrono::steady_clock;
    const double rate = double(bytesPerSecond);
    const std::size_t step = std::clamp<std::size_t>(std::size_t(bytesPerSecond / 20), 1, 64 * 1024);
    auto start = std::make_shared<std::optional<Clock::time_point>>();
    const auto paced = [rate, step, start](httplib::DataSink &sink, std::size_t offset, const char *data,
                                           std::size_t size) {
        if (!*start)
            *start = Clock::now();
        for (std::size_t done = 0; done < size;) {
            const std::size_t piece = std::min(step, size - done);
            std::this_thread::sleep_until(**start + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(double(offset + done + piece) / rate)));
            if (!sink.write(data + done, piece))
                return false;
            done += piece;
        }
        return true;
    };

    if (response.content_provider_) {
        // A route that streams its body itself: its writes go through the pacing.
        if (response.is_chunked_content_provider_)
            return;
        auto inner = std::move(response.content_provider_);
        response.content_provider_ = [inner = std::move(inner), paced](std::size_t offset, std::size_t length,
                                                                       httplib::DataSink &sink) {
            std::size_t written = 0;
            httplib::DataSink pacedSink;
            pacedSink.write = [&](const char *data, std::size_t size) {
                const bool ok = paced(sink, offset + written, data, size);
                written += size;
                return ok;
            };
            pacedSink.is_writable = [&sink] { return sink.is_writable(); };
            pacedSink.done = [&sink] {
                if (sink.done)
                    sink.done();
            };
            return inner(offset, length, pacedSink);
        };
        return;
    }
    if (response.body.empty())
        return;
    auto body = std::make_shared<const std::string>(std::move(response.body));
    response.body.clear();
    const std::string type = response.get_header_value("Content-Type");
    response.headers.erase("Content-Type");
    response.set_content_provider(body->size(), type.empty() ? std::string("application/octet-stream") : type,
                                  [body, paced](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                      return paced(sink, offset, body->data() + offset, length);
                                  });
}

bool FaultSwitches::resetConnection(const httplib::Request &request)
{
    const int fd = socketOf(request.local_port, request.remote_port);
    return fd >= 0 && resetSocket(fd);
}

int FaultSwitches::socketOf(int localPort, int remotePort)
{
    // The request names its connection only by its two ports; find the socket of this
    // process that joins them.
    DIR *directory = opendir("/proc/self/fd");
    if (!directory)
        return -1;
    int found = -1;
    while (const dirent *entry = readdir(directory)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || fd == dirfd(directory))
            continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        const auto portOf = [](const sockaddr_storage &address) {
            if (address.ss_family == AF_INET)
                return int(ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port));
            if (address.ss_family == AF_INET6)
                return int(ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port));
            return -1;
        };
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            found = int(fd);
            break;
        }
    }
    closedir(directory);
    return found;
}

bool FaultSwitches::resetSocket(int fd)
{
    // Linger 0 turns the close into a reset. Putting /dev/null in the descriptor's place
    // closes the socket at once, while the server's own bookkeeping of the descriptor
    // stays valid until it closes it as usual.
    const linger immediately{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    const int sink = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (sink < 0)
        return false;
    dup2(sink, fd);
    close(sink);
    return true;
}
