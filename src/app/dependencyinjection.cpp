#include "dependencyinjection.h"

#include "core/appcontrollers.h"
#include "core/serviceregistry.h"
#include "store/hiveservices.h"

namespace DependencyInjection {

void init(const QString &documentsDirectory)
{
    auto &services = registry();
    constexpr bool permanent = true;

    auto *hive = services.put(new HiveServices(documentsDirectory), permanent);
    services.put(new CardsManager(hive->store()), permanent);
    services.put(new BottomNavController, permanent);
    services.put(new ThemeController(hive), permanent);
    services.put(new AccountRemoteDatasource, permanent);
    services.put(new DNavController, permanent);
}

} // namespace DependencyInjection
