#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

// One selectable country.
struct Country {
    Q_GADGET
    QML_VALUE_TYPE(country)
    Q_PROPERTY(QString englishName MEMBER englishName)
    Q_PROPERTY(QString arabicName MEMBER arabicName)
    Q_PROPERTY(QString dialCode MEMBER dialCode)
    Q_PROPERTY(QString isoCode MEMBER isoCode)
public:
    QString englishName;
    QString arabicName;
    QString dialCode; // without the plus sign
    QString isoCode; // ISO 3166 alpha-2, selects the flag
    bool operator==(const Country &) const = default;
};

// The countries a student can choose, in the order they are listed.
const QList<Country> &countriesList();
// Jordan: where every login controller starts.
Country defaultCountry();
