/*
 * Reads the review flag, the user's profile and several course lists, and sends the logout. The
 * list fetches hand RemoteList an address, a query and a JSON path; the other operations call the
 * REST service themselves. Errors leave in different ways: isReviewing turns them into false,
 * getUserDataDesktop reports those raised after its request as a failure, and logout passes them
 * on to its caller.
 */
#include "sharedremotedatasources.h"

#include "core/logger.h"
#include "net/apiresponsehandler.h"
#include "net/endpoints.h"
#include "net/remotelist.h"

#include <simdjson.h>

SharedRemoteDatasources::SharedRemoteDatasources(ConnectivityService &connectivity, RestApiService &rest,
                                                 QObject *parent)
    : QObject(parent), NetworkMixin(connectivity), m_rest(&rest)
{}

bool SharedRemoteDatasources::readReviewFlag(const RestResponse &response)
{
    // The element is a view into the parser's document, so the whole reading is done here, with no
    // suspension or second parse in between.
    const simdjson::dom::element body = ApiResponseHandler::parseBody(response, ApiResponseHandler::threadParser());
    simdjson::dom::element value = body;
    // A body that is JSON null skips the walk and ends as false without an exception.
    if (!body.is_null()) {
        // Taking a member of anything but an object is an error, which reads as false.
        for (const char *key : {"data", "is_reviewing"}) {
            simdjson::dom::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS)
                throw ResponseError(QStringLiteral("The review answer is not an object"));
            // A missing key goes on as null. {"data": {}} therefore gives false quietly, whereas
            // {} makes "data" null, which fails the object test in the next round and throws.
            if (object.at_key(key).get(value) != simdjson::SUCCESS)
                value = ApiResponseHandler::nullValue();
        }
    }
    logger().info(QStringLiteral("value is: ") + (value.is_null() ? QStringLiteral("null") : jsonTextForm(value)));
    bool flag = false;
    int64_t integer = 0;
    std::string_view text;
    if (value.get_bool().get(flag) == simdjson::SUCCESS)
        return flag;
    // The type test keeps out numbers with a fraction part: 1 is true, while 2 and 1.0 both end as
    // false.
    if (value.is_int64() && value.get_int64().get(integer) == simdjson::SUCCESS)
        return integer == 1;
    // Text counts too: "1", "true" and "TRUE" are true, "yes" and "" are false.
    if (value.get_string().get(text) == simdjson::SUCCESS) {
        const QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return string == QLatin1String("1") || string.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

QCoro::Task<bool> SharedRemoteDatasources::isReviewing()
{
    // Any standard exception, including the one readReviewFlag throws for a wrong shape, means
    // that the review mode stays off.
    try {
        const RestResponse response = co_await m_rest->get(Endpoints::isInReview);
        co_return readReviewFlag(response);
    } catch (const std::exception &error) {
        qCDebug(lcNet).noquote() << "The review flag could not be read:" << error.what();
        co_return false;
    }
}

QCoro::Task<Result<UserModel>> SharedRemoteDatasources::getUserDataDesktop()
{
    // Stands outside the try, so an exception of the request itself reaches the awaiting caller,
    // while one raised in reading the answer becomes an UnknownFailure.
    const RestResponse response = co_await m_rest->get(Endpoints::profileSetting);
    try {
        const bool connected = co_await isConnected();
        if (!connected)
            co_return NetworkFailure(noInternetConnection());
        co_return ApiResponseHandler::handleSingleResponse<UserModel>(response, &UserModel::fromJson,
                                                                      QStringLiteral("data.user"));
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        co_return UnknownFailure(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> SharedRemoteDatasources::logout()
{
    co_await m_rest->post(Endpoints::logout);
}

QueryParameters SharedRemoteDatasources::classesQuery(const ClassesOptions &options)
{
    // Pages hold 10 entries and offset is sent as given. With offset 20, free set and filter
    // options a and b, the query is offset=20, limit=10, free=1, filter_option[0]=a,
    // filter_option[1]=b.
    QueryParameters query{{QStringLiteral("offset"), QString::number(options.offset)},
                          {QStringLiteral("limit"), QStringLiteral("10")}};
    const QString set = QStringLiteral("1");
    const std::pair<const char *, bool> flags[] = {{"upcoming", options.upcoming},
                                                   {"free", options.free},
                                                   {"discount", options.discount},
                                                   {"downloadable", options.downloadable},
                                                   {"reward", options.reward}};
    // A flag that is off is left out, not sent as "0".
    for (const auto &[name, on] : flags) {
        if (on)
            query.append({QString::fromLatin1(name), set});
    }
    if (options.sort)
        query.append({QStringLiteral("sort"), *options.sort});
    for (qsizetype i = 0; i < options.filterOption.size(); ++i)
        query.append({QStringLiteral("filter_option[%1]").arg(i), options.filterOption.at(i).toString()});
    return query;
}

QCoro::Task<Result<QList<CourseModel>>> SharedRemoteDatasources::fetchClasses(ClassesOptions options)
{
    // Address and JSON path must switch together, because the bundles lie one level deeper in
    // their answer than the courses do.
    return RemoteList::fetch<CourseModel>(*this, *m_rest, options.bundle ? Endpoints::bundles : Endpoints::courses,
                                          classesQuery(options),
                                          options.bundle ? QStringLiteral("data.bundles") : QStringLiteral("data"));
}

QCoro::Task<Result<QList<CourseModel>>> SharedRemoteDatasources::fetchFeaturedCourses()
{
    return RemoteList::fetch<CourseModel>(*this, *m_rest, Endpoints::featuredCourses, {}, QStringLiteral("data"));
}

QCoro::Task<Result<QList<Datum>>> SharedRemoteDatasources::fetchPackages()
{
    return RemoteList::fetch<Datum>(*this, *m_rest, Endpoints::packages, {}, QStringLiteral("data"));
}
