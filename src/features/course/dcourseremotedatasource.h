#pragma once

#include "core/connectivity.h"
#include "coursecontent.h"
#include "net/restapiservice.h"
#include "net/result.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

// The content tree of one course.
class DCourseRemoteDatasource : public QObject, public NetworkMixin {
    Q_OBJECT
public:
    explicit DCourseRemoteDatasource(ConnectivityService &connectivity = ConnectivityService::instance(),
                                     RestApiService &rest = RestApiService::shared(), QObject *parent = nullptr);

    // GET courses/{id}/content, the chapters at "data". Offline: a NetworkFailure and no
    // request. Any error (transport, time-out, a value of the wrong kind anywhere in the
    // tree) becomes an UnknownFailure with its text.
    QCoro::Task<Result<QList<ContentModel>>> fetchCourseContent(QString courseId);

private:
    RestApiService *m_rest;
};
