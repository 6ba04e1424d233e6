#pragma once

#include "core/controller.h"
#include "models/recordlistmodel.h"
#include "models/records.h"
#include "notificationmodel.h"

#include <QList>
#include <qcoro/qcorotask.h>

class DHomeDatasource;
class HiveServices;

// The signed-in student's purchases and notifications, for the whole run. Both fetches
// do nothing without a stored access token (once the credential store has answered); a
// failed fetch keeps the previous list and shows its message as an error toast.
// Notifications are kept unread first.
class DHomeController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(RecordListModel *purchasedCourses READ purchasedCoursesModel CONSTANT)
    Q_PROPERTY(RecordListModel *notificationList READ notificationListModel CONSTANT)
    Q_PROPERTY(bool isPurchasesLoading READ isPurchasesLoading NOTIFY isPurchasesLoadingChanged)
    Q_PROPERTY(bool isNotificationsLoading READ isNotificationsLoading NOTIFY isNotificationsLoadingChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
public:
    DHomeController(HiveServices *hive, DHomeDatasource *datasource, QObject *parent = nullptr);

    // Fetches the purchases, then the notifications.
    void onInit() override;

    // Each runs on its own once started; a caller may drop the task without waiting.
    // A fetch with showLoading false leaves the loading flag alone (the list stays shown).
    QCoro::Task<> fetchPurchasedCourses(bool showLoading = true);
    QCoro::Task<> fetchNotifications(bool showLoading = true);
    // Marks one notification read at once, then asks the server; a refusal (or no
    // connection) turns it unread again with a toast.
    QCoro::Task<> readNotification(qint64 id);
    // The same, started from a view without waiting.
    Q_INVOKABLE void markAsRead(qint64 id);
    // The purchases, started from a view without waiting.
    Q_INVOKABLE void requestPurchasedCourses();

    const QList<PurchaseCourseModel> &purchasedCourses() const { return m_purchases->items(); }
    const QList<NotificationModel> &notificationList() const { return m_notifications->items(); }
    RecordListModel *purchasedCoursesModel() const { return m_purchases; }
    RecordListModel *notificationListModel() const { return m_notifications; }
    bool isPurchasesLoading() const { return m_purchasesLoading; }
    bool isNotificationsLoading() const { return m_notificationsLoading; }
    // How many notifications are unread (the bar's badge).
    int unreadCount() const { return m_unreadCount; }

    // -1 when a is unread and b read, 1 for the opposite, 0 for every other pair.
    static int compareByStatus(const NotificationModel &a, const NotificationModel &b);
    // Unread before read, keeping the received order within each rank.
    static void sortUnreadFirst(QList<NotificationModel> &notifications);

signals:
    void isPurchasesLoadingChanged();
    void isNotificationsLoadingChanged();
    void unreadCountChanged();

private:
    QCoro::Task<> fetchAll();
    void setPurchasesLoading(bool loading);
    void setNotificationsLoading(bool loading);

    HiveServices *m_hive;
    DHomeDatasource *m_datasource;
    RecordList<PurchaseCourseModel> *m_purchases;
    RecordList<NotificationModel> *m_notifications;
    bool m_purchasesLoading = false;
    bool m_notificationsLoading = false;
    int m_unreadCount = 0;
    void countUnread();
};
