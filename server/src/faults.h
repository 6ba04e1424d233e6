#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// The body bytes that the answer this thread is writing has handed to its connection so
// far, for answers written piece by piece (the request log's "bytes"); reset as a request
// arrives.
inline thread_local std::size_t t_bodyBytesSent = 0;

// A route's handler, and what wraps every handler so that the fault switches can change
// its answer before the server encodes and sends it.
using RouteHandler = std::function<void(const httplib::Request &, httplib::Response &)>;
using HandlerWrap = std::function<RouteHandler(RouteHandler)>;

// One fault switch: which requests it hits and what it does to them. A rule hits a
// request when its path contains `path` (empty: every request) and the method matches
// (empty: any). It waits `delayMs` first, then acts: answers `status` with `body` instead
// of the real answer, sends the real answer with its JSON cut to half (malformed), breaks
// the connection off halfway through the real body (cut), resets the connection before
// answering (reset), or sends the real answer whole but its body at `rate` bytes per
// second (rate), so that a client shows its progress and may cancel; or it spoils the real
// answer in one of three more ways: its body stops short of the Content-Length it announces
// and the connection closes in good order (short), its body is written in UTF-16 while its
// content type still names no character set (charset), or it grows to at least `inflate`
// bytes and stays valid JSON of the same shape (inflate). A cut or a short body breaks off
// halfway, or after `afterBytes` bytes of the body when given (0: right after the head).
// With `times` it hits that many requests and then retires.
struct FaultRule {
    enum class Action { None, Status, Malformed, Cut, Reset, Rate, Short, Charset, Inflate };

    std::string path;
    std::string method;
    int times = -1; // -1: until the switches are cleared
    int delayMs = 0;
    Action action = Action::None;
    int status = 0;
    nlohmann::ordered_json body;
    // With a status: the content type of the answer; a body given as a JSON text is then
    // sent as that text, not as JSON.
    std::string contentType;
    long rate = 0; // bytes per second
    std::size_t inflate = 0; // bytes
    long long afterBytes = -1; // with cut or short: where the body breaks off; -1: halfway

    // Reads a rule; returns an error text when the rule is not understood.
    static std::optional<FaultRule> fromJson(const nlohmann::ordered_json &json, std::string &error);
    nlohmann::ordered_json toJson() const;
};

// The fault switches of the running server; any thread may use them.
class FaultSwitches {
public:
    void add(FaultRule rule);
    void clear();
    // The rule that hits this request, if any; a rule with a count is used up by it.
    std::optional<FaultRule> take(const std::string &method, const std::string &path);
    nlohmann::ordered_json toJson() const;

    // Carrying out the actions on one request.
    static void answerStatus(const FaultRule &rule, httplib::Response &response);
    static void makeMalformed(httplib::Response &response);
    // Sends the head and half of the body (or afterBytes of it), then resets the connection;
    // or, for a short body, closes it in good order.
    static void cutBody(const httplib::Request &request, httplib::Response &response, bool reset = true,
                        long long afterBytes = -1);
    // The body, valid UTF-8, written again in UTF-16 (little-endian, with a byte-order mark).
    static void writeInUtf16(httplib::Response &response);
    // The JSON body grown to at least `bytes`: the first array of objects met going down
    // the document level by level gets copies of its elements (each with an "id" of its own
    // when they have whole-number ids); without such an array, a "padding" text is added.
    static void inflateBody(httplib::Response &response, std::size_t bytes);
    // Leaves the answer as it is (its Content-Length too) but sends its body at the rate.
    static void paceBody(httplib::Response &response, long bytesPerSecond);
    // Resets the request's connection: its socket closes at once with a TCP reset, and
    // whatever the server writes afterwards goes nowhere. False when it was not found.
    static bool resetConnection(const httplib::Request &request);

private:
    // A body that the server streams breaks off after `after` bytes: the answer's own head
    // (a file's ranges and validators too) and that much of its body reach the client.
    static void breakStreamedBody(const httplib::Request &request, httplib::Response &response, std::size_t after,
                                  bool reset);
    // Once the client has taken every byte sent, resets the connection or closes it in good
    // order.
    static void breakConnection(int fd, bool reset);
    // The descriptor of the connected socket between the two ports, or -1.
    static int socketOf(int localPort, int remotePort);
    static bool resetSocket(int fd);

    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
};
