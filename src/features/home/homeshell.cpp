/*
 * Forwards name reads and logout to the registry's CurrentUserController, looked up on each call,
 * so no user state is held here.
 */
#include "homeshell.h"

#include "core/serviceregistry.h"
#include "features/shared/currentusercontroller.h"

HomeShell::HomeShell()
{
    // Connected only at construction: a controller registered later would not trigger
    // userNameChanged.
    if (registry().isRegistered<CurrentUserController>())
        connect(registry().find<CurrentUserController>(), &CurrentUserController::desktopUserChanged, this,
                &HomeShell::userNameChanged);
}

QString HomeShell::userName() const
{
    if (!registry().isRegistered<CurrentUserController>())
        return {};
    return registry().find<CurrentUserController>()->desktopUserName();
}

void HomeShell::logout()
{
    registry().find<CurrentUserController>()->logUserOut();
}
