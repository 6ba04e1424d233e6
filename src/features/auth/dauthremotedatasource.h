#pragma once

#include "core/connectivity.h"
#include "models/records.h"
#include "net/restapiservice.h"
#include "net/result.h"

#include <QObject>

class HiveServices;

// The sign-in requests: the login, and the three steps of a password reset.
class DAuthRemoteDatasource : public QObject, public NetworkMixin {
    Q_OBJECT
public:
    DAuthRemoteDatasource(HiveServices *hive, ConnectivityService &connectivity = ConnectivityService::instance(),
                          RestApiService &rest = RestApiService::shared(), QObject *parent = nullptr);

    // Stores the token of the answer before its status is looked at; every error is an
    // AuthFailure with the error's text.
    QCoro::Task<Result<UserModel>> login(QString username, QString password, QString countryCode);
    // Success on 200 or 201; otherwise the text form of the answer's body.
    QCoro::Task<Result<None>> sendOtp(QString identifier, QString countryCode);
    QCoro::Task<Result<None>> verifyOtp(QString code, QString countryCode, QString identifier);
    // Shows its own error toast on a failure, then reports the failure.
    QCoro::Task<Result<None>> resetMobilePassword(QString countryCode, QString mobile, QString code, QString password);

private:
    HiveServices *m_hive;
    RestApiService *m_rest;
};
