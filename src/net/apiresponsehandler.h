#pragma once

#include "core/logger.h"
#include "restapiservice.h"
#include "result.h"

#include <QList>
#include <QString>
#include <functional>
#include <simdjson.h>
#include <stdexcept>
#include <type_traits>

// Raised when an answer cannot be read at all: its body is not JSON, a server message is
// not a text, a record was expected and there is none, a list element is not an object.
class ResponseError : public std::runtime_error {
public:
    explicit ResponseError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Turns the answers of the REST API into results: a failure by the status, or the value
// decoded from the payload found at a dotted path.
class ApiResponseHandler {
public:
    template <typename T>
    using Decoder = std::function<T(const simdjson::dom::object &)>;

    // One record (or nothing, for T = None). May raise ResponseError or the decoder's error.
    template <typename T>
    static Result<T> handleSingleResponse(const RestResponse &response, const Decoder<T> &decode = {},
                                          const QString &jsonPath = {});

    // A list of records at jsonPath (a bare list body is taken whole).
    template <typename T>
    static Result<QList<T>> handleListResponse(const RestResponse &response, const Decoder<T> &decode,
                                               const QString &jsonPath);

    // The value at a dotted path ("data.user"); null when any step is missing or not an object.
    static simdjson::dom::element getNestedJsonValue(simdjson::dom::element root, const QString &path);

    static constexpr const char *kValidationError = "Validation error occurred";
    static constexpr const char *kServerError = "Server error occurred";
    static constexpr const char *kUnknownError = "An unknown error occurred";
    static constexpr const char *kSingleShapeError =
        "Expected a Map<String, dynamic> but received something else or null";
    static constexpr const char *kListShapeError = "Expected a list but received something else";

    // A JSON null, for keys that are missing.
    static simdjson::dom::element nullValue();
    // The parsed body; the parser must outlive the element.
    static simdjson::dom::element parseBody(const RestResponse &response, simdjson::dom::parser &parser);
    // The parser of this thread. It keeps its buffers between answers: an answer is parsed
    // and decoded in one go, before the next one can start on this thread.
    static simdjson::dom::parser &threadParser();
    // "message", else "error", else the default; raises when the value found is not a text.
    static QString serverMessage(simdjson::dom::element body, const char *fallback);
    // A failure for a status outside 200..299 (the single-record path checks authentication first).
    static Failure failureForStatus(int status, simdjson::dom::element body);

    // What an answer "Unauthenticated." to a single-record request does (the signed-in
    // user's controller logs the user out): set by whoever owns the session, cleared with
    // nothing. Without one, such an answer is only a failure.
    static void setUnauthenticatedHandler(std::function<void()> handler);

private:
    static void logOutForAuthFailure();
};

template <typename T>
Result<T> ApiResponseHandler::handleSingleResponse(const RestResponse &response, const Decoder<T> &decode,
                                                   const QString &jsonPath)
{
    const simdjson::dom::element body = parseBody(response, threadParser());
    const int status = response.statusCode();
    if (status >= 400 && status <= 499) {
        const QString message = serverMessage(body, kValidationError);
        qCDebug(lcNet).noquote() << "Error Message: " + message;
        std::string_view raw;
        if (body.is_object() && body["message"].get_string().get(raw) == simdjson::SUCCESS
            && std::string_view(raw).find("Unauthenticated") != std::string_view::npos) {
            logOutForAuthFailure();
            return AuthFailure(message);
        }
        return ValidationFailure(message);
    }
    if (status < 200 || status > 299)
        return failureForStatus(status, body);

    const simdjson::dom::element payload =
        !jsonPath.isEmpty() && body.is_object() ? getNestedJsonValue(body, jsonPath) : body;
    if constexpr (std::is_same_v<T, None>) {
        return None{};
    } else {
        if (payload.is_null())
            throw ResponseError(QStringLiteral("The answer holds no record"));
        if (payload.is_object() && decode)
            return decode(payload.get_object().value_unsafe());
        return ParsingFailure(QString::fromLatin1(kSingleShapeError));
    }
}

template <typename T>
Result<QList<T>> ApiResponseHandler::handleListResponse(const RestResponse &response, const Decoder<T> &decode,
                                                        const QString &jsonPath)
{
    const simdjson::dom::element body = parseBody(response, threadParser());
    const int status = response.statusCode();
    if (status < 200 || status > 299)
        return failureForStatus(status, body);
    const simdjson::dom::element payload = body.is_object() ? getNestedJsonValue(body, jsonPath) : body;
    simdjson::dom::array array;
    if (payload.get_array().get(array) != simdjson::SUCCESS)
        return ParsingFailure(QString::fromLatin1(kListShapeError));
    QList<T> items;
    items.reserve(qsizetype(array.size()));
    for (const simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS)
            throw ResponseError(QStringLiteral("An element of the list is not a JSON object"));
        items.append(decode(object));
    }
    return items;
}
