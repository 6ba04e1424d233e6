/*
 * Runs the desktop login and keeps the chosen country. The QML call starts a coroutine that awaits
 * the datasource, then either shows the failure as a toast or stores the user, starts the home
 * lists and navigates on. The loading flag spans the whole run and is lowered on both outcomes. A
 * new flag or country is signalled only when the value differs.
 */
#include "dauthcontroller.h"

#include "core/navigator.h"
#include "dauthremotedatasource.h"
#include "features/home/dhomecontroller.h"
#include "features/shared/currentusercontroller.h"
#include "net/toastutils.h"

DAuthController::DAuthController(DAuthRemoteDatasource *datasource, CurrentUserController *currentUser,
                                 DHomeController *home, QObject *parent)
    : Controller(parent), m_datasource(datasource), m_currentUser(currentUser), m_home(home)
{}

void DAuthController::login(const QString &phone, const QString &password)
{
    loginTask(phone, password);
}

QCoro::Task<> DAuthController::loginTask(QString phone, QString password)
{
    // The controller may be deleted while the request is awaited; the guarded pointer is then null
    // and the coroutine ends without touching members.
    QPointer<DAuthController> self(this);
    updateLoginLoading(true);
    const Result<UserModel> result = co_await m_datasource->login(phone, password, m_selectedCountry.dialCode);
    if (!self)
        co_return;
    if (result.isFailure()) {
        ToastUtils::showError(result.failure().message());
    } else {
        // The user is stored before the navigation, so the opened page finds it in place.
        m_currentUser->setDesktopUser(result.value());
        // Both home lists load side by side while the shell opens.
        if (m_home) {
            m_home->fetchPurchasedCourses();
            m_home->fetchNotifications();
        }
        Navigator::instance().offAllNamed(QStringLiteral("/dektop-nav"));
    }
    if (self)
        self->updateLoginLoading(false);
}

void DAuthController::updateLoginLoading(bool loading)
{
    if (loading == m_loginLoading)
        return;
    m_loginLoading = loading;
    emit loginLoadingChanged();
}

void DAuthController::updateSelectedCountry(const Country &country)
{
    if (country == m_selectedCountry)
        return;
    m_selectedCountry = country;
    emit selectedCountryChanged();
}

void DAuthController::updateSelectedCountryByIso(const QString &isoCode)
{
    for (const Country &country : countriesList()) {
        if (country.isoCode == isoCode)
            updateSelectedCountry(country);
    }
}
