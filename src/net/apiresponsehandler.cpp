/*
 * Parses a response body into a simdjson tree, looks values up in it by dotted path, and turns
 * error statuses into failures carrying the server's own text. The elements handed around are
 * views into a parser's buffers, so a body must be read out before its parser takes the next one.
 * The sign-out callback is one process-wide slot, which stays empty until a handler is set.
 */
#include "apiresponsehandler.h"

#include "core/logger.h"
#include "models/json.h"

simdjson::dom::element ApiResponseHandler::parseBody(const RestResponse &response, simdjson::dom::parser &parser)
{
    const QByteArray &text = response.utf8Body();
    simdjson::dom::element root;
    // simdjson reads past the end of the text in blocks, so the spare capacity decides whether the
    // buffer can be parsed in place.
    const bool padded = text.capacity() - text.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    const auto error = parseJsonText(parser, std::string_view(text.constData(), size_t(text.size())), !padded, root);
    if (error != simdjson::SUCCESS)
        throw ResponseError(QStringLiteral("The server's answer is not valid JSON (%1)")
                                .arg(QString::fromUtf8(simdjson::error_message(error))));
    return root;
}

simdjson::dom::parser &ApiResponseHandler::threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

simdjson::dom::element ApiResponseHandler::nullValue()
{
    // The parser is static as well because the element points into its memory; a local one would
    // leave it dangling.
    static const simdjson::dom::element null = [] {
        static simdjson::dom::parser parser;
        return parser.parse(std::string_view("null")).value_unsafe();
    }();
    return null;
}

simdjson::dom::element ApiResponseHandler::getNestedJsonValue(simdjson::dom::element root, const QString &path)
{
    const simdjson::dom::element null = nullValue();
    simdjson::dom::element current = root;
    const QByteArray utf8 = path.toUtf8();
    // For "data.user" the loop enters "data", then "user". Arrays are not indexed: "items.0" gives
    // null, since an array is not an object.
    for (const QByteArray &segment : utf8.split('.')) {
        simdjson::dom::object object;
        if (current.get_object().get(object) != simdjson::SUCCESS)
            return null;
        simdjson::dom::element next;
        if (object.at_key(std::string_view(segment.constData(), size_t(segment.size()))).get(next) != simdjson::SUCCESS)
            return null;
        current = next;
    }
    return current;
}

QString ApiResponseHandler::serverMessage(simdjson::dom::element body, const char *fallback)
{
    simdjson::dom::object object;
    if (body.get_object().get(object) != simdjson::SUCCESS)
        return QString::fromLatin1(fallback);
    for (const char *key : {"message", "error"}) {
        simdjson::dom::element value;
        // A JSON null counts as missing, so {"message": null, "error": "Busy"} yields "Busy".
        if (object.at_key(key).get(value) != simdjson::SUCCESS || value.is_null())
            continue;
        std::string_view text;
        // A number under "message" raises here, even when "error" holds a text.
        if (value.get_string().get(text) != simdjson::SUCCESS)
            throw ResponseError(QStringLiteral("The server's \"%1\" is not a text").arg(QLatin1String(key)));
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return QString::fromLatin1(fallback);
}

Failure ApiResponseHandler::failureForStatus(int status, simdjson::dom::element body)
{
    if (status >= 400 && status <= 499)
        return ValidationFailure(serverMessage(body, kValidationError));
    if (status >= 500 && status <= 599)
        return ServerFailure(serverMessage(body, kServerError));
    // Reached by statuses outside 400..599, such as 302.
    return UnknownFailure(serverMessage(body, kUnknownError));
}

namespace {
std::function<void()> &unauthenticatedHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void ApiResponseHandler::setUnauthenticatedHandler(std::function<void()> handler)
{
    unauthenticatedHandler() = std::move(handler);
}

void ApiResponseHandler::logOutForAuthFailure()
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (const auto &handler = unauthenticatedHandler())
        handler();
    else
        qCWarning(lcNet) << "An answer \"Unauthenticated.\" with nobody signed in to log out";
}
