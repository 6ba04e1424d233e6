/*
 * Builds the role lists through which a RecordList shows courses, purchases, packages and users.
 * Each role pairs a name with a lambda that reads the record when a view asks for it. The order
 * matters only inside RecordList, which numbers the roles by position and finds them again by that
 * number.
 */
#include "recordroles.h"

namespace {

using RecordRoles::optionalValue;

// A missing text reads as an empty string, unlike optionalValue, which gives undefined.
QVariant text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// The course a purchase opens: the webinar, else the bundle.
const CourseModel *boughtCourse(const PurchaseCourseModel &purchase)
{
    // The pointer leads into the purchase itself, so it must not outlive that record.
    if (purchase.webinar)
        return &*purchase.webinar;
    return purchase.bundle ? &*purchase.bundle : nullptr;
}

} // namespace

namespace RecordRoles {

QList<RecordList<CourseModel>::Role> course()
{
    using C = CourseModel;
    // The "purchase" role builds a new purchase, with a full copy of the course, at every read.
    return {
        {"courseId", [](const C &c) { return optionalValue(c.id); }},
        {"title", [](const C &c) { return text(c.title); }},
        {"image", [](const C &c) { return text(c.image); }},
        {"purchase", [](const C &c) { return QVariant::fromValue(PurchaseCourseModel::fromCourse(c)); }},
    };
}

QList<RecordList<PurchaseCourseModel>::Role> purchase()
{
    using P = PurchaseCourseModel;
    return {
        {"purchaseId", [](const P &p) { return optionalValue(p.id); }},
        {"title",
         [](const P &p) {
             const CourseModel *course = boughtCourse(p);
             return QVariant(course && course->title ? *course->title : QString());
         }},
        {"thumbnail",
         [](const P &p) {
             // The thumbnail is a plain text, empty when missing, so only the course needs a
             // check.
             const CourseModel *course = boughtCourse(p);
             return QVariant(course ? course->thumbnail : QString());
         }},
        {"purchase", [](const P &p) { return QVariant::fromValue(p); }},
    };
}

QList<RecordList<Datum>::Role> package()
{
    using D = Datum;
    return {
        {"packageId", [](const D &d) { return optionalValue(d.id); }},
        {"name", [](const D &d) { return text(d.name); }},
        {"image", [](const D &d) { return text(d.image); }},
        {"price", [](const D &d) { return optionalValue(d.price); }},
    };
}

QList<RecordList<UserModel>::Role> user()
{
    using U = UserModel;
    return {
        {"userId", [](const U &u) { return optionalValue(u.id); }},
        {"fullName", [](const U &u) { return text(u.fullName); }},
        {"bio", [](const U &u) { return text(u.bio); }},
        {"avatar", [](const U &u) { return text(u.avatar); }},
    };
}

} // namespace RecordRoles
