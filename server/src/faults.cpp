#include "faults.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

using json = nlohmann::ordered_json;

namespace {
// The largest answer a rule may grow: a test's 100 MB with room to spare.
constexpr long long kMaxInflate = 1LL << 30;
} // namespace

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
            if (rule.action == Action::None)
                rule.action = Action::Rate;
            ++actions;
        } else if (key == "body") {
            rule.body = field;
        } else if (key == "content_type" && field.is_string() && !field.get<std::string>().empty()) {
            rule.contentType = field.get<std::string>();
        } else if (key == "inflate" && field.is_number_integer() && field.get<long long>() > 0
                   && field.get<long long>() <= kMaxInflate) {
            rule.inflate = field.get<std::size_t>();
            rule.action = Action::Inflate;
            ++actions;
        } else if (key == "after_bytes" && field.is_number_integer() && field.get<long long>() >= 0) {
            rule.afterBytes = field.get<long long>();
        } else if (key == "charset" && field == "utf-16") {
            rule.action = Action::Charset;
            ++actions;
        } else if ((key == "malformed" || key == "cut" || key == "reset" || key == "short") && field.is_boolean()) {
            if (field.get<bool>()) {
                rule.action = key == "malformed" ? Action::Malformed
                    : key == "cut"               ? Action::Cut
                    : key == "short"             ? Action::Short
                                                 : Action::Reset;
                ++actions;
            }
        } else {
            error = "the fault rule's \"" + key + "\" is not understood";
            return std::nullopt;
        }
    }
    // A rate may pace a body that then breaks off: the break is the action.
    if (rule.rate > 0 && actions == 2 && (rule.action == Action::Cut || rule.action == Action::Short)) {
        actions = 1;
    }
    if (actions > 1) {
        error = "a fault rule does one of status, malformed, cut, reset, rate, short, charset and inflate";
        return std::nullopt;
    }
    if ((!rule.body.is_null() || !rule.contentType.empty()) && rule.action != Action::Status) {
        error = "a fault rule's body and content type go with a status";
        return std::nullopt;
    }
    if (rule.afterBytes >= 0 && rule.action != Action::Cut && rule.action != Action::Short) {
        error = "a fault rule's after_bytes goes with cut or short";
        return std::nullopt;
    }
    if (actions == 0 && rule.delayMs == 0) {
        error = "a fault rule needs delay_ms or one of status, malformed, cut, reset, rate, short, charset and inflate";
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
        if (!contentType.empty())
            out["content_type"] = contentType;
        break;
    case Action::Malformed: out["malformed"] = true; break;
    case Action::Cut: out["cut"] = true; break;
    case Action::Short: out["short"] = true; break;
    case Action::Reset: out["reset"] = true; break;
    case Action::Rate: out["rate"] = rate; break;
    case Action::Charset: out["charset"] = "utf-16"; break;
    case Action::Inflate: out["inflate"] = inflate; break;
    }
    if (afterBytes >= 0)
        out["after_bytes"] = afterBytes;
    if (rate > 0 && action != Action::Rate)
        out["rate"] = rate;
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
    if (!rule.contentType.empty() && body.is_string())
        response.set_content(body.get<std::string>(), rule.contentType);
    else
        response.set_content(body.dump(),
                             rule.contentType.empty() ? std::string("application/json") : rule.contentType);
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

void FaultSwitches::cutBody(const httplib::Request &request, httplib::Response &response, bool reset,
                            long long afterBytes)
{
    if (afterBytes >= 0 && response.content_provider_ && !response.is_chunked_content_provider_
        && response.content_length_ > 0)
        return breakStreamedBody(request, response, std::size_t(afterBytes), reset);
    // The answer as it would have gone, of which only the head and the first half of the
    // body are sent, in one piece and straight to the socket; then the connection breaks
    // off with a reset, as a dropped connection does, or (a short body) the server closes
    // its side in good order, as a server that miscounted its body does. (Left to the
    // server, the head and the body would go separately, with a keep-alive, and a client
    // may then take the half it got for the whole.) Whatever the server writes afterwards
    // goes nowhere.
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
    const std::size_t keep = afterBytes >= 0 ? std::min(length, std::size_t(afterBytes)) : length / 2;
    const int status = response.status < 0 ? 200 : response.status;
    std::string type = response.get_header_value("Content-Type");
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") + "\r\n";
    head += "Content-Type: " + (type.empty() ? std::string("application/json") : type) + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    head += body.substr(0, keep);

    const int fd = socketOf(request.local_port, request.remote_port);
    if (fd < 0)
        return;
    for (std::size_t sent = 0; sent < head.size();) {
        const ssize_t n = send(fd, head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    if (!reset) {
        // The end of the stream reaches the client after the bytes sent; the socket is then
        // put out of the server's reach as a reset one is.
        shutdown(fd, SHUT_WR);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int sink = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (sink >= 0) {
            dup2(sink, fd);
            close(sink);
        }
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    resetSocket(fd);
}

void FaultSwitches::breakStreamedBody(const httplib::Request &request, httplib::Response &response, std::size_t after,
                                      bool reset)
{
    // The route's own provider writes through a sink that lets `after` bytes pass in all;
    // the piece that crosses the mark is cut there, and the connection breaks. A body that
    // is not longer than the mark goes out whole.
    auto inner = std::move(response.content_provider_);
    auto passed = std::make_shared<std::size_t>(0);
    const int localPort = request.local_port;
    const int remotePort = request.remote_port;
    response.content_provider_ = [inner = std::move(inner), passed, after, reset, localPort,
                                  remotePort](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
        bool broken = *passed >= after;
        if (!broken) {
            httplib::DataSink limited;
            limited.write = [&](const char *data, std::size_t size) {
                const std::size_t take = std::min(size, after - *passed);
                if (take > 0 && !sink.write(data, take))
                    return false;
                *passed += take;
                if (take < size) {
                    // The provider counts only the pieces it wrote whole.
                    t_bodyBytesSent += take;
                    broken = true;
                    return false;
                }
                return true;
            };
            limited.is_writable = [&sink] { return sink.is_writable(); };
            limited.done = [&sink] {
                if (sink.done)
                    sink.done();
            };
            const bool more = inner(offset, length, limited);
            if (!broken)
                return more;
        }
        breakConnection(socketOf(localPort, remotePort), reset);
        return false;
    };
}

void FaultSwitches::breakConnection(int fd, bool reset)
{
    if (fd < 0)
        return;
    // What was sent reaches the client before the break: wait (3 s at most) until the
    // socket holds no byte the client has not acknowledged.
    for (int waited = 0; waited < 300; ++waited) {
        int pending = 0;
        if (ioctl(fd, SIOCOUTQ, &pending) != 0 || pending == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reset) {
        resetSocket(fd);
        return;
    }
    shutdown(fd, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int sink = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (sink >= 0) {
        dup2(sink, fd);
        close(sink);
    }
}

void FaultSwitches::writeInUtf16(httplib::Response &response)
{
    const std::string &in = response.body;
    std::string out = "\xFF\xFE";
    out.reserve(2 + in.size() * 2);
    const auto unit = [&out](std::uint32_t value) {
        out.push_back(char(value & 0xFF));
        out.push_back(char((value >> 8) & 0xFF));
    };
    for (std::size_t i = 0; i < in.size();) {
        const auto byte = static_cast<unsigned char>(in[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        std::uint32_t point = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        for (int k = 1; k < length && i + std::size_t(k) < in.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(in[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(length);
        if (point >= 0x10000) {
            point -= 0x10000;
            unit(0xD800 | (point >> 10));
            unit(0xDC00 | (point & 0x3FF));
        } else {
            unit(point);
        }
    }
    response.body = std::move(out);
}

void FaultSwitches::inflateBody(httplib::Response &response, std::size_t bytes)
{
    json document = json::parse(response.body, nullptr, false);
    if (document.is_discarded() || response.body.size() >= bytes)
        return;
    // The first array of objects, level by level.
    json *found = nullptr;
    std::vector<json *> level{&document};
    while (!found && !level.empty()) {
        std::vector<json *> next;
        for (json *value : level) {
            if (value->is_array() && !value->empty() && (*value)[0].is_object()) {
                found = value;
                break;
            }
            if (value->is_structured()) {
                for (auto &child : *value)
                    next.push_back(&child);
            }
        }
        level = std::move(next);
    }
    // Sent as it is, with its length: compressing a hundred megabytes would take the
    // server minutes, and the client is to meet the bytes themselves.
    const auto send = [&response](std::string text) {
        auto body = std::make_shared<const std::string>(std::move(text));
        response.body.clear();
        response.headers.erase("Content-Type");
        response.set_content_provider(
            body->size(), "application/json", [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                return sink.write(body->data() + offset, std::min(length, body->size() - offset));
            });
    };
    const std::string marker = "@@inflated elements@@";
    if (!found) {
        if (!document.is_object())
            return;
        const std::size_t room = bytes - response.body.size();
        document["padding"] = std::string(room, 'x');
        send(document.dump());
        return;
    }
    // The copies are written as text: each element once with a stand-in id, then that
    // text again for every copy with the next free id put in.
    const json elements = *found;
    long long nextId = 0;
    bool ids = true;
    for (const json &element : elements) {
        const auto id = element.find("id");
        if (!element.is_object() || id == element.end() || !id->is_number_integer())
            ids = false;
        else
            nextId = std::max(nextId, id->get<long long>());
    }
    *found = marker;
    const std::string outer = document.dump();
    const std::string quoted = json(marker).dump();
    const std::size_t at = outer.find(quoted);
    if (at == std::string::npos)
        return;
    constexpr long long kStandIn = 987654321987654321LL;
    std::vector<std::pair<std::string, std::string>> pieces; // the text before and after the id
    for (json element : elements) {
        if (ids)
            element["id"] = kStandIn;
        const std::string text = element.dump();
        const std::size_t idAt = ids ? text.find(std::to_string(kStandIn)) : std::string::npos;
        if (idAt == std::string::npos)
            pieces.emplace_back(text, std::string());
        else
            pieces.emplace_back(text.substr(0, idAt), text.substr(idAt + std::to_string(kStandIn).size()));
    }
    std::string body = outer.substr(0, at) + "[";
    body.reserve(bytes + outer.size() + 4096);
    for (std::size_t copy = 0; body.size() + outer.size() - at < bytes || copy < elements.size(); ++copy) {
        if (copy > 0)
            body += ',';
        const auto &[before, after] = pieces[copy % pieces.size()];
        body += before;
        if (ids)
            body += std::to_string(copy < elements.size() ? elements[copy]["id"].get<long long>() : ++nextId);
        body += after;
    }
    body += ']';
    body += outer.substr(at + quoted.size());
    send(std::move(body));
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
            std::this_thread::sleep_until(**start
                                          + std::chrono::duration_cast<Clock::duration>(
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
