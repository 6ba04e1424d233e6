/*
 * Sends the blog's requests through a REST service and turns the answers into records or a yes or
 * no. Reads go through getBlogPage or categories into readList; writes build a JSON body and go
 * through post. Both paths accept an answer by way of successfulObject, which is given the
 * thread's shared parser, so a parsed value must be used up before the next parse or co_await.
 * Standard exceptions from a request end here: they are logged at debug level and become the empty
 * or false result.
 */
#include "blogremotedatasource.h"

#include "core/logger.h"
#include "models/json.h"
#include "net/apiresponsehandler.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"

#include <exception>

namespace {

// The body parsed as a JSON object whose "success" is the boolean true; else nothing.
std::optional<simdjson::dom::object> successfulObject(simdjson::dom::parser &parser, const QByteArray &utf8Body)
{
    // The object handed back points into the parser's memory and holds only until that parser
    // parses again.
    simdjson::dom::element root;
    simdjson::dom::object object;
    if (parseJsonText(parser, std::string_view(utf8Body.constData(), std::size_t(utf8Body.size())), true, root)
            != simdjson::SUCCESS
        || root.get(object) != simdjson::SUCCESS)
        return std::nullopt;
    bool success = false;
    // The read is strict about type: a "success" of 1 or "true" is refused like a missing one.
    if (object["success"].get(success) != simdjson::SUCCESS || !success)
        return std::nullopt;
    return object;
}

} // namespace

BlogRemoteDatasource::BlogRemoteDatasource(RestApiService *rest) : m_rest(rest) {}

RestApiService &BlogRemoteDatasource::rest() const
{
    // The shared service is looked up at each request, so constructing a datasource without one
    // does not touch it.
    return m_rest ? *m_rest : RestApiService::shared();
}

template <class Record>
QList<Record> BlogRemoteDatasource::readList(const QByteArray &utf8Body)
{
    QList<Record> list;
    const auto object = successfulObject(ApiResponseHandler::threadParser(), utf8Body);
    if (!object)
        return list;
    simdjson::dom::array data;
    if (object->at_key("data").get(data) != simdjson::SUCCESS)
        return list; // missing, or not a list
    for (const simdjson::dom::element element : data) {
        simdjson::dom::object item;
        if (element.get(item) != simdjson::SUCCESS)
            break;
        try {
            // A throwing fromJson appends nothing: if the third of five elements fails, the list
            // returned holds the first two.
            list.append(Record::fromJson(item));
        } catch (const DecodeError &error) {
            qCDebug(lcNet).noquote() << "A blog list stops at an element that does not decode:" << error.what();
            break;
        }
    }
    return list;
}

// The template's body is in this source file, so each record type used elsewhere needs an
// instantiation here or it will not link.
template QList<BlogModel> BlogRemoteDatasource::readList<BlogModel>(const QByteArray &);
template QList<BasicModel> BlogRemoteDatasource::readList<BasicModel>(const QByteArray &);

QCoro::Task<QList<BlogModel>> BlogRemoteDatasource::getBlog(int offset) const
{
    const std::optional<QList<BlogModel>> page = co_await getBlogPage(offset);
    co_return page.value_or(QList<BlogModel>());
}

// After the co_await only locals and static functions are used, since the owner of this datasource
// may be gone by then. Keep member access before it.
QCoro::Task<std::optional<QList<BlogModel>>> BlogRemoteDatasource::getBlogPage(int offset) const
{
    // Offset 20 asks for blogs?offset=20&limit=10.
    try {
        // The query goes in the path as it stands; no query parameters.
        const RestResponse response =
            co_await rest().get(QStringLiteral("blogs?offset=%1&limit=%2").arg(offset).arg(kPageSize));
        const QByteArray body = response.utf8Body();
        const auto object = successfulObject(ApiResponseHandler::threadParser(), body);
        simdjson::dom::array data;
        // This check tells a refused answer from an empty page, which readList alone would both
        // give as an empty list.
        if (!object || object->at_key("data").get(data) != simdjson::SUCCESS)
            co_return std::nullopt;
        // The body is parsed a second time by the same parser, so object and data are no longer
        // valid once readList starts.
        co_return readList<BlogModel>(body);
    } catch (const std::exception &error) {
        qCDebug(lcNet).noquote() << "The blog page could not be read:" << error.what();
        co_return std::nullopt;
    }
}

QCoro::Task<QList<BasicModel>> BlogRemoteDatasource::categories() const
{
    try {
        const RestResponse response = co_await rest().get(QStringLiteral("blogs/categories"));
        co_return readList<BasicModel>(response.utf8Body());
    } catch (const std::exception &error) {
        qCDebug(lcNet).noquote() << "The blog categories could not be read:" << error.what();
        co_return QList<BasicModel>();
    }
}

QCoro::Task<bool> BlogRemoteDatasource::saveComments(qint64 itemId, std::optional<qint64> replyId,
                                                     QString comment) const
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["item_id"] = itemId;
    body["item_name"] = "blog";
    body["comment"] = comment.toStdString();
    // The key is sent in either case: a comment that replies to nothing carries "reply_id" as
    // null.
    body["reply_id"] = replyId ? nlohmann::ordered_json(*replyId) : nlohmann::ordered_json();
    co_return co_await post(QStringLiteral("panel/comments"), std::move(body), true);
}

QCoro::Task<bool> BlogRemoteDatasource::reportComments(qint64 commentId, QString message) const
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["message"] = message.toStdString();
    co_return co_await post(QStringLiteral("panel/comments/%1/report").arg(commentId), std::move(body), false);
}

QCoro::Task<bool> BlogRemoteDatasource::post(QString path, nlohmann::ordered_json body, bool logBody) const
{
    try {
        const RestResponse response = co_await rest().post(std::move(path), std::move(body));
        const QByteArray &utf8 = response.utf8Body();
        // What is logged is the server's answer, not the body sent, and it is logged before it is
        // judged, so refusals appear too.
        if (logBody)
            logger().debug(QString::fromUtf8(utf8));
        const auto object = successfulObject(ApiResponseHandler::threadParser(), utf8);
        if (!object)
            co_return false;
        // The server's words, in their text form; none gives the empty text.
        const simdjson::dom::element message = jsonValueAt(*object, "message");
        ToastUtils::showSuccess(message.is_null() ? QString() : jsonTextForm(message));
        co_return true;
    } catch (const std::exception &error) {
        qCDebug(lcNet).noquote() << "The blog post did not go through:" << error.what();
        co_return false;
    }
}
