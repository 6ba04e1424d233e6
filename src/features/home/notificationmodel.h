#pragma once

#include "models/json.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <optional>

// One notification of the signed-in student. Every field is optional; values are taken
// as they arrive (an id sent as a text is a decoding error, not a number).
struct NotificationModel {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> message; // may hold HTML markup
    std::optional<QString> type; // carried, not interpreted
    std::optional<QString> status; // "unread" or "read"
    std::optional<qint64> createdAt; // Unix seconds

    static NotificationModel fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const NotificationModel &) const = default;

    // A copy with another status; records are replaced, never changed in place.
    NotificationModel copyWith(const std::optional<QString> &newStatus) const;

    bool isUnread() const { return status && *status == QLatin1String("unread"); }
    bool isRead() const { return status && *status == QLatin1String("read"); }
};
