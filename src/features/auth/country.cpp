/*
 * Holds the fixed country list, built on the first call and shared by reference afterwards.
 */
#include "country.h"

const QList<Country> &countriesList()
{
    static const QList<Country> countries{
        {QStringLiteral("Jordan"), QStringLiteral("الاردن"), QStringLiteral("962"), QStringLiteral("JO")},
        {QStringLiteral("Iraq"), QStringLiteral("العراق"), QStringLiteral("964"), QStringLiteral("IQ")},
    };
    return countries;
}

Country defaultCountry()
{
    // Equal field by field to the list's Jordan row, so choosing that row first emits no change.
    return {QStringLiteral("Jordan"), QStringLiteral("الاردن"), QStringLiteral("962"), QStringLiteral("JO")};
}
