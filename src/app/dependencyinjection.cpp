/*
 * Builds the long-lived services by hand, giving each its collaborators through the constructor,
 * and registers them as permanent. The sequence follows the dependencies: pointers returned by put
 * feed later constructors, so a service has to stay below those it takes. Start-up runs this
 * before it hands over the routes, whose bindings find some of these instances.
 */
#include "dependencyinjection.h"

#include "core/appcontrollers.h"
#include "core/connectivity.h"
#include "core/serviceregistry.h"
#include "features/catalogue/sharedcoursescontroller.h"
#include "features/home/dhomecontroller.h"
#include "features/home/dhomedatasource.h"
#include "features/shared/appcontroller.h"
#include "features/shared/currentusercontroller.h"
#include "features/shared/sharedremotedatasources.h"
#include "net/toastutils.h"
#include "store/hiveservices.h"

namespace DependencyInjection {

void init(const QString &documentsDirectory)
{
    auto &services = registry();
    auto &connectivity = ConnectivityService::instance();
    constexpr bool permanent = true;

    auto *hive = services.put(new HiveServices(documentsDirectory), permanent);
    services.put(new CardsManager(hive->store()), permanent);
    services.put(new AppController(connectivity), permanent);
    services.put(new BottomNavController, permanent);
    services.put(new NetworkController(connectivity, &ToastUtils::showError), permanent);
    auto *shared = services.put(new SharedRemoteDatasources(connectivity), permanent);
    services.put(new CurrentUserController(hive, shared), permanent);
    // The lambda holds the raw store pointer and reads the mode when called, so it must not run
    // after the store is gone.
    services.put(new ThemeController([hive] { return hive->getThemeMode(); }), permanent);
    services.put(new AccountRemoteDatasource, permanent);
    services.put(new SharedCoursesController(shared), permanent);
    services.put(new DNavController, permanent);
    auto *home = services.put(new DHomeDatasource(connectivity), permanent);
    services.put(new DHomeController(hive, home), permanent);
}

} // namespace DependencyInjection
