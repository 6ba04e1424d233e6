/*
 * Fetches the chapters of one course in three steps: check the connection, send the request,
 * decode the answer in the background. Exceptions derived from std::exception are turned into a
 * returned failure.
 */
#include "dcourseremotedatasource.h"

#include "core/logger.h"
#include "net/endpoints.h"
#include "net/remotelist.h"

DCourseRemoteDatasource::DCourseRemoteDatasource(ConnectivityService &connectivity, RestApiService &rest,
                                                 QObject *parent)
    : QObject(parent), NetworkMixin(connectivity), m_rest(&rest)
{}

QCoro::Task<Result<QList<ContentModel>>> DCourseRemoteDatasource::fetchCourseContent(QString courseId)
{
    // Copied before the first wait, so the request after it does not read the member.
    RestApiService *rest = m_rest;
    try {
        const bool connected = co_await isConnected();
        if (!connected)
            co_return NetworkFailure(noInternetConnection());
        RestResponse response = co_await rest->get(Endpoints::courseContent(courseId));
        // The whole body as text costs a copy of it: only when the log is on.
        if (logger().enabled())
            logger().debug(QStringLiteral("course content ") + response.text());
        // Awaited inside the try, so an error thrown while decoding reaches the catch below. The
        // response is moved away here, which is why the log line has to come first.
        co_return co_await RemoteList::decodeInBackground<ContentModel>(std::move(response), &ContentModel::fromJson,
                                                                        QStringLiteral("data"));
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        co_return UnknownFailure(QString::fromUtf8(error.what()));
    }
}
