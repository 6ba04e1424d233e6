#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class HiveServices;

using Headers = QList<QPair<QByteArray, QByteArray>>;
// Query parameters in the order they are sent.
using QueryParameters = QList<QPair<QString, QString>>;

// An error of the request itself (no answer came): the message is what the user sees.
class RestError : public std::runtime_error {
public:
    enum class Kind {
        Socket, // the connection could not be made, was refused or reset, the host is unknown
        Timeout, // no complete answer within the attempt's time limit
        Other, // anything else: not worth another attempt
    };
    RestError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The answer of the server, whatever its status. The body is decoded from the character
// set of its content type when it is read: JSON without a character set as UTF-8, any
// other content without one as Latin-1. A body that is not valid in its character set
// raises an error when it is read.
class RestResponse {
public:
    RestResponse() = default;
    RestResponse(int status, Headers headers, QByteArray raw);

    int statusCode() const { return m_status; }
    const Headers &headers() const { return m_headers; }
    QByteArray header(const QByteArray &name) const;
    const QByteArray &rawBody() const { return m_raw; }
    // The body as UTF-8 bytes, with the JSON parser's padding reserved after them; throws
    // RestError when it is not valid in its character set.
    const QByteArray &utf8Body() const;
    QString text() const { return QString::fromUtf8(utf8Body()); }

private:
    int m_status = 0;
    Headers m_headers;
    QByteArray m_raw;
    mutable std::optional<QByteArray> m_utf8;
};

// How hard one call tries. The product's values; tests shorten them.
struct RestPolicy {
    std::chrono::milliseconds attemptTimeout{60000};
    int maxAttempts = 4;
    std::chrono::milliseconds baseDelay{200};
    double randomizationFactor = 0.25;
    std::chrono::milliseconds maxDelay{30000};
};

// The only way the client talks to the platform's REST API: GET and POST relative to the
// API base, with the five standard headers, a time limit per attempt and up to four
// attempts with a randomised exponential back-off. Any status is returned unexamined.
class RestApiService : public QObject {
    Q_OBJECT
public:
    explicit RestApiService(HiveServices *hive = nullptr, QObject *parent = nullptr);

    // The process-wide service, over the registered settings store.
    static RestApiService &shared();

    QCoro::Task<RestResponse> get(QString path, QueryParameters queryParameters = {});
    QCoro::Task<RestResponse> post(QString path, std::optional<nlohmann::ordered_json> body = std::nullopt);

    // The header values of this moment, in the order they are sent.
    Headers getHeaders() const;

    const RestPolicy &policy() const { return m_policy; }
    void setPolicy(const RestPolicy &policy) { m_policy = policy; }

    // The wait after the n-th failed attempt, for a uniform random u in [0, 1).
    static std::chrono::microseconds delayFor(int attempt, double u, const RestPolicy &policy);
    // key=value pairs joined by "&", each percent-encoded as in an HTML form; "~" stays plain.
    static QByteArray formEncode(const QueryParameters &parameters);
    // The header map as the POST debug line writes it, secrets masked.
    static QString maskedHeaders(const Headers &headers);

private:
    QCoro::Task<RestResponse> send(QByteArray verb, QByteArray url, Headers headers, QByteArray body);
    HiveServices *hive() const;
    // Ends once the token of this run is known (at once when it is).
    QCoro::Task<> tokenLoaded() const;

    HiveServices *m_hive;
    RestPolicy m_policy;
};
