#pragma once

#include "core/connectivity.h"
#include "models/records.h"
#include "net/restapiservice.h"
#include "net/result.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

// The platform's instructors. It asks no connectivity: a request that cannot go out
// fails like any other, and its caller shows nothing for it.
class HomeRemoteDatasource : public QObject, public NetworkMixin {
    Q_OBJECT
public:
    explicit HomeRemoteDatasource(ConnectivityService &connectivity = ConnectivityService::instance(),
                                  RestApiService &rest = RestApiService::shared(), QObject *parent = nullptr);

    // GET instructors, the list at "data.users". Every error becomes an UnknownFailure
    // with its text, unlogged.
    QCoro::Task<Result<QList<UserModel>>> fetchAllInstructors();

private:
    RestApiService *m_rest;
};
