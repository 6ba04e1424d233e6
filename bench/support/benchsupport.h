#pragma once

// Helpers shared by the benchmarks that drive the real client: running a task before the
// event loop runs, and signing a student in as the login screen does.

#include "net/restapiservice.h"

#include <QEventLoop>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace BenchSupport {

// Runs a task to its end in a nested event loop (before the shell's event loop runs).
template<typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    bool done = false;
    auto run = [](QCoro::Task<T> task, std::optional<T> &result, bool &done, QEventLoop &loop) -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        done = true;
        loop.quit();
    };
    run(std::move(task), result, done, loop);
    if (!done)
        loop.exec();
    return result;
}

// The student's access token, from a login as the login screen sends it.
inline std::optional<QString> logIn(const QString &username)
{
    const nlohmann::ordered_json body = {
        {"username", username.toStdString()}, {"password", "lumeno2026"}, {"country_code", "962"}};
    const auto response = await(RestApiService::shared().post(QStringLiteral("login"), body));
    if (!response || response->statusCode() != 200)
        return std::nullopt;
    const auto json = nlohmann::ordered_json::parse(response->utf8Body().toStdString(), nullptr, false);
    if (!json.is_object() || !json["data"].is_object() || !json["data"]["token"].is_string())
        return std::nullopt;
    return QString::fromStdString(json["data"]["token"].get<std::string>());
}

} // namespace BenchSupport
