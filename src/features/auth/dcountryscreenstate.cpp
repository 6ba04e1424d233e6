/*
 * Filters the country list by name and holds one ticked row until it is confirmed. Typing changes
 * only the rows and tapping only the tick, so a country stays ticked even when the search hides
 * it. Nothing reaches the login controller before confirm().
 */
#include "dcountryscreenstate.h"

#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "dauthcontroller.h"

QList<Country> DCountryScreenState::search(const QString &query)
{
    const QString needle = query.trimmed().toLower();
    QList<Country> rows;
    for (const Country &country : countriesList()) {
        if (country.englishName.toLower().contains(needle) || country.arabicName.toLower().contains(needle))
            rows << country;
    }
    return rows;
}

QVariantList DCountryScreenState::filteredCountriesForQml() const
{
    QVariantList rows;
    for (const Country &country : m_filtered)
        rows << QVariant::fromValue(country);
    return rows;
}

void DCountryScreenState::onSearchChanged(const QString &text)
{
    m_filtered = search(text);
    emit filteredCountriesChanged();
}

void DCountryScreenState::tap(const QString &isoCode)
{
    if (m_pending && m_pending->isoCode == isoCode) {
        m_pending.reset();
    } else {
        // An ISO code that is not in the list changes nothing, so an earlier tick stays.
        for (const Country &country : countriesList()) {
            if (country.isoCode == isoCode)
                m_pending = country;
        }
    }
    emit pendingCountryChanged();
}

bool DCountryScreenState::confirm()
{
    // Without a tick the screen stays open and the login keeps its country.
    if (!m_pending || m_pending->dialCode.isEmpty())
        return false;
    registry().find<DAuthController>()->updateSelectedCountry(*m_pending);
    Navigator::instance().back();
    return true;
}
