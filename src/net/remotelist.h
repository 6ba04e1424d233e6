#pragma once

#include "apiresponsehandler.h"
#include "core/connectivity.h"
#include "core/logger.h"
#include "restapiservice.h"
#include "result.h"

#include <QList>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace RemoteList {

// Decodes a list answer on a worker of the global thread pool, so that a large answer
// does not hold up the user-interface thread. The character-set check, the parse and
// every record's decoding run there; an error raised on the way is raised again here, on
// the caller's thread. The handler's list path touches no shared state, and each worker
// thread parses with a parser of its own.
template <typename T>
QCoro::Task<Result<QList<T>>> decodeInBackground(RestResponse response, ApiResponseHandler::Decoder<T> decode,
                                                 QString payloadPath)
{
    struct Outcome {
        Result<QList<T>> result;
        std::exception_ptr error;
    };
    auto work = [response = std::move(response), decode = std::move(decode),
                 payloadPath = std::move(payloadPath)]() -> Outcome {
        try {
            return {ApiResponseHandler::handleListResponse<T>(response, decode, payloadPath), nullptr};
        } catch (...) {
            return {Result<QList<T>>(), std::current_exception()};
        }
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(work));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.result);
}

// The common road of a list request: connectivity first (offline gives the NetworkFailure
// and sends nothing), then the GET, then the list at the payload path, decoded off the
// user-interface thread. Any error on the way is logged and becomes an UnknownFailure
// carrying its text.
template <typename T>
QCoro::Task<Result<QList<T>>> fetch(const NetworkMixin &network, RestApiService &rest, QString path,
                                    QueryParameters query, QString payloadPath)
{
    try {
        const bool connected = co_await network.isConnected();
        if (!connected)
            co_return NetworkFailure(noInternetConnection());
        RestResponse response = co_await rest.get(std::move(path), std::move(query));
        co_return co_await decodeInBackground<T>(std::move(response), &T::fromJson, std::move(payloadPath));
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        co_return UnknownFailure(QString::fromUtf8(error.what()));
    }
}

} // namespace RemoteList
