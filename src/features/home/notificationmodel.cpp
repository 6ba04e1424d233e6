/*
 * Maps a notification to and from JSON through one table of keys and members, which both decoding
 * and writing use.
 */
#include "notificationmodel.h"

// Stands before fromJson because a specialization must be declared before the first use that would
// instantiate it.
template <>
struct JsonTable<NotificationModel> {
    using R = NotificationModel;
    static constexpr auto fields =
        std::make_tuple(jsonField("id", &R::id, readInteger), jsonField("title", &R::title, readText),
                        jsonField("message", &R::message, readText), jsonField("type", &R::type, readText),
                        jsonField("status", &R::status, readText), jsonField("created_at", &R::createdAt, readInteger));
};

NotificationModel NotificationModel::fromJson(const simdjson::dom::object &object)
{
    return decodeJsonTable<NotificationModel>(object);
}

void NotificationModel::writeJson(std::string &out) const
{
    writeJsonTable(out, *this);
}
std::string NotificationModel::toJson() const
{
    return jsonTextOf(*this);
}

NotificationModel NotificationModel::copyWith(const std::optional<QString> &newStatus) const
{
    // The new status is taken as given: an empty optional clears it, and the copy is then neither
    // read nor unread.
    NotificationModel copy = *this;
    copy.status = newStatus;
    return copy;
}
