#pragma once

#include "core/controller.h"
#include "models/records.h"

#include <optional>
#include <qcoro/qcorotask.h>

class HiveServices;
class SharedRemoteDatasources;

// The signed-in student's profile, and the logout.
class CurrentUserController : public Controller {
    Q_OBJECT
    Q_PROPERTY(bool hasDesktopUser READ hasDesktopUser NOTIFY desktopUserChanged)
    Q_PROPERTY(QString desktopUserName READ desktopUserName NOTIFY desktopUserChanged)
public:
    CurrentUserController(HiveServices *hive, SharedRemoteDatasources *datasources, QObject *parent = nullptr);

    const std::optional<UserModel> &desktopUser() const { return m_desktopUser; }
    bool hasDesktopUser() const { return m_desktopUser.has_value(); }
    QString desktopUserName() const;

    // Fetches the profile and keeps it; on a failure every route is replaced by the login.
    // An error of the request itself is raised.
    QCoro::Task<> getDesktopUser();
    void setDesktopUser(const UserModel &user);
    // Sends the logout (not waited for), clears the store and opens the login route. Made
    // the REST answers' handler for "Unauthenticated." when the controller is made.
    void logUserOut();

signals:
    void desktopUserChanged();

private:
    // The profile again, in the current language; a failure keeps the one shown.
    QCoro::Task<> refetchDesktopUser();

    HiveServices *m_hive;
    SharedRemoteDatasources *m_datasources;
    std::optional<UserModel> m_desktopUser;
};
