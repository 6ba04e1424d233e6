/*
 * Gives the catalogue's screens their services, the card data of a purchase and the way into a
 * course. Registration builds a chain, with the data source first and then the controller that
 * uses it. Purchases arrive from the views as QVariants, so both course methods check the type
 * before using them.
 */
#include "catalogueshell.h"

#include "core/connectivity.h"
#include "core/logger.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "homedatacontroller.h"
#include "homeremotedatasource.h"
#include "models/records.h"

#include <algorithm>

void CatalogueShell::registerInstructors()
{
    auto &services = registry();
    constexpr bool permanent = false;
    if (!services.isRegistered<HomeRemoteDatasource>())
        services.put(new HomeRemoteDatasource(ConnectivityService::instance()), permanent, kShellRoute);
    // This must follow the data source's registration, because the controller is constructed with
    // the one found in the registry. Each has its own check, so one can be added while the other
    // is already there.
    if (!services.isRegistered<HomeDataController>())
        services.put(new HomeDataController(services.find<HomeRemoteDatasource>()), permanent, kShellRoute);
}

void CatalogueShell::openInstructors()
{
    registerInstructors();
    Navigator::instance().push(QStringLiteral("qrc:/Lumeno/DesktopAllInstructorsScreen.qml"));
}

QVariantMap CatalogueShell::purchasedCourse(const QVariant &purchase) const
{
    // The defaults are filled in first, so each early return still gives a map with all four keys.
    QVariantMap course{{QStringLiteral("title"), QString()},
                       {QStringLiteral("image"), QString()},
                       {QStringLiteral("hasCourse"), false},
                       {QStringLiteral("progressPercent"), -1}};
    if (!purchase.canConvert<PurchaseCourseModel>())
        return course;
    const auto record = purchase.value<PurchaseCourseModel>();
    if (!record.webinar)
        return course;
    course[QStringLiteral("title")] = record.webinar->title.value_or(QString());
    course[QStringLiteral("image")] = record.webinar->image.value_or(QString());
    // Clamping is done in 64 bits before narrowing to int: 130 gives 100 and -5 gives 0, which
    // leaves -1 to mean only that no share was sent.
    course[QStringLiteral("hasCourse")] = true;
    // A share the server sends outside 0 to 100 shows as the nearer end.
    if (record.webinar->progressPercent)
        course[QStringLiteral("progressPercent")] = int(std::clamp<qint64>(*record.webinar->progressPercent, 0, 100));
    return course;
}

bool CatalogueShell::openCourse(const QVariant &purchase)
{
    if (!purchase.canConvert<PurchaseCourseModel>()) {
        qCWarning(lcUi) << "A course card holds no purchase record";
        return false;
    }
    return Navigator::instance().toNamed(QStringLiteral("/dektop-course-videos"), purchase);
}
