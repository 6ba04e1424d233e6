#include "restapiservice.h"

#include "curlhttp.h"

#include "core/appconfig.h"
#include "core/logger.h"
#include "core/serviceregistry.h"
#include "store/hiveservices.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>
#include <cmath>
#include <qcoro/qcorotimer.h>
#include <simdjson.h>

namespace {
// Splits a content type into its media type and its charset parameter (both lower case).
std::pair<QByteArray, QByteArray> parseContentType(const QByteArray &contentType)
{
    // For example, application/json; Charset="UTF-8" gives application/json and utf-8. A missing
    // header gives two empty texts, and if charset is repeated the last one wins.
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray media = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype eq = parameter.indexOf('=');
        if (eq > 0 && parameter.left(eq).trimmed().toLower() == "charset") {
            charset = parameter.mid(eq + 1).trimmed().toLower();
            // The size check keeps a lone quote mark, which both starts and ends the text, from
            // counting as a quoted pair.
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    return {media, charset};
}

} // namespace

RestResponse::RestResponse(int status, Headers headers, QByteArray raw)
    : m_status(status), m_headers(std::move(headers)), m_raw(std::move(raw))
{}

QByteArray RestResponse::header(const QByteArray &name) const
{
    // The first match wins. A missing header and one with an empty value both come back empty.
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Converts on the first call and keeps the result in m_utf8, so the reference stays valid only as
// long as this response. Being const does not make that first call read-only: it must not run on
// two threads at once. When the conversion throws, nothing is kept and the next call tries again.
const QByteArray &RestResponse::utf8Body() const
{
    if (m_utf8)
        return *m_utf8;
    const auto [media, charset] = parseContentType(header("Content-Type"));
    // JSON without a charset counts as UTF-8; another media type without one falls through to
    // Latin-1 below.
    const bool utf8 = charset == "utf-8" || charset == "utf8" || (charset.isEmpty() && media == "application/json");
    if (utf8) {
        if (!simdjson::validate_utf8(m_raw.constData(), size_t(m_raw.size())))
            throw RestError(RestError::Kind::Other, QStringLiteral("The answer is not valid UTF-8 text"));
        // Room after the text lets the JSON parser read it in place. The transport leaves that
        // room after a body of announced length: then the body itself is used, shared.
        static_assert(qsizetype(simdjson::SIMDJSON_PADDING) <= CurlHttp::kBodyPadding);
        // A body announced as 1000 bytes was given room for at least 1064, so it passes. One that
        // came without a length, or outgrew it when decompressed, may lack the room and is copied
        // below.
        if (m_raw.capacity() - m_raw.size() >= qsizetype(simdjson::SIMDJSON_PADDING)) {
            m_utf8 = m_raw;
            return *m_utf8;
        }
        QByteArray padded;
        padded.reserve(m_raw.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        padded.append(m_raw);
        m_utf8 = std::move(padded);
        return *m_utf8;
    }
    std::optional<QStringConverter::Encoding> encoding;
    if (!charset.isEmpty())
        encoding = QStringConverter::encodingForName(charset.constData());
    // A charset that Qt has no encoding for is read as Latin-1 too, rather than refused.
    if (!encoding || *encoding == QStringConverter::Latin1) {
        // Latin-1 maps every byte to a character: it cannot fail.
        m_utf8 = QString::fromLatin1(m_raw).toUtf8();
        m_utf8->reserve(m_utf8->size() + qsizetype(simdjson::SIMDJSON_PADDING));
        return *m_utf8;
    }
    QStringDecoder decoder(*encoding);
    const QString text = decoder.decode(m_raw);
    if (decoder.hasError())
        throw RestError(RestError::Kind::Other,
                        QStringLiteral("The answer is not valid %1 text").arg(QString::fromLatin1(charset)));
    m_utf8 = text.toUtf8();
    // Converting gives no promise of spare room, so the parser's padding is reserved afterwards.
    m_utf8->reserve(m_utf8->size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return *m_utf8;
}

RestApiService::RestApiService(HiveServices *hive, QObject *parent) : QObject(parent), m_hive(hive) {}

RestApiService &RestApiService::shared()
{
    static RestApiService *service = new RestApiService;
    return *service;
}

HiveServices *RestApiService::hive() const
{
    // A store given at construction comes first. Otherwise the registry is asked on every call, so
    // a store registered later is still found; callers must handle null.
    if (m_hive)
        return m_hive;
    if (registry().isRegistered<HiveServices>())
        return registry().find<HiveServices>();
    return nullptr;
}

QCoro::Task<> RestApiService::tokenLoaded() const
{
    // The first requests of a run may come before the credential store has answered. A
    // token known already (one set in this run) is read at once, before the caller goes on:
    // the logout request carries the token that is cleared right after it starts.
    if (HiveServices *store = hive(); store && !store->vault().isKnown())
        co_await store->vault().whenKnown();
}

Headers RestApiService::getHeaders() const
{
    // Without a store the language is "ar", and without a token the header reads "Bearer null"
    // instead of being left out.
    HiveServices *store = hive();
    const std::optional<QString> token = store ? store->getToken() : std::nullopt;
    const QString language = store ? store->getLanguage() : QStringLiteral("ar");
    return {
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"Authorization", "Bearer " + (token ? token->toUtf8() : QByteArray("null"))},
        {"x-locale", language.toUtf8()},
        {"x-api-key", AppConfig::instance().apiKey().toUtf8()},
    };
}

QByteArray RestApiService::formEncode(const QueryParameters &parameters)
{
    const auto encode = [](const QString &text) {
        QByteArray out;
        const QByteArray utf8 = text.toUtf8();
        static const char hex[] = "0123456789ABCDEF";
        for (const char c : utf8) {
            // Unsigned, because a negative char would give a negative index into the hex table for
            // bytes above 0x7F.
            const auto u = static_cast<unsigned char>(c);
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '*' || u == '-'
                || u == '.' || u == '_' || u == '~') {
                out += c;
            } else if (u == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[u >> 4];
                out += hex[u & 0xF];
            }
        }
        return out;
    };
    // Pairs keep their order and repeated keys are all sent. The value "a b&é" becomes
    // a+b%26%C3%A9.
    QByteArray query;
    for (const auto &[key, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += encode(key) + '=' + encode(value);
    }
    return query;
}

QString RestApiService::maskedHeaders(const Headers &headers)
{
    QStringList entries;
    for (const auto &[key, value] : headers) {
        // The match is case-sensitive and relies on the spelling used in getHeaders(). A new
        // secret header has to be added here as well, or post() logs its value.
        const bool secret = key == "Authorization" || key == "x-api-key";
        entries << QString::fromUtf8(key) + QStringLiteral(": ")
                + (secret ? QStringLiteral("****") : QString::fromUtf8(value));
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

std::chrono::microseconds RestApiService::delayFor(int attempt, double u, const RestPolicy &policy)
{
    // Doubles with each attempt, starting at twice the base delay; the limit of 31 keeps the power
    // bounded. With a base of 200 ms, a factor of 0.25 and attempt 1, u = 0 gives 300 ms, u = 0.5
    // gives 400 ms, and u near 1 approaches 500 ms.
    const double exponent = std::min(attempt, 31);
    const double base = std::chrono::duration<double, std::micro>(policy.baseDelay).count() * std::pow(2.0, exponent);
    const double scattered = base * (1.0 + policy.randomizationFactor * (2.0 * u - 1.0));
    const auto delay = std::chrono::microseconds(std::llround(scattered));
    // The cap comes after the scattering, so no wait exceeds maxDelay.
    return std::min<std::chrono::microseconds>(delay, policy.maxDelay);
}

QCoro::Task<RestResponse> RestApiService::get(QString path, QueryParameters queryParameters)
{
    // No slash is put between base and path. A path with a query of its own, such as
    // Endpoints::blogs(), must come with empty parameters, since a "?" is added whenever there are
    // some.
    QByteArray url = AppConfig::instance().apiBaseUrl().toUtf8() + path.toUtf8();
    if (!queryParameters.isEmpty())
        url += '?' + formEncode(queryParameters);
    co_await tokenLoaded();
    Headers headers = getHeaders();
    logger().debug(QStringLiteral("GET fullUrl: ") + QString::fromUtf8(url));
    co_return co_await send("GET", url, std::move(headers), {});
}

QCoro::Task<RestResponse> RestApiService::post(QString path, std::optional<nlohmann::ordered_json> body)
{
    const QByteArray url = AppConfig::instance().apiBaseUrl().toUtf8() + path.toUtf8();
    co_await tokenLoaded();
    Headers headers = getHeaders();
    logger().debug(QStringLiteral("POST fullUrl: ") + QString::fromUtf8(url) + QStringLiteral("\nHeaders: ")
                   + maskedHeaders(headers));
    // Encoded once; every attempt sends the same bytes. No body is the JSON null.
    const std::string encoded = body ? body->dump() : std::string("null");
    co_return co_await send("POST", url, std::move(headers), QByteArray::fromStdString(encoded));
}

QCoro::Task<RestResponse> RestApiService::send(QByteArray verb, QByteArray url, Headers headers, QByteArray body)
{
    const RestPolicy policy = m_policy;
    for (int attempt = 1;; ++attempt) {
        // Each attempt is one exchange on a connection of its own, closed at its end.
        // A named request: GCC destroys the temporaries of a braced argument in a co_await twice.
        CurlHttp::Request request{verb, url, headers, body, policy.attemptTimeout};
        CurlHttp::Outcome outcome = co_await CurlHttp::perform(std::move(request));
        std::optional<RestError> failure;
        switch (outcome.failure) {
        case CurlHttp::Outcome::Failure::None:
            co_return RestResponse(outcome.status, std::move(outcome.headers), std::move(outcome.body));
        case CurlHttp::Outcome::Failure::Timeout:
            failure.emplace(RestError::Kind::Timeout,
                            QStringLiteral("No answer from the server within %1 seconds")
                                .arg(std::chrono::duration<double>(policy.attemptTimeout).count()));
            break;
        case CurlHttp::Outcome::Failure::CutAnswer:
            // The answer had begun: a connection lost in its middle is not tried again.
            failure.emplace(RestError::Kind::Other,
                            QStringLiteral("The connection closed before the whole answer arrived: ") + outcome.error);
            break;
        case CurlHttp::Outcome::Failure::Connect: failure.emplace(RestError::Kind::Socket, outcome.error); break;
        case CurlHttp::Outcome::Failure::Other: failure.emplace(RestError::Kind::Other, outcome.error); break;
        }
        if (attempt >= policy.maxAttempts || failure->kind() == RestError::Kind::Other) {
            qCDebug(lcNet).noquote() << verb << "failed after" << attempt << "attempt(s):" << failure->what();
            throw *failure;
        }
        const auto wait = delayFor(attempt, QRandomGenerator::global()->generateDouble(), policy);
        qCDebug(lcNet).noquote() << verb << "attempt" << attempt << "failed:" << failure->what() << "- next in"
                                 << wait.count() / 1000 << "ms";
        // A precise timer: a coarse one may end up to 5 % early, shorter than the back-off
        // (QCoro::sleepFor starts a coarse one). Awaited as a timer, not through its
        // timeout signal, whose private tag the signal awaiter would copy from a null reference.
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
        co_await timer;
    }
}
