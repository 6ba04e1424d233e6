#pragma once

#include "core/connectivity.h"
#include "models/records.h"
#include "net/restapiservice.h"
#include "net/result.h"
#include "notificationmodel.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

// The signed-in student's purchases and notifications. Every operation asks for the
// connection first and sends nothing while offline; no error leaves an operation.
class DHomeDatasource : public QObject, public NetworkMixin {
    Q_OBJECT
public:
    explicit DHomeDatasource(ConnectivityService &connectivity = ConnectivityService::instance(),
                             RestApiService &rest = RestApiService::shared(), QObject *parent = nullptr);

    // GET panel/webinars/purchases, the list at "data.purchases".
    QCoro::Task<Result<QList<PurchaseCourseModel>>> fetchPurchasedCourses();
    // GET panel/notifications, the list at "data.notifications".
    QCoro::Task<Result<QList<NotificationModel>>> fetchNotifications();
    // POST panel/notifications/<id>/seen. True only for a JSON object whose "success" is
    // the JSON value true, whatever the status; false for everything else.
    QCoro::Task<bool> readNotification(qint64 id);

    // The reading of the "seen" answer on its own.
    static bool isSeenAccepted(const RestResponse &response);

private:
    RestApiService *m_rest;
};
