#pragma once

#include "recordlistmodel.h"
#include "records.h"

#include <QList>
#include <QVariant>
#include <optional>

// The roles through which the views read the shared records from a RecordList. Each
// list of a course or a purchase carries the role "purchase": the purchase record itself
// (a course wrapped as a purchase), which the views pass on unread to open the course.
namespace RecordRoles {
// A field that may be missing: its value, or an invalid QVariant (undefined in QML).
template <typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QList<RecordList<CourseModel>::Role> course();
QList<RecordList<PurchaseCourseModel>::Role> purchase();
QList<RecordList<Datum>::Role> package();
QList<RecordList<UserModel>::Role> user();
} // namespace RecordRoles
