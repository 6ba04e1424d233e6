/*
 * Keeps the toasts as rows of a list model and offers two calls that raise one, for a failure or a
 * success. A raised message is translated, appended as the last row and given a timer of its own,
 * whose timeout removes the row by its id. The toasts that were up before it are removed one turn
 * of the event loop later. The model is a single object for the whole process, shared by C++ and
 * QML.
 */
#include "toastutils.h"

#include "core/logger.h"
#include "core/translationservice.h"
#include "result.h"

ToastService &ToastService::instance()
{
    // Made on first use and left undeleted, so no static destructor tears it down after the
    // application object has gone.
    static ToastService *service = new ToastService;
    return *service;
}

ToastService *ToastService::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise take ownership of what a singleton factory returns and delete it
    // with itself, leaving instance() dangling.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

int ToastService::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a toast, and toasts have no children.
    return parent.isValid() ? 0 : int(m_toasts.size());
}

QVariant ToastService::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Toast &toast = m_toasts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole: return toast.text;
    case ColorRole:
        // Red at 90 % for failures, green at 80 % for successes.
        return toast.kind == Kind::Error ? QColor::fromRgbF(1, 0, 0, 0.9) : QColor::fromRgbF(0, 0.5, 0, 0.8);
    case KindRole: return QVariant::fromValue(toast.kind);
    case IdRole: return toast.id;
    default: return {};
    }
}

QHash<int, QByteArray> ToastService::roleNames() const
{
    return {{TextRole, "text"}, {ColorRole, "color"}, {KindRole, "kind"}, {IdRole, "toastId"}};
}

int ToastService::show(Kind kind, const QString &text)
{
    // Ids are not reused, so a queued dismissal cannot hit a newer toast, as a row number could.
    const int id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { dismiss(id); });
    beginInsertRows({}, int(m_toasts.size()), int(m_toasts.size()));
    m_toasts.append({id, kind, text, timer});
    endInsertRows();
    timer->start(m_duration);
    emit shown(text, kind);
    return id;
}

void ToastService::dismiss(int id)
{
    // An id that has already gone matches no row and the call does nothing.
    for (int row = 0; row < m_toasts.size(); ++row) {
        if (m_toasts.at(row).id != id)
            continue;
        beginRemoveRows({}, row, row);
        Toast toast = m_toasts.takeAt(row);
        endRemoveRows();
        // Deleted later because this may be running inside the timer's own timeout signal.
        toast.timer->deleteLater();
        return;
    }
}

void ToastService::dismissAll(const QList<int> &ids)
{
    for (int id : ids)
        dismiss(id);
}

QList<int> ToastService::ids() const
{
    QList<int> result;
    for (const Toast &toast : m_toasts)
        result << toast.id;
    return result;
}

QStringList ToastService::texts() const
{
    QStringList result;
    for (const Toast &toast : m_toasts)
        result << toast.text;
    return result;
}

namespace ToastUtils {

QString mapServerMessage(const QString &message)
{
    if (message == QLatin1String("auth.unauthorized"))
        return QStringLiteral("Invalidcredentials,pleasecheckyourphoneNumberorpassword");
    if (message == QLatin1String("device_limit_reached_please_try_again"))
        return QStringLiteral("account_exist");
    return message;
}

namespace {
void present(ToastService::Kind kind, const QString &message)
{
    auto &toasts = ToastService::instance();
    // The toasts already up go on the next turn of the event loop; the new one stays.
    const QList<int> earlier = toasts.ids();
    // The ids were copied before show() adds the new toast, which keeps it out of this dismissal.
    if (!earlier.isEmpty())
        QMetaObject::invokeMethod(
            &toasts, [earlier] { ToastService::instance().dismissAll(earlier); }, Qt::QueuedConnection);
    toasts.show(kind, TranslationService::instance()->text(message));
}
} // namespace

void showError(const QString &message)
{
    // The log gets the message as it came, before it is mapped to a translation key.
    logger().warning(QStringLiteral("Toast ") + message);
    present(ToastService::Kind::Error, mapServerMessage(message));
}

void showSuccess(const QString &message)
{
    present(ToastService::Kind::Success, message);
}

} // namespace ToastUtils

QString noInternetConnection()
{
    static const QString text = TranslationService::instance()->text(QStringLiteral("noInternet"));
    return text;
}
