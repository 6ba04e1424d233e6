#include "dhomecontroller.h"

#include "core/logger.h"
#include "core/translationservice.h"
#include "dhomedatasource.h"
#include "models/recordroles.h"
#include "net/toastutils.h"
#include "store/hiveservices.h"

#include <QPointer>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>

namespace {

using RecordRoles::optionalValue;

QList<RecordList<NotificationModel>::Role> notificationRoles()
{
    using N = NotificationModel;
    return {
        {"notificationId", [](const N &n) { return optionalValue(n.id); }},
        {"title", [](const N &n) { return QVariant(n.title.value_or(QString())); }},
        {"message", [](const N &n) { return QVariant(n.message.value_or(QString())); }},
        {"type", [](const N &n) { return optionalValue(n.type); }},
        {"status", [](const N &n) { return optionalValue(n.status); }},
        {"createdAt", [](const N &n) { return QVariant(n.createdAt.value_or(0)); }},
    };
}

} // namespace

DHomeController::DHomeController(HiveServices *hive, DHomeDatasource *datasource, QObject *parent)
    : Controller(parent), m_hive(hive), m_datasource(datasource),
      m_purchases(new RecordList<PurchaseCourseModel>(RecordRoles::purchase(), this)),
      m_notifications(new RecordList<NotificationModel>(notificationRoles(), this))
{
    connect(m_notifications, &QAbstractItemModel::modelReset, this, &DHomeController::countUnread);
    connect(m_notifications, &QAbstractItemModel::dataChanged, this, &DHomeController::countUnread);
    connect(m_notifications, &QAbstractItemModel::rowsInserted, this, &DHomeController::countUnread);
    connect(m_notifications, &QAbstractItemModel::rowsRemoved, this, &DHomeController::countUnread);
    // The server writes titles and texts in the request's language: a switch asks again.
    connect(TranslationService::instance(), &TranslationService::languageChanged, this, [this] {
        fetchPurchasedCourses(m_purchases->items().isEmpty());
        fetchNotifications(m_notifications->items().isEmpty());
    });
}

void DHomeController::countUnread()
{
    const int unread = int(std::count_if(m_notifications->items().cbegin(), m_notifications->items().cend(),
                                         [](const NotificationModel &n) { return n.isUnread(); }));
    if (unread == m_unreadCount)
        return;
    m_unreadCount = unread;
    emit unreadCountChanged();
}

void DHomeController::onInit()
{
    Controller::onInit();
    fetchAll();
}

QCoro::Task<> DHomeController::fetchAll()
{
    QPointer<DHomeController> self(this);
    co_await fetchPurchasedCourses();
    if (!self)
        co_return;
    co_await self->fetchNotifications();
}

QCoro::Task<> DHomeController::fetchPurchasedCourses(bool showLoading)
{
    QPointer<DHomeController> self(this);
    if (!co_await m_hive->hasToken() || !self)
        co_return;
    DHomeDatasource *datasource = m_datasource;
    if (showLoading)
        setPurchasesLoading(true);
    const QString language = TranslationService::instance()->language();
    const Result<QList<PurchaseCourseModel>> result = co_await datasource->fetchPurchasedCourses();
    if (!self)
        co_return;
    if (language != TranslationService::instance()->language()) {
        // A switch meanwhile has asked again in the new language: this answer is stale.
    } else if (result.isFailure()) {
        logger().error(result.failure().toString());
        ToastUtils::showError(result.failure().message());
    } else {
        self->m_purchases->refresh(result.value());
    }
    if (showLoading)
        self->setPurchasesLoading(false);
}

QCoro::Task<> DHomeController::fetchNotifications(bool showLoading)
{
    QPointer<DHomeController> self(this);
    if (!co_await m_hive->hasToken() || !self)
        co_return;
    DHomeDatasource *datasource = m_datasource;
    if (showLoading)
        setNotificationsLoading(true);
    const QString language = TranslationService::instance()->language();
    Result<QList<NotificationModel>> result = co_await datasource->fetchNotifications();
    if (!self)
        co_return;
    // After a switch meanwhile the answer is stale: the switch has asked again.
    if (result.isFailure() || language != TranslationService::instance()->language()) {
        if (result.isFailure())
            ToastUtils::showError(result.failure().message());
        if (showLoading)
            self->setNotificationsLoading(false);
        co_return;
    }
    // The sort and the log line's ids are made on a worker: a long list (hundreds of
    // thousands of records) would hold up the window for seconds.
    struct Sorted {
        QList<NotificationModel> notifications;
        QString ids;
    };
    const bool logging = logger().enabled();
    // A named future: GCC destroys the temporaries of a co_await's operand twice.
    QFuture<Sorted> future = QtConcurrent::run([notifications = std::move(result.value()), logging]() mutable {
        sortUnreadFirst(notifications);
        QStringList ids;
        if (logging) {
            for (const NotificationModel &notification : std::as_const(notifications))
                ids << (notification.id ? QString::number(*notification.id) : QStringLiteral("null"));
        }
        return Sorted{std::move(notifications), ids.join(QStringLiteral(", "))};
    });
    Sorted sorted = co_await future;
    if (!self)
        co_return;
    self->m_notifications->refresh(std::move(sorted.notifications));
    if (logging)
        logger().debug(QStringLiteral("notification ids: ") + sorted.ids);
    if (showLoading)
        self->setNotificationsLoading(false);
}

QCoro::Task<> DHomeController::readNotification(qint64 id)
{
    const QList<NotificationModel> &items = m_notifications->items();
    const auto found =
        std::find_if(items.cbegin(), items.cend(), [id](const NotificationModel &n) { return n.id && *n.id == id; });
    if (found == items.cend()) {
        ToastUtils::showError(QStringLiteral("Notification not found"));
        co_return;
    }
    const qsizetype position = found - items.cbegin();
    const NotificationModel original = *found;
    m_notifications->replaceAt(position, original.copyWith(QStringLiteral("read")));

    QPointer<DHomeController> self(this);
    const bool accepted = co_await m_datasource->readNotification(id);
    if (!self || accepted)
        co_return;
    // A fetch that finished meanwhile may have replaced the list: only the same
    // notification at the same place is turned back.
    const QList<NotificationModel> &now = self->m_notifications->items();
    if (position < now.size() && now.at(position).id == original.id)
        self->m_notifications->replaceAt(position, original.copyWith(QStringLiteral("unread")));
    ToastUtils::showError(QStringLiteral("Failed to mark notification as read"));
}

void DHomeController::requestPurchasedCourses()
{
    fetchPurchasedCourses();
}

void DHomeController::markAsRead(qint64 id)
{
    readNotification(id);
}

int DHomeController::compareByStatus(const NotificationModel &a, const NotificationModel &b)
{
    if (a.isUnread() && b.isRead())
        return -1;
    if (a.isRead() && b.isUnread())
        return 1;
    return 0;
}

void DHomeController::sortUnreadFirst(QList<NotificationModel> &notifications)
{
    // An item whose status is neither text equals both ranks, so the comparison is no
    // strict weak order and a comparison sort may misplace items. Instead the places held
    // by read and unread items are refilled with the unread ones first, each rank in its
    // received order; the other items keep their places.
    QList<qsizetype> places;
    QList<NotificationModel> unread;
    QList<NotificationModel> read;
    for (qsizetype i = 0; i < notifications.size(); ++i) {
        const NotificationModel &notification = notifications.at(i);
        if (!notification.isUnread() && !notification.isRead())
            continue;
        places.append(i);
        (notification.isUnread() ? unread : read).append(notification);
    }
    const QList<NotificationModel> ranked = unread + read;
    for (qsizetype k = 0; k < places.size(); ++k)
        notifications[places.at(k)] = ranked.at(k);
}

void DHomeController::setPurchasesLoading(bool loading)
{
    if (loading == m_purchasesLoading)
        return;
    m_purchasesLoading = loading;
    emit isPurchasesLoadingChanged();
}

void DHomeController::setNotificationsLoading(bool loading)
{
    if (loading == m_notificationsLoading)
        return;
    m_notificationsLoading = loading;
    emit isNotificationsLoadingChanged();
}
