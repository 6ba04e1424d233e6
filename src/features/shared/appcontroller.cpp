/*
 * Keeps a country, its calling code and a review flag, each compared before it is set so that a
 * signal means a real change. onInit ties the code to the country and starts the flag's fetch
 * without waiting for it.
 */
#include "appcontroller.h"

#include <QPointer>

AppController::AppController(ConnectivityService &connectivity, RestApiService &rest, QObject *parent)
    : Controller(parent), m_datasources(connectivity, rest)
{}

void AppController::onInit()
{
    // The calling code follows every later change of the country.
    connect(this, &AppController::countryChanged, this, [this] {
        // After setCountry(iraq) this builds "+964", which differs from the initial "+962" and is
        // announced.
        const CountryCode code{m_country == CountryEnum::jordan ? QStringLiteral("+962") : QStringLiteral("+964")};
        if (code == m_countryCode)
            return;
        m_countryCode = code;
        emit countryCodeChanged();
    });
    fetchIsReviewing();
}

void AppController::setCountry(CountryEnum country)
{
    if (country == m_country)
        return;
    m_country = country;
    emit countryChanged();
}

QCoro::Task<> AppController::fetchIsReviewing()
{
    QPointer<AppController> self(this);
    const bool reviewing = co_await m_datasources.isReviewing();
    if (self)
        self->setReviewMode(reviewing);
}

void AppController::setReviewMode(bool on)
{
    if (on == m_isReviewMode)
        return;
    m_isReviewMode = on;
    emit isReviewModeChanged();
}
