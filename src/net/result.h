#pragma once

#include <QString>
#include <stdexcept>
#include <utility>
#include <variant>

// What a remote data source returns when something went wrong: the text shown to the user.
class Failure {
public:
    enum class Kind { Network, Validation, Auth, Server, Unknown, Parsing };

    Failure(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    QString toString() const { return QStringLiteral("Failure(message: ") + m_message + QLatin1Char(')'); }
    bool operator==(const Failure &other) const = default;

private:
    Kind m_kind;
    QString m_message;
};

inline Failure NetworkFailure(QString message)
{
    return {Failure::Kind::Network, std::move(message)};
}
inline Failure ValidationFailure(QString message)
{
    return {Failure::Kind::Validation, std::move(message)};
}
inline Failure AuthFailure(QString message)
{
    return {Failure::Kind::Auth, std::move(message)};
}
inline Failure ServerFailure(QString message)
{
    return {Failure::Kind::Server, std::move(message)};
}
inline Failure UnknownFailure(QString message)
{
    return {Failure::Kind::Unknown, std::move(message)};
}
inline Failure ParsingFailure(QString message)
{
    return {Failure::Kind::Parsing, std::move(message)};
}

// The value of a request that has none.
struct None {
    bool operator==(const None &) const = default;
};

// Either a failure or a value.
template <typename T>
class Result {
public:
    // An empty result counts as an unknown failure (tasks need a default value).
    Result() : m_value(Failure(Failure::Kind::Unknown, QString())) {}
    Result(Failure failure) : m_value(std::move(failure)) {}
    Result(T value) : m_value(std::in_place_index<1>, std::move(value)) {}

    bool isFailure() const { return m_value.index() == 0; }
    bool isSuccess() const { return m_value.index() == 1; }
    const Failure &failure() const { return std::get<0>(m_value); }
    const T &value() const { return std::get<1>(m_value); }
    T &value() { return std::get<1>(m_value); }

    // Runs onFailure with the failure, or onValue with the value.
    template <typename F, typename V>
    auto fold(F &&onFailure, V &&onValue) const
    {
        return isFailure() ? onFailure(failure()) : onValue(value());
    }

private:
    std::variant<Failure, T> m_value;
};

// The text every NetworkFailure carries: "noInternet" in the language of its first use.
QString noInternetConnection();
