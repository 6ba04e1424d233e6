#pragma once

#include "core/connectivity.h"
#include "models/records.h"
#include "net/restapiservice.h"
#include "net/result.h"

#include <QObject>

// The requests that belong to no feature: the review flag, the signed-in user's profile
// and the logout.
class SharedRemoteDatasources : public QObject, public NetworkMixin {
    Q_OBJECT
public:
    explicit SharedRemoteDatasources(ConnectivityService &connectivity = ConnectivityService::instance(),
                                     RestApiService &rest = RestApiService::shared(), QObject *parent = nullptr);

    // Whether the platform reports that the client is in review; every error reads as false.
    QCoro::Task<bool> isReviewing();
    // The profile. The request goes first and its error is raised to the caller; the
    // connectivity is asked afterwards.
    QCoro::Task<Result<UserModel>> getUserDataDesktop();
    // Sends the logout request; returns when it is answered (its error is raised).
    QCoro::Task<> logout();

    // The lenient reading of the review flag's JSON value.
    static bool readReviewFlag(const RestResponse &response);

private:
    RestApiService *m_rest;
};
