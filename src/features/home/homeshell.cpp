/*
 * Holds no state of its own: both calls go to the registered CurrentUserController, looked up anew
 * each time.
 */
#include "homeshell.h"

#include "core/serviceregistry.h"
#include "features/shared/currentusercontroller.h"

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
