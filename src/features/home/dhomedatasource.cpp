/*
 * Fetches two lists and marks a notification as seen, through the REST service passed in. The list
 * fetches only name an address and a JSON path and hand back RemoteList's task, while
 * readNotification sends its own request and lets isSeenAccepted judge the answer.
 */
#include "dhomedatasource.h"

#include "core/logger.h"
#include "net/apiresponsehandler.h"
#include "net/endpoints.h"
#include "net/remotelist.h"

DHomeDatasource::DHomeDatasource(ConnectivityService &connectivity, RestApiService &rest, QObject *parent)
    : QObject(parent), NetworkMixin(connectivity), m_rest(&rest)
{}

QCoro::Task<Result<QList<PurchaseCourseModel>>> DHomeDatasource::fetchPurchasedCourses()
{
    return RemoteList::fetch<PurchaseCourseModel>(*this, *m_rest, Endpoints::purchases, {},
                                                  QStringLiteral("data.purchases"));
}

QCoro::Task<Result<QList<NotificationModel>>> DHomeDatasource::fetchNotifications()
{
    return RemoteList::fetch<NotificationModel>(*this, *m_rest, Endpoints::notifications, {},
                                                QStringLiteral("data.notifications"));
}

bool DHomeDatasource::isSeenAccepted(const RestResponse &response)
{
    // The element points into the parser's memory, so it is read to the end here, before anything
    // else is parsed with it.
    const simdjson::dom::element body = ApiResponseHandler::parseBody(response, ApiResponseHandler::threadParser());
    simdjson::dom::object object;
    if (body.get_object().get(object) != simdjson::SUCCESS)
        return false;
    bool success = false;
    // A missing key or a value of another type carries its error through get_bool, so {"success":
    // 1} gives false.
    return object["success"].get_bool().get(success) == simdjson::SUCCESS && success;
}

QCoro::Task<bool> DHomeDatasource::readNotification(qint64 id)
{
    // An exception ends as false, just as being offline does: the caller has a single refusal to
    // handle.
    try {
        const bool connected = co_await isConnected();
        if (!connected)
            co_return false;
        const RestResponse response = co_await m_rest->post(Endpoints::notificationSeen(id));
        logger().debug(QStringLiteral("jsonResponse: ") + response.text());
        co_return isSeenAccepted(response);
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        co_return false;
    }
}
