#pragma once

#include "core/controller.h"
#include "sharedremotedatasources.h"

#include <QQmlEngine>

// The countries the client knows by name.
namespace CountryEnumNs {
Q_NAMESPACE
enum class CountryEnum { jordan, iraq };
Q_ENUM_NS(CountryEnum)
} // namespace CountryEnumNs
using CountryEnum = CountryEnumNs::CountryEnum;

// A calling code with its leading "+".
struct CountryCode {
    QString code;
    bool operator==(const CountryCode &) const = default;
};

// Application-wide state that belongs to no screen: a country with its calling code, and
// the platform's review flag.
class AppController : public Controller {
    Q_OBJECT
    Q_PROPERTY(bool isReviewMode READ isReviewMode NOTIFY isReviewModeChanged)
    Q_PROPERTY(QString countryCode READ countryCodeText NOTIFY countryCodeChanged)
public:
    explicit AppController(ConnectivityService &connectivity = ConnectivityService::instance(),
                           RestApiService &rest = RestApiService::shared(), QObject *parent = nullptr);

    CountryEnum country() const { return m_country; }
    void setCountry(CountryEnum country);
    CountryCode countryCode() const { return m_countryCode; }
    QString countryCodeText() const { return m_countryCode.code; }
    bool isReviewMode() const { return m_isReviewMode; }

    void onInit() override;
    // Asks the server for the review flag and keeps its answer.
    QCoro::Task<> fetchIsReviewing();

signals:
    void countryChanged();
    void countryCodeChanged();
    void isReviewModeChanged();

private:
    void setReviewMode(bool on);
    CountryEnum m_country = CountryEnum::jordan;
    CountryCode m_countryCode{QStringLiteral("+962")};
    bool m_isReviewMode = false;
    SharedRemoteDatasources m_datasources;
};
