/*
 * Sends the four sign-in requests (login, sending a code, checking it, resetting the password) and
 * turns each answer into a Result. Each method is a coroutine that builds a JSON body, awaits the
 * REST service and maps the status and body to a value or a failure. Standard exceptions raised
 * inside the try blocks become failures carrying the exception's text, so callers read the Result
 * instead of catching them. Login alone checks the connection first and stores the access token.
 */
#include "dauthremotedatasource.h"

#include "core/logger.h"
#include "net/apiresponsehandler.h"
#include "net/endpoints.h"
#include "net/toastutils.h"
#include "store/hiveservices.h"

namespace {
using json = nlohmann::ordered_json;

// The body with the access token taken out, for the log. A body longer than a log entry
// holds is not parsed a second time for it, only measured.
QString withoutToken(const QByteArray &body)
{
    // Compared in bytes, while the limit is named in characters; the text returned here gives the
    // size and none of the content.
    if (body.size() > Logger::kMaxEntryChars)
        return QStringLiteral("<an answer of %1 bytes>").arg(body.size());
    // The last argument turns exceptions off: a malformed body comes back as a discarded value,
    // tested next, and does not disturb the login being logged.
    json document = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (document.is_discarded())
        return QStringLiteral("<not JSON>");
    if (document.is_object() && document.contains("data") && document["data"].is_object())
        document["data"].erase("token");
    return QString::fromStdString(document.dump());
}
} // namespace

// Neither pointer is owned. Both services must outlive this object and also any request still
// running, since the coroutines go on using them after a suspension.
DAuthRemoteDatasource::DAuthRemoteDatasource(HiveServices *hive, ConnectivityService &connectivity,
                                             RestApiService &rest, QObject *parent)
    : QObject(parent), NetworkMixin(connectivity), m_hive(hive), m_rest(&rest)
{}

QCoro::Task<Result<UserModel>> DAuthRemoteDatasource::login(QString username, QString password, QString countryCode)
{
    // Copied into the coroutine before the first suspension, so the code after a co_await does not
    // read members of an object that may be gone by then. The parameters are taken by value for
    // the same reason.
    HiveServices *hive = m_hive;
    RestApiService *rest = m_rest;
    const bool connected = co_await isConnected();
    if (!connected)
        co_return NetworkFailure(noInternetConnection());
    try {
        const json body = {{"username", username.toStdString()},
                           {"password", password.toStdString()},
                           {"country_code", countryCode.toStdString()}};
        const RestResponse response = co_await rest->post(Endpoints::login, body);
        // The simdjson elements below are views into the parser's document, which its next parse
        // overwrites. The token is therefore copied into a QString at once, and nothing is awaited
        // while the views are in use.
        const simdjson::dom::element root = ApiResponseHandler::parseBody(response, ApiResponseHandler::threadParser());
        simdjson::dom::element data;
        // A missing or null "data" is passed over and leaves the stored token as it was. A present
        // one of another type, such as a list, raises an error.
        if (root.is_object() && root["data"].get(data) == simdjson::SUCCESS && !data.is_null()) {
            simdjson::dom::object dataObject;
            if (data.get_object().get(dataObject) != simdjson::SUCCESS)
                throw ResponseError(QStringLiteral("The login answer's \"data\" is not an object"));
            simdjson::dom::element token;
            if (dataObject["token"].get(token) == simdjson::SUCCESS && !token.is_null()) {
                std::string_view text;
                if (token.get_string().get(text) != simdjson::SUCCESS)
                    throw ResponseError(QStringLiteral("The login answer's token is not a text"));
                // Kept before the status is looked at.
                hive->setToken(QString::fromUtf8(text.data(), qsizetype(text.size())));
            }
        }
        // Checked here because withoutToken() parses and writes out the body again, which is
        // wasted work when logging is off.
        if (logger().enabled())
            logger().debug(QStringLiteral("USER DATA: ") + withoutToken(response.utf8Body()));
        // Judges the whole answer again, so a login can end in a failure after its token has been
        // stored.
        co_return ApiResponseHandler::handleSingleResponse<UserModel>(response, &UserModel::fromJson,
                                                                      QStringLiteral("data.user"));
    } catch (const std::exception &error) {
        logger().debug(QStringLiteral("ERROR ") + QString::fromUtf8(error.what()));
        co_return AuthFailure(QString::fromUtf8(error.what()));
    }
}

// Only 200 and 201 count as sent, and their body is not read. For another status the failure's
// message is the text form of the answer's JSON.
QCoro::Task<Result<None>> DAuthRemoteDatasource::sendOtp(QString identifier, QString countryCode)
{
    RestApiService *rest = m_rest;
    try {
        const json body = {{"mobile", identifier.toStdString()}, {"country_code", countryCode.toStdString()}};
        const RestResponse response = co_await rest->post(Endpoints::sendOtp, body);
        logger().debug(QStringLiteral("send-otp status: %1").arg(response.statusCode()));
        if (response.statusCode() == 200 || response.statusCode() == 201)
            co_return None{};
        const simdjson::dom::element root = ApiResponseHandler::parseBody(response, ApiResponseHandler::threadParser());
        co_return UnknownFailure(jsonTextForm(root));
    } catch (const std::exception &error) {
        logger().debug(QString::fromUtf8(error.what()));
        co_return UnknownFailure(QString::fromUtf8(error.what()));
    }
}

// The code comes first and the identifier last, unlike in sendOtp(). All are QString, so the
// compiler does not notice swapped arguments.
QCoro::Task<Result<None>> DAuthRemoteDatasource::verifyOtp(QString code, QString countryCode, QString identifier)
{
    RestApiService *rest = m_rest;
    try {
        const json body = {{"code", code.toStdString()},
                           {"mobile", identifier.toStdString()},
                           {"country_code", countryCode.toStdString()}};
        const RestResponse response = co_await rest->post(Endpoints::validateUser, body);
        logger().debug(response.text());
        co_return ApiResponseHandler::handleSingleResponse<None>(response);
    } catch (const std::exception &error) {
        co_return UnknownFailure(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<Result<None>> DAuthRemoteDatasource::resetMobilePassword(QString countryCode, QString mobile, QString code,
                                                                     QString password)
{
    RestApiService *rest = m_rest;
    // Both ways to fail, an error answer and an exception, fill these two variables, so the
    // message is shown and logged in one place after the try block.
    QString failure;
    bool refused = false;
    try {
        logger().debug(QStringLiteral("reset-password-mobile for %1 (country code %2)").arg(mobile, countryCode));
        // Both password fields carry the same string, so the server cannot detect a mismatch
        // between two typed passwords from this request.
        const json body = {{"mobile", mobile.toStdString()},
                           {"country_code", countryCode.toStdString()},
                           {"password", password.toStdString()},
                           {"password_confirmation", password.toStdString()},
                           {"code", code.toStdString()}};
        const RestResponse response = co_await rest->post(Endpoints::resetPasswordMobile, body);
        logger().debug(
            QStringLiteral("reset-password-mobile answered %1: %2").arg(response.statusCode()).arg(response.text()));
        if (response.statusCode() == 200 || response.statusCode() == 201)
            co_return None{};
        // Set before the body is parsed, so it survives an exception from the parser. A 422 whose
        // body is not JSON still ends as ValidationFailure, while a 500 ends as UnknownFailure.
        refused = response.statusCode() >= 400 && response.statusCode() <= 499;
        const simdjson::dom::element root = ApiResponseHandler::parseBody(response, ApiResponseHandler::threadParser());
        // The server's own message is preferred; the general text for the status is used only when
        // that is empty.
        failure = ApiResponseHandler::serverMessage(root, "");
        if (failure.isEmpty())
            failure = ApiResponseHandler::failureForStatus(response.statusCode(), root).message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // This method shows its failure itself, unlike the other three, which only return theirs. A
    // caller that also displays the message would show it twice.
    ToastUtils::showError(failure);
    logger().debug(QStringLiteral("ERROR: ") + failure);
    // A refusal by the server (a 4xx answer) is told apart from a failed request.
    co_return refused ? ValidationFailure(failure) : UnknownFailure(failure);
}
