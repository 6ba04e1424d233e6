#pragma once

#include "country.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>

// The state of the country screen while it is open: the search and the ticked row.
class DCountryScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList filteredCountries READ filteredCountriesForQml NOTIFY filteredCountriesChanged)
    Q_PROPERTY(QString pendingIsoCode READ pendingIsoCode NOTIFY pendingCountryChanged)
    Q_PROPERTY(bool hasPendingCountry READ hasPendingCountry NOTIFY pendingCountryChanged)
public:
    // Starts with the login controller's country ticked, when there is one.
    explicit DCountryScreenState(QObject *parent = nullptr);

    // The rows whose English or Arabic name, in lower case, contains the trimmed, lower-case
    // query; an empty query keeps every row. Dialling and ISO codes are not searched.
    static QList<Country> search(const QString &query);

    QList<Country> filteredCountries() const { return m_filtered; }
    QVariantList filteredCountriesForQml() const;
    std::optional<Country> pendingCountry() const { return m_pending; }
    QString pendingIsoCode() const { return m_pending ? m_pending->isoCode : QString(); }
    bool hasPendingCountry() const { return m_pending.has_value(); }

    Q_INVOKABLE void onSearchChanged(const QString &text);
    // Ticks the row, or unticks it when it is the ticked one.
    Q_INVOKABLE void tap(const QString &isoCode);
    // Enter in the search: the only row left, or else `currentIsoCode` (the highlighted row),
    // is ticked; when it is ticked already, it is confirmed. False when there is no such row.
    Q_INVOKABLE bool pick(const QString &currentIsoCode);
    // Hands the ticked country to the login controller and closes the screen.
    Q_INVOKABLE bool confirm();

signals:
    void filteredCountriesChanged();
    void pendingCountryChanged();

private:
    QList<Country> m_filtered = countriesList();
    std::optional<Country> m_pending;
};
