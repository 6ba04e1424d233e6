/*
 * Maps the server's JSON onto records and back. Each record has one table, whose readers decide
 * which values a field accepts; a reader's return type must equal its member's type. The generated
 * fromJson walks the object through the table, and readRecord and readRecordList lead on to the
 * fromJson of nested records. Translations adds a fallback key by hand, and
 * PurchaseCourseModel::fromCourse makes a purchase from a course without any JSON. A value that
 * does not fit throws DecodeError, which ends the decoding of the enclosing records too.
 */
#include "records.h"

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

// A course's category: a text, or an object whose "slug" (a text or null) names it.
std::optional<QString> readCategory(element value, std::string_view key)
{
    // The value's type picks the form. A missing key arrives here as null and takes the same path
    // as a text, since readText turns null into no category.
    switch (value.type()) {
    case element_type::STRING:
    case element_type::NULL_VALUE: return readText(value, key);
    case element_type::OBJECT: {
        // Only the slug is kept: {"id": 3, "slug": "design"} gives "design", just as the plain
        // text "design" would. An object without a slug gives no category. Writing the course back
        // therefore gives a text or null, not the object.
        simdjson::dom::object object;
        if (value.get(object) != simdjson::SUCCESS)
            break;
        // readText knows only the key "slug", so the error gets the outer key put in front: a slug
        // of 12 is reported under "category"."slug".
        try {
            return readText(jsonValueAt(object, "slug"), "slug");
        } catch (const DecodeError &error) {
            throw error.inside(key);
        }
    }
    default: break;
    }
    // Numbers, booleans and arrays end here.
    throw DecodeError::unexpected(key, "a string or a category object", value);
}

// The server never sends a course's teacher list: only missing or null is accepted, and
// the course then holds an empty list.
QList<UserModel> readAbsentUserList(element value, std::string_view key)
{
    // Even an empty array is refused. Accepting one means changing this reader, as the table only
    // passes the value on.
    if (value.type() != element_type::NULL_VALUE)
        throw DecodeError::unexpected(key, "null", value);
    return {};
}

} // namespace

// ---- Tables: key, member, kind, how it is written; in the order toJson writes them. ----

template <>
struct JsonTable<Can> {
    // Only true and false are taken, so a 1 fails the whole record. A missing right stays empty,
    // which is not the same as false, and is written as null.
    static constexpr auto fields =
        std::make_tuple(jsonField("pin", &Can::pin, readBoolean), jsonField("resolve", &Can::resolve, readBoolean),
                        jsonField("update", &Can::update, readBoolean), jsonField("view", &Can::view, readBoolean));
};

template <>
struct JsonTable<Sales> {
    // Both values are kept as they came, whether number, text or object, so 12 and 12.0 stay
    // different when written back. Code that uses them must check the type first.
    static constexpr auto fields = std::make_tuple(jsonField("count", &Sales::count, readAnyValue),
                                                   jsonField("amount", &Sales::amount, readAnyValue));
};

template <>
struct JsonTable<ActiveSpecialOffer> {
    using R = ActiveSpecialOffer;
    // bundle_id and subscribe_id accept any JSON value, while the other ids must be integers or
    // null: "7" passes as a bundle_id but fails as a webinar_id. The percent is an integer too, so
    // 12.5 is an error and is not rounded.
    static constexpr auto fields = std::make_tuple(
        jsonField("id", &R::id, readInteger), jsonField("creator_id", &R::creatorId, readInteger),
        jsonField("webinar_id", &R::webinarId, readInteger), jsonField("bundle_id", &R::bundleId, readAnyValue),
        jsonField("subscribe_id", &R::subscribeId, readAnyValue),
        jsonField("registration_package_id", &R::registrationPackageId, readInteger),
        jsonField("name", &R::name, readText), jsonField("percent", &R::percent, readInteger),
        jsonField("status", &R::status, readText), jsonField("created_at", &R::createdAt, readInteger),
        jsonField("from_date", &R::fromDate, readInteger), jsonField("to_date", &R::toDate, readInteger));
};

template <>
struct JsonTable<RateType> {
    using R = RateType;
    // Ratings may come as numbers or as texts: 4.5 and "4.50" both give 4.5. They are written back
    // as numbers, and a missing rating becomes 0.0, so afterwards it can't be told from a real
    // zero.
    static constexpr auto fields =
        std::make_tuple(jsonField("content_quality", &R::contentQuality, readDecimalFromText),
                        jsonField("instructor_skills", &R::instructorSkills, readDecimalFromText),
                        jsonField("purchase_worth", &R::purchaseWorth, readDecimalFromText),
                        jsonField("support_quality", &R::supportQuality, readDecimalFromText));
};

template <>
struct JsonTable<Translations> {
    using R = Translations;
    // The title may also come under "name", which fromJson below handles. A second row for the
    // same member would not work: every row whose key is missing is read from null, and so could
    // wipe out a title already found.
    static constexpr auto fields =
        std::make_tuple(jsonField("id", &R::id, readInteger),
                        jsonField(LUMENO_BANK_DETAILS_ID_KEY, &R::offlineBankDetailsId, readInteger),
                        jsonField("locale", &R::locale, readText), jsonField("title", &R::title, readText));
};

template <>
struct JsonTable<Badge> {
    using R = Badge;
    // The enable flag is an integer here, so true or false would be refused. Translations are left
    // out of the JSON when there is no list, but an empty list counts as present and is written as
    // [].
    static constexpr auto fields = std::make_tuple(
        jsonField("id", &R::id, readInteger), jsonField("icon", &R::icon, readText),
        jsonField("color", &R::color, readText), jsonField("background", &R::background, readText),
        jsonField("start_at", &R::startAt, readInteger), jsonField("end_at", &R::endAt, readInteger),
        jsonField("enable", &R::enable, readInteger), jsonField("created_at", &R::createdAt, readInteger),
        jsonField("title", &R::title, readText),
        jsonField("translations", &R::translations, readRecordList<Translations>, JsonWrite::WhenPresent));
};

template <>
struct JsonTable<CustomBadges> {
    using R = CustomBadges;
    // The nested badge is decoded by its own table. When it is missing the key is left out on
    // writing, while the other empty fields are written as null.
    static constexpr auto fields = std::make_tuple(
        jsonField("id", &R::id, readInteger), jsonField("product_badge_id", &R::productBadgeId, readInteger),
        jsonField("targetable_id", &R::targetableId, readInteger),
        jsonField("targetable_type", &R::targetableType, readText),
        jsonField("badge", &R::badge, readRecord<Badge>, JsonWrite::WhenPresent));
};

template <>
struct JsonTable<UserGroup> {
    using R = UserGroup;
    static constexpr auto fields =
        std::make_tuple(jsonField("id", &R::id, readInteger), jsonField("name", &R::name, readText),
                        jsonField("status", &R::status, readText), jsonField("commission", &R::commission, readInteger),
                        jsonField("discount", &R::discount, readInteger));
};

template <>
struct JsonTable<UserModel> {
    using R = UserModel;
    // The offline, verified and rate fields take any value and keep its text: 1 and "1" both give
    // "1", and true gives "true". They are written back as texts. The email is only checked: a
    // number there fails the whole user, yet a valid email is neither stored nor written.
    static constexpr auto fields = std::make_tuple(
        jsonField("id", &R::id, readInteger), jsonField("full_name", &R::fullName, readText),
        jsonField("role_name", &R::roleName, readText), jsonField("bio", &R::bio, readText),
        jsonField("offline", &R::offline, readTextFormOrEmpty),
        jsonField("offline_message", &R::offlineMessage, readText),
        jsonField("verified", &R::verified, readTextFormOrEmpty), jsonField("rate", &R::rate, readTextFormOrEmpty),
        jsonField("avatar", &R::avatar, readText), jsonField("meeting_status", &R::meetingStatus, readText),
        jsonField("user_group", &R::userGroup, readRecord<UserGroup>, JsonWrite::WhenPresent),
        jsonField("address", &R::address, readText), jsonCheck("email", readText));
};

// The rows' order is the order of the written keys, so moving one changes the JSON text. Reading
// works in any order, but goes fastest when the rows follow the server's order.
template <>
struct JsonTable<CourseModel> {
    using R = CourseModel;
    // The number kinds differ on purpose of the field: a price of 12.9 is cut to 12, a tax of 12.9
    // is an error, and price_with_discount keeps 12.9 or 12 as it came. Fields read with a
    // default, such as sales_count_number, are written as 0 when the server left them out. The
    // rate is a text form, so a missing one becomes the text "null". teacherList is checked on
    // reading but not written.
    static constexpr auto fields = std::make_tuple(
        jsonField("thumbnail", &R::thumbnail, readTextDefaultEmpty), jsonField("image", &R::image, readText),
        jsonField("auth", &R::auth, readBoolean), jsonField("can", &R::can, readRecord<Can>, JsonWrite::WhenPresent),
        jsonField("can_view_error", &R::canViewError, readAnyValue), jsonField("id", &R::id, readInteger),
        jsonField("status", &R::status, readText), jsonField("label", &R::label, readText),
        jsonField("title", &R::title, readText), jsonField("description", &R::description, readTextDefaultEmpty),
        jsonField("type", &R::type, readText), jsonField("link", &R::link, readText),
        jsonField("access_days", &R::accessDays, readInteger),
        jsonField("sales_count_number", &R::salesCountNumber, readIntegerDefault0),
        jsonField("live_webinar_status", &R::liveWebinarStatus, readText),
        jsonField("auth_has_bought", &R::authHasBought, readBoolean),
        jsonField("sales", &R::sales, readRecord<Sales>, JsonWrite::WhenPresent),
        jsonField("is_favorite", &R::isFavorite, readBoolean),
        jsonField("expired", &R::expired, readBooleanDefaultFalse),
        jsonField("expire_on", &R::expireOn, readIntegerDefault0), jsonField("price_string", &R::priceString, readText),
        jsonField("best_ticket_string", &R::bestTicketString, readText),
        jsonField("price", &R::price, readNumberAsInteger), jsonField("tax", &R::tax, readInteger),
        jsonField("tax_with_discount", &R::taxWithDiscount, readInteger),
        jsonField("best_ticket_price", &R::bestTicketPrice, readAnyValue),
        jsonField("discount_percent", &R::discountPercent, readIntegerDefault0),
        jsonField("course_page_tax", &R::coursePageTax, readInteger),
        jsonField("price_with_discount", &R::priceWithDiscount, readNumber),
        jsonField("discount_amount", &R::discountAmount, readInteger),
        jsonField("active_special_offer", &R::activeSpecialOffer, readRecord<ActiveSpecialOffer>,
                  JsonWrite::WhenPresent),
        jsonField("duration", &R::duration, readNumberAsInteger),
        jsonField("teacher", &R::teacher, readRecord<UserModel>, JsonWrite::WhenPresent),
        jsonField("students_count", &R::studentsCount, readIntegerDefault0), jsonField("rate", &R::rate, readTextForm),
        jsonField("rate_type", &R::rateType, readRecord<RateType>, JsonWrite::WhenPresent),
        jsonField("created_at", &R::createdAt, readNumberAsInteger),
        jsonField("start_date", &R::startDate, readInteger), jsonField("purchased_at", &R::purchasedAt, readInteger),
        jsonField("reviews_count", &R::reviewsCount, readInteger), jsonField("points", &R::points, readInteger),
        jsonField("progress", &R::progress, readNumberAsInteger),
        jsonField("progress_percent", &R::progressPercent, readNumberAsInteger),
        jsonField("category", &R::category, readCategory), jsonField("class_semester", &R::classSemester, readText),
        jsonField("capacity", &R::capacity, readInteger),
        jsonField("reserved_meeting", &R::reservedMeeting, readTextDefaultEmpty),
        jsonField("reserved_meeting_user_time_zone", &R::reservedMeetingUserTimeZone, readTextDefaultEmpty),
        jsonField("isPrivate", &R::isPrivate, readIntegerDefault0),
        jsonField("lessons", &R::lessons, readIntegerDefault0),
        jsonField("translations", &R::translations, readRecordList<Translations>, JsonWrite::WhenPresent),
        jsonField("badges", &R::badges, readRecordList<CustomBadges>, JsonWrite::WhenPresent),
        jsonField("teacherList", &R::teacherList, readAbsentUserList, JsonWrite::Never));
};

template <>
struct JsonTable<PurchaseCourseModel> {
    using R = PurchaseCourseModel;
    // The money fields are texts, so a bare number in amount or tax is an error.
    // product_delivery_fee is more lenient: "15" and 15 give 15, null gives 0, and a text that is
    // no integer gives nothing. An absent webinar is left out of the JSON, while an absent bundle
    // is written as null. expired_at must be an integer or null, but is not kept.
    static constexpr auto fields = std::make_tuple(
        jsonField("id", &R::id, readInteger), jsonField("seller_id", &R::sellerId, readInteger),
        jsonField("buyer_id", &R::buyerId, readInteger), jsonField("order_id", &R::orderId, readInteger),
        jsonField("webinar_id", &R::webinarId, readInteger), jsonField("bundle_id", &R::bundleId, readInteger),
        jsonField("meeting_id", &R::meetingId, readInteger),
        jsonField("meeting_time_id", &R::meetingTimeId, readInteger),
        jsonField("subscribe_id", &R::subscribeId, readInteger), jsonField("ticket_id", &R::ticketId, readInteger),
        jsonField("promotion_id", &R::promotionId, readInteger),
        jsonField("product_order_id", &R::productOrderId, readInteger),
        jsonField("registration_package_id", &R::registrationPackageId, readInteger),
        jsonField("installment_payment_id", &R::installmentPaymentId, readInteger),
        jsonField("gift_id", &R::giftId, readInteger), jsonField("payment_method", &R::paymentMethod, readText),
        jsonField("type", &R::type, readText), jsonField("amount", &R::amount, readText),
        jsonField("tax", &R::tax, readText), jsonField("commission", &R::commission, readText),
        jsonField("discount", &R::discount, readText), jsonField("total_amount", &R::totalAmount, readText),
        jsonField("product_delivery_fee", &R::productDeliveryFee, readIntegerFromText),
        jsonField("manual_added", &R::manualAdded, readInteger),
        jsonField("access_to_purchased_item", &R::accessToPurchasedItem, readInteger),
        jsonField("created_at", &R::createdAt, readInteger), jsonField("refund_at", &R::refundAt, readInteger),
        jsonField("expired", &R::expired, readBoolean),
        jsonField("webinar", &R::webinar, readRecord<CourseModel>, JsonWrite::WhenPresent),
        jsonField("bundle", &R::bundle, readRecord<CourseModel>), jsonCheck("expired_at", readInteger));
};

template <>
struct JsonTable<Datum> {
    using R = Datum;
    // Any JSON number is taken as the price and held as a double, so 10 is written back as 10.0.
    static constexpr auto fields =
        std::make_tuple(jsonField("id", &R::id, readInteger), jsonField("description", &R::description, readText),
                        jsonField("price", &R::price, readNumberAsFloating), jsonField("image", &R::image, readText),
                        jsonField("status", &R::status, readText), jsonField("name", &R::name, readText),
                        jsonField("how_much_webinar_can_select", &R::howMuchWebinarCanSelect, readInteger),
                        jsonField("type", &R::type, readText));
};

// ---- fromJson and toJson -------------------------------------------------------------

LUMENO_TABLE_RECORD(Can)
LUMENO_TABLE_RECORD(Sales)
LUMENO_TABLE_RECORD(ActiveSpecialOffer)
LUMENO_TABLE_RECORD(RateType)
LUMENO_TABLE_RECORD(Badge)
LUMENO_TABLE_RECORD(CustomBadges)
LUMENO_TABLE_RECORD(UserGroup)
LUMENO_TABLE_RECORD(UserModel)
LUMENO_TABLE_RECORD(CourseModel)
LUMENO_TABLE_RECORD(PurchaseCourseModel)
LUMENO_TABLE_RECORD(Datum)

Translations Translations::fromJson(const simdjson::dom::object &object)
{
    // The table goes first, so "name" is looked up only when "title" was missing or null. An empty
    // title counts as present and keeps its place. A "name" that is not a text fails only when it
    // is needed.
    Translations translations = decodeJsonTable<Translations>(object);
    if (!translations.title)
        translations.title = readText(jsonValueAt(object, "name"), "name");
    return translations;
}

void Translations::writeJson(std::string &out) const
{
    // A title taken from "name" goes out under "title", so reading the text again gives the same
    // record.
    writeJsonTable(out, *this);
}
std::string Translations::toJson() const
{
    return jsonTextOf(*this);
}

// Wraps a course as a purchase, so that views can open both in the same way. Fields not set here,
// such as the seller and the order, keep the defaults of a new purchase.
PurchaseCourseModel PurchaseCourseModel::fromCourse(const CourseModel &course)
{
    // Purchases hold money as text and courses hold it as integers: 15 becomes "15". A missing
    // number stays missing and does not turn into "0".
    const auto digits = [](const std::optional<qint64> &number) -> std::optional<QString> {
        if (!number)
            return std::nullopt;
        return QString::number(*number);
    };

    PurchaseCourseModel purchase;
    // The course's id serves as both ids, so the purchase's id names no sale here.
    purchase.id = course.id;
    purchase.webinarId = course.id;
    purchase.type = course.type;
    // The price text is taken over as it is, with whatever formatting it has, unlike the plain
    // digits of tax and discount.
    purchase.amount = course.priceString;
    purchase.tax = digits(course.tax);
    purchase.discount = digits(course.discountAmount);
    if (course.priceWithDiscount) {
        // The text follows the kind the number arrived with: the integer 80 gives "80", the
        // floating number 80.0 gives "80.0" and 79.5 gives "79.5". Without a discounted price the
        // total stays unset.
        purchase.totalAmount = std::visit(
            [](auto number) {
                if constexpr (std::is_same_v<decltype(number), double>)
                    return doubleTextForm(number);
                else
                    return QString::number(number);
            },
            *course.priceWithDiscount);
    }
    purchase.createdAt = course.createdAt;
    // The course's flag is a plain bool, so the purchase's optional one is filled even when it is
    // false.
    purchase.expired = course.expired;
    // The purchase gets its own copy, so later changes to the course do not reach it. The bundle
    // stays unset, whatever the course's type.
    purchase.webinar = course;
    return purchase;
}
