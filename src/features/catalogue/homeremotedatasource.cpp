/*
 * Requests the instructors and passes the answer to the shared list decoder. Standard exceptions
 * thrown on the way, by the request or by the decoding, are turned into a failure result, so
 * callers test the result instead of catching.
 */
#include "homeremotedatasource.h"

#include "net/endpoints.h"
#include "net/remotelist.h"

HomeRemoteDatasource::HomeRemoteDatasource(ConnectivityService &connectivity, RestApiService &rest, QObject *parent)
    : QObject(parent), NetworkMixin(connectivity), m_rest(&rest)
{}

QCoro::Task<Result<QList<UserModel>>> HomeRemoteDatasource::fetchAllInstructors()
{
    RestApiService *rest = m_rest;
    try {
        RestResponse response = co_await rest->get(Endpoints::instructors);
        co_return co_await RemoteList::decodeInBackground<UserModel>(std::move(response), &UserModel::fromJson,
                                                                     QStringLiteral("data.users"));
    } catch (const std::exception &error) {
        co_return UnknownFailure(QString::fromUtf8(error.what()));
    }
}
