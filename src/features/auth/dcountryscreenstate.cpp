/*
 * Narrows the country list by a typed search and holds at most one ticked country until it is
 * handed to the login controller. The rows and the tick are separate state: typing changes only
 * the rows, tapping only the tick. Enter reads both.
 */
#include "dcountryscreenstate.h"

#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "dauthcontroller.h"

namespace {
// The match is exact and case-sensitive; an unknown code gives no country.
std::optional<Country> countryOf(const QString &isoCode)
{
    for (const Country &country : countriesList()) {
        if (country.isoCode == isoCode)
            return country;
    }
    return std::nullopt;
}
} // namespace

DCountryScreenState::DCountryScreenState(QObject *parent) : QObject(parent)
{
    // The country already chosen carries the tick as the screen opens.
    if (auto *auth = registry().find<DAuthController>())
        m_pending = countryOf(auth->selectedCountry().isoCode);
}

QList<Country> DCountryScreenState::search(const QString &query)
{
    // A query of spaces alone trims to an empty needle, which every name contains.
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
    // A ticked country that drops out of the rows stays ticked and can still be confirmed.
    m_filtered = search(text);
    emit filteredCountriesChanged();
}

void DCountryScreenState::tap(const QString &isoCode)
{
    if (m_pending && m_pending->isoCode == isoCode) {
        m_pending.reset();
    } else if (auto country = countryOf(isoCode)) {
        m_pending = country;
    }
    // Sent even for an unknown code, which leaves the earlier tick in place.
    emit pendingCountryChanged();
}

bool DCountryScreenState::pick(const QString &currentIsoCode)
{
    // With several rows left, a highlighted code no longer among them leaves isoCode empty.
    QString isoCode = m_filtered.size() == 1 ? m_filtered.first().isoCode : QString();
    if (isoCode.isEmpty()) {
        for (const Country &country : m_filtered) {
            if (country.isoCode == currentIsoCode)
                isoCode = currentIsoCode;
        }
    }
    if (isoCode.isEmpty())
        return false;
    if (m_pending && m_pending->isoCode == isoCode)
        return confirm();
    m_pending = countryOf(isoCode);
    emit pendingCountryChanged();
    return true;
}

bool DCountryScreenState::confirm()
{
    // A refusal keeps the screen open and the tick unchanged.
    if (!m_pending || m_pending->dialCode.isEmpty())
        return false;
    registry().find<DAuthController>()->updateSelectedCountry(*m_pending);
    Navigator::instance().back();
    return true;
}
