#pragma once

#include <QString>

// The paths of the platform's REST API, relative to the API base. The feature data
// sources build their requests from these.
namespace Endpoints {
inline const QString login = QStringLiteral("login");
inline const QString sendOtp = QStringLiteral("send-otp");
inline const QString validateUser = QStringLiteral("validate-user");
inline const QString resetPasswordMobile = QStringLiteral("reset-password-mobile");
inline const QString profileSetting = QStringLiteral("panel/profile-setting");
inline const QString logout = QStringLiteral("logout");
inline const QString purchases = QStringLiteral("panel/webinars/purchases");
inline const QString notifications = QStringLiteral("panel/notifications");
inline QString notificationSeen(qint64 id)
{
    return QStringLiteral("panel/notifications/%1/seen").arg(id);
}
inline const QString courses = QStringLiteral("courses");
inline const QString bundles = QStringLiteral("bundles");
inline const QString featuredCourses = QStringLiteral("featured-courses");
inline const QString packages = QStringLiteral("pakages"); // spelt so by the platform
inline const QString instructors = QStringLiteral("instructors");
inline const QString isInReview = QStringLiteral("is-in-review");
// The course id is a text: an empty one still makes a request, and the server decides.
inline QString courseContent(const QString &id)
{
    return QStringLiteral("courses/") + id + QStringLiteral("/content");
}
inline QString courseToggle(const QString &id)
{
    return QStringLiteral("courses/") + id + QStringLiteral("/toggle");
}
inline QString blogs(int offset, int limit)
{
    return QStringLiteral("blogs?offset=%1&limit=%2").arg(offset).arg(limit);
}
inline const QString blogCategories = QStringLiteral("blogs/categories");
inline const QString comments = QStringLiteral("panel/comments");
inline QString commentReport(qint64 id)
{
    return QStringLiteral("panel/comments/%1/report").arg(id);
}
} // namespace Endpoints
