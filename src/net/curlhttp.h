#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// One HTTP/1.1 exchange on a connection of its own, through libcurl's multi interface
// driven by the calling thread's Qt event loop (socket notifiers and a timer).
//
// Unlike Qt's network access, nothing is ever sent twice behind the caller's back: a
// connection that closes before the answer is a failure of this exchange, reported as
// such. No connection is reused, no redirect is followed, and the only headers sent
// besides the caller's are Host, User-Agent, Accept-Encoding (what the client decodes),
// Content-Length for a body and "Connection: close".
namespace CurlHttp {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method; // "GET" or "POST"
    QByteArray url;
    HeaderList headers; // sent in this order
    QByteArray body; // sent as it is with a POST
    std::chrono::milliseconds timeout{60000}; // 0: none
    // The exchange ends as a timeout when no byte has come for this long (whole seconds;
    // 0: never), and so does a connection not made within it: for files, whose whole
    // transfer may rightly take longer than any limit.
    std::chrono::milliseconds stallTimeout{0};
    // Offer the content encodings libcurl decodes, and decode them. Off for files, whose
    // bytes are counted against the announced length.
    bool decodeContent = true;
};

struct Outcome {
    enum class Failure {
        None,
        Connect, // no connection, refused, reset or closed before the answer began, unknown host
        Timeout, // no complete answer within the time limit
        CutAnswer, // the answer began and the connection closed before its end
        Other, // anything else (a TLS failure, a malformed URL): not worth another attempt
    };
    Failure failure = Failure::None;
    QString error; // what went wrong, in words
    int code = 0; // libcurl's result code
    // The connection closed in good order after the request went out, before any answer
    // (a failure Other: the server may have acted on it). A GET may be sent again.
    bool closedBeforeAnswer = false;
    int status = 0;
    HeaderList headers; // of the final answer, in the order they came
    QByteArray body; // decoded from its content encoding
};

// Free room kept after a body whose length was announced (up to kReservedBodyMax), so that a
// JSON parser that reads a little past the end can take the body in place, without a copy.
inline constexpr qsizetype kBodyPadding = 64;
inline constexpr qsizetype kReservedBodyMax = qsizetype(256) * 1024 * 1024;

// Runs one exchange. Never throws for what happens on the wire: the outcome says.
QCoro::Task<Outcome> perform(Request request);

// What an exchange hands over as its answer comes in, instead of keeping it: for files.
struct AnswerHandlers {
    // The answer's head: status, reason phrase and headers.
    std::function<void(int status, const QByteArray &reason, const HeaderList &headers)> head;
    // A piece of the body; false stops the exchange, which then ends as a failure.
    std::function<bool(const char *data, qsizetype size)> body;
};

// One exchange run to its end on the calling thread, which it blocks: libcurl's own loop, no
// event loop, for a thread that has nothing else to do (a file download). The handlers run
// on that thread as the answer comes in; the outcome (its body empty) is returned. cancel() may come from any thread: the exchange ends at once as a failure, and
// so does any later run().
class Blocking {
public:
    Blocking();
    ~Blocking();
    Blocking(const Blocking &) = delete;
    Blocking &operator=(const Blocking &) = delete;

    Outcome run(Request request, const AnswerHandlers &handlers);
    void cancel();

private:
    void *m_multi = nullptr;
    std::atomic<bool> m_cancelled{false};
};

// "Lumeno-Desktop/<version> (<operating system>)".
QByteArray userAgent();

} // namespace CurlHttp
