/*
 * Supplies the navigator's route table and, for two of its routes, the functions that register the
 * services behind them. Registering only leaves factories with the registry; a factory looks up
 * its collaborators when it runs, so the first lookup of a controller also brings its data source
 * into being. The settings store and the home and current-user controllers come from the permanent
 * set registered at start-up.
 */
#include "bindings.h"

#include "core/connectivity.h"
#include "core/serviceregistry.h"
#include "features/auth/dauthcontroller.h"
#include "features/auth/dauthremotedatasource.h"
#include "features/auth/dresetpasswordcontroller.h"
#include "features/course/dcourseremotedatasource.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
#include "features/home/dhomecontroller.h"
#include "features/shared/currentusercontroller.h"
#include "store/hiveservices.h"

namespace AuthBindingD {
void dependencies()
{
    // The same string as in the route table below: the registrations are tied to their route by
    // this name, so a rename has to change both places.
    const QString route = QStringLiteral("/dektop-login");
    auto &services = registry();
    // Can precede the data source it needs, because the lookups sit inside the factory and run
    // only at the first find.
    services.lazyPut<DAuthController>(
        [] {
            return new DAuthController(registry().find<DAuthRemoteDatasource>(),
                                       registry().find<CurrentUserController>(), registry().find<DHomeController>());
        },
        false, route);
    services.lazyPut<DAuthRemoteDatasource>(
        [] { return new DAuthRemoteDatasource(registry().find<HiveServices>(), ConnectivityService::instance()); },
        false, route);
    // Takes the registered login controller, so looking this one up first makes that controller
    // too.
    services.lazyPut<DResetPasswordController>(
        [] {
            return new DResetPasswordController(registry().find<DAuthRemoteDatasource>(),
                                                registry().find<DAuthController>());
        },
        false, route);
}
} // namespace AuthBindingD

namespace DCourseBindings {
void dependencies()
{
    const QString route = QStringLiteral("/dektop-course-videos");
    auto &services = registry();
    services.lazyPut<DCourseRemoteDatasource>(
        [] { return new DCourseRemoteDatasource(ConnectivityService::instance()); }, false, route);
    services.lazyPut<DPurchasedCourseVideosController>(
        [] { return new DPurchasedCourseVideosController(registry().find<DCourseRemoteDatasource>()); }, false, route);
}
} // namespace DCourseBindings

namespace DesktopRouter {

const QList<RouteDefinition> &routes()
{
    // Built at the first call and kept until exit, so the returned reference stays valid.
    static const QList<RouteDefinition> table{
        {QStringLiteral("/"), QStringLiteral("qrc:/Lumeno/UserState.qml"), {}, false},
        {QString::fromLatin1(Navigator::kBlankPage), QStringLiteral("qrc:/Lumeno/BlankPage.qml"), {}, false},
        {QStringLiteral("/dektop-login"), QStringLiteral("qrc:/Lumeno/AuthScreenD.qml"), &AuthBindingD::dependencies,
         false},
        {QStringLiteral("/dektop-nav"), QStringLiteral("qrc:/Lumeno/DHomeScreen.qml"), {}, false},
        {QStringLiteral("/dektop-course-videos"), QStringLiteral("qrc:/Lumeno/DCourseVideosListScreen.qml"),
         &DCourseBindings::dependencies, true},
    };
    return table;
}

} // namespace DesktopRouter
