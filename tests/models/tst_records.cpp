/*
 * Checks how JSON is decoded into typed records and single fields, and how these are written back.
 * Most tests are tables whose rows name a record or a field kind; lookup maps turn the name into a
 * function, and the result is compared as JSON text that keeps key order and the difference
 * between 12 and 12.0. Decoding failures arrive as DecodeError and are compared by message. The
 * texts in emptyRecordsWritten() are the base for several tests, so a change to a record's keys
 * has to be made there too. All parsing inside the test class goes through one simdjson parser, so
 * a parsed element has to be used before the next parse.
 */
#include "models/json.h"
#include "models/records.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

// Records are kept by value in list models.
static_assert(std::is_copy_constructible_v<PurchaseCourseModel> && std::is_copy_assignable_v<PurchaseCourseModel>);
static_assert(std::is_copy_constructible_v<CourseModel> && std::is_copy_constructible_v<UserModel>);
// DecodeError is the narrower type. The helpers below throw a plain std::runtime_error for broken
// test data, which the handlers for DecodeError let through, so a typing error in a table cannot
// pass for an expected decoding failure.
static_assert(std::is_base_of_v<std::runtime_error, DecodeError>);

namespace {

using OrderedJson = nlohmann::ordered_json;
using simdjson::dom::element;

// Markers for the expected column of the tables. Neither is valid JSON, so they cannot be mistaken
// for an expected value: a JSON text with the same letters would carry quotes.
constexpr auto kAbsent = "absent";
constexpr auto kFails = "fails";

// Gives each record type the same function signature, which lets one map hold them all. Parsing
// the written text again also proves that it is valid JSON, and drops differences in spacing while
// keeping key order.
template <class Record>
OrderedJson decodeAndWrite(const simdjson::dom::object &object)
{
    return OrderedJson::parse(Record::fromJson(object).toJson());
}

// Every record by a short name, so that tables of cases can name the record they decode.
const QHash<QString, OrderedJson (*)(const simdjson::dom::object &)> &recordsByName()
{
    // Built once, at the first call. value() returns a null pointer for a name that is not here,
    // so callers test the result before calling it.
    static const QHash<QString, OrderedJson (*)(const simdjson::dom::object &)> records = {
        {"can", decodeAndWrite<Can>},
        {"sales", decodeAndWrite<Sales>},
        {"offer", decodeAndWrite<ActiveSpecialOffer>},
        {"rate type", decodeAndWrite<RateType>},
        {"translation", decodeAndWrite<Translations>},
        {"badge", decodeAndWrite<Badge>},
        {"custom badge", decodeAndWrite<CustomBadges>},
        {"user group", decodeAndWrite<UserGroup>},
        {"user", decodeAndWrite<UserModel>},
        {"course", decodeAndWrite<CourseModel>},
        {"purchase", decodeAndWrite<PurchaseCourseModel>},
        {"package", decodeAndWrite<Datum>},
    };
    return records;
}

// Wraps a reader function given as a template argument. The readers return different types, and
// the overloads of appendJson bring them all to JSON text. The key passed is always "k", which is
// why fieldKinds expects error messages to start with it.
template <auto Reader>
OrderedJson readAs(element value)
{
    std::string written;
    appendJson(written, Reader(value, "k"));
    return OrderedJson::parse(written);
}

const QHash<QString, OrderedJson (*)(element)> &readersByKind()
{
    // These names are the ones used in the rows of fieldKinds_data. A new reader needs an entry
    // here before a row can name it.
    static const QHash<QString, OrderedJson (*)(element)> readers = {
        {"integer", readAs<readInteger>},
        {"integer default 0", readAs<readIntegerDefault0>},
        {"number as integer", readAs<readNumberAsInteger>},
        {"number", readAs<readNumber>},
        {"number as floating", readAs<readNumberAsFloating>},
        {"text", readAs<readText>},
        {"text default empty", readAs<readTextDefaultEmpty>},
        {"text form", readAs<readTextForm>},
        {"text form or empty", readAs<readTextFormOrEmpty>},
        {"decimal from text", readAs<readDecimalFromText>},
        {"integer from text", readAs<readIntegerFromText>},
        {"boolean", readAs<readBoolean>},
        {"boolean default false", readAs<readBooleanDefaultFalse>},
        {"any value", readAs<readAnyValue>},
    };
    return readers;
}

// dump() without arguments writes compact text, so two values compare equal here only if their
// keys stand in the same order and their numbers have the same kind.
QString dumped(const OrderedJson &json)
{
    return QString::fromStdString(json.dump());
}

// JSON text normalised through nlohmann (which keeps key order and 12 vs 12.0), so that
// expected values can be written readably.
QString normalised(const char *json)
{
    return dumped(OrderedJson::parse(json));
}

// What a record writes for `{}`: every key of its table, in order, with the values that
// null decodes to.
const QHash<QString, const char *> &emptyRecordsWritten()
{
    // Defaults differ by field: a course writes "" for thumbnail, 0 for lessons, false for expired
    // and the text "null" for rate, while most other keys are null. Keys written only when
    // present, such as can, teacher or badges, are missing here. A purchase writes bundle as null
    // but leaves webinar out. LUMENO_BANK_DETAILS_ID_KEY is a string literal joined into the text
    // around it.
    static const QHash<QString, const char *> written = {
        {"can", R"({"pin":null,"resolve":null,"update":null,"view":null})"},
        {"sales", R"({"count":null,"amount":null})"},
        {"offer",
         R"({"id":null,"creator_id":null,"webinar_id":null,"bundle_id":null,"subscribe_id":null,)"
         R"("registration_package_id":null,"name":null,"percent":null,"status":null,"created_at":null,)"
         R"("from_date":null,"to_date":null})"},
        {"rate type", R"({"content_quality":0.0,"instructor_skills":0.0,"purchase_worth":0.0,"support_quality":0.0})"},
        {"translation", R"({"id":null,")" LUMENO_BANK_DETAILS_ID_KEY R"(":null,"locale":null,"title":null})"},
        {"badge",
         R"({"id":null,"icon":null,"color":null,"background":null,"start_at":null,"end_at":null,)"
         R"("enable":null,"created_at":null,"title":null})"},
        {"custom badge", R"({"id":null,"product_badge_id":null,"targetable_id":null,"targetable_type":null})"},
        {"user group", R"({"id":null,"name":null,"status":null,"commission":null,"discount":null})"},
        {"user",
         R"({"id":null,"full_name":null,"role_name":null,"bio":null,"offline":null,"offline_message":null,)"
         R"("verified":null,"rate":null,"avatar":null,"meeting_status":null,"address":null})"},
        {"course",
         R"({"thumbnail":"","image":null,"auth":null,"can_view_error":null,"id":null,"status":null,)"
         R"("label":null,"title":null,"description":"","type":null,"link":null,"access_days":null,)"
         R"("sales_count_number":0,"live_webinar_status":null,"auth_has_bought":null,"is_favorite":null,)"
         R"("expired":false,"expire_on":0,"price_string":null,"best_ticket_string":null,"price":null,)"
         R"("tax":null,"tax_with_discount":null,"best_ticket_price":null,"discount_percent":0,)"
         R"("course_page_tax":null,"price_with_discount":null,"discount_amount":null,"duration":null,)"
         R"("students_count":0,"rate":"null","created_at":null,"start_date":null,"purchased_at":null,)"
         R"("reviews_count":null,"points":null,"progress":null,"progress_percent":null,"category":null,)"
         R"("class_semester":null,"capacity":null,"reserved_meeting":"",)"
         R"("reserved_meeting_user_time_zone":"","isPrivate":0,"lessons":0})"},
        {"purchase",
         R"({"id":null,"seller_id":null,"buyer_id":null,"order_id":null,"webinar_id":null,)"
         R"("bundle_id":null,"meeting_id":null,"meeting_time_id":null,"subscribe_id":null,)"
         R"("ticket_id":null,"promotion_id":null,"product_order_id":null,)"
         R"("registration_package_id":null,"installment_payment_id":null,"gift_id":null,)"
         R"("payment_method":null,"type":null,"amount":null,"tax":null,"commission":null,)"
         R"("discount":null,"total_amount":null,"product_delivery_fee":0,"manual_added":null,)"
         R"("access_to_purchased_item":null,"created_at":null,"refund_at":null,"expired":null,)"
         R"("bundle":null})"},
        {"package",
         R"({"id":null,"description":null,"price":null,"image":null,"status":null,"name":null,)"
         R"("how_much_webinar_can_select":null,"type":null})"},
    };
    return written;
}

// A course with every key, nested records and lists, in an order of its own and with
// keys the client does not know.
constexpr auto kFullCourse = R"({
    "id": 2001,
    "title": "Algebra basics",
    "slug": "algebra-basics",
    "extra": {"ignored": [1, 2]},
    "type": "webinar",
    "status": "active",
    "rate": 4.5,
    "thumbnail": "cdn.example/thumb.jpg",
    "image": "cdn.example/image.jpg",
    "auth": true,
    "can": {"view": true, "pin": false, "update": null},
    "can_view_error": {"code": 3, "reason": "expired"},
    "label": "New",
    "description": "<p>Linear equations</p>",
    "link": "lumeno.example/course/2001",
    "access_days": 90,
    "sales_count_number": 42,
    "live_webinar_status": "not_conducted",
    "auth_has_bought": false,
    "sales": {"amount": "1260.00", "count": 42},
    "is_favorite": null,
    "expired": true,
    "expire_on": 1735689600,
    "price_string": "30 SAR",
    "best_ticket_string": null,
    "price": 30.75,
    "tax": 15,
    "tax_with_discount": 13,
    "best_ticket_price": 25.5,
    "discount_percent": 10,
    "course_page_tax": 0,
    "price_with_discount": 27.0,
    "discount_amount": 3,
    "active_special_offer": {"id": 9, "creator_id": 1, "webinar_id": 2001, "bundle_id": null,
        "subscribe_id": "7", "registration_package_id": null, "name": "Spring", "percent": 10,
        "status": "active", "created_at": 1700000000, "from_date": 1700000000, "to_date": 1800000000},
    "duration": 95.5,
    "teacher": {"id": 11, "full_name": "Sara Ali", "email": "sara@example.com", "role_name": "teacher",
        "bio": "Maths", "offline": 0, "offline_message": null, "verified": true, "rate": "4.80",
        "avatar": "cdn.example/a.png", "meeting_status": "no-time",
        "user_group": {"id": 1, "name": "Staff", "status": "active", "commission": 20, "discount": 0},
        "address": null},
    "students_count": 120,
    "rate_type": {"content_quality": "4.5", "instructor_skills": 5, "purchase_worth": " 3.25 ",
        "support_quality": null},
    "created_at": 1699999999.9,
    "start_date": 1701000000,
    "purchased_at": null,
    "reviews_count": 8,
    "points": null,
    "progress": 33.3,
    "progress_percent": -0.5,
    "category": {"id": 4, "slug": "mathematics"},
    "class_semester": "first",
    "capacity": null,
    "reserved_meeting": null,
    "reserved_meeting_user_time_zone": "Asia/Riyadh",
    "isPrivate": 1,
    "lessons": 12,
    "translations": [
        {"id": 1, ")" LUMENO_BANK_DETAILS_ID_KEY R"(": null, "locale": "ar", "name": "أساسيات الجبر"},
        {"locale": "en", "title": "Algebra basics", "id": 2}],
    "badges": [{"id": 5, "product_badge_id": 2, "targetable_id": 2001, "targetable_type": "webinar",
        "badge": {"id": 2, "icon": "star.svg", "color": "#fff", "background": "#f90", "start_at": null,
            "end_at": null, "enable": 1, "created_at": 1690000000, "title": "Best seller",
            "translations": []}}],
    "teacherList": null
})";

// What kFullCourse becomes. Keys follow the record's order and not the input's. Integer fields
// drop the fraction towards zero: price 30.75 gives 30, progress_percent -0.5 gives 0. Others
// change form: rate 4.5 becomes the text "4.5", offline 0 the text "0", and the category object
// just its slug. The first translation's name is written as title. The keys slug, extra, email and
// teacherList do not appear.
constexpr auto kFullCourseWritten = R"({
    "thumbnail": "cdn.example/thumb.jpg",
    "image": "cdn.example/image.jpg",
    "auth": true,
    "can": {"pin": false, "resolve": null, "update": null, "view": true},
    "can_view_error": {"code": 3, "reason": "expired"},
    "id": 2001,
    "status": "active",
    "label": "New",
    "title": "Algebra basics",
    "description": "<p>Linear equations</p>",
    "type": "webinar",
    "link": "lumeno.example/course/2001",
    "access_days": 90,
    "sales_count_number": 42,
    "live_webinar_status": "not_conducted",
    "auth_has_bought": false,
    "sales": {"count": 42, "amount": "1260.00"},
    "is_favorite": null,
    "expired": true,
    "expire_on": 1735689600,
    "price_string": "30 SAR",
    "best_ticket_string": null,
    "price": 30,
    "tax": 15,
    "tax_with_discount": 13,
    "best_ticket_price": 25.5,
    "discount_percent": 10,
    "course_page_tax": 0,
    "price_with_discount": 27.0,
    "discount_amount": 3,
    "active_special_offer": {"id": 9, "creator_id": 1, "webinar_id": 2001, "bundle_id": null,
        "subscribe_id": "7", "registration_package_id": null, "name": "Spring", "percent": 10,
        "status": "active", "created_at": 1700000000, "from_date": 1700000000, "to_date": 1800000000},
    "duration": 95,
    "teacher": {"id": 11, "full_name": "Sara Ali", "role_name": "teacher", "bio": "Maths",
        "offline": "0", "offline_message": null, "verified": "true", "rate": "4.80",
        "avatar": "cdn.example/a.png", "meeting_status": "no-time",
        "user_group": {"id": 1, "name": "Staff", "status": "active", "commission": 20, "discount": 0},
        "address": null},
    "students_count": 120,
    "rate": "4.5",
    "rate_type": {"content_quality": 4.5, "instructor_skills": 5.0, "purchase_worth": 3.25,
        "support_quality": 0.0},
    "created_at": 1699999999,
    "start_date": 1701000000,
    "purchased_at": null,
    "reviews_count": 8,
    "points": null,
    "progress": 33,
    "progress_percent": 0,
    "category": "mathematics",
    "class_semester": "first",
    "capacity": null,
    "reserved_meeting": "",
    "reserved_meeting_user_time_zone": "Asia/Riyadh",
    "isPrivate": 1,
    "lessons": 12,
    "translations": [
        {"id": 1, ")" LUMENO_BANK_DETAILS_ID_KEY R"(": null, "locale": "ar", "title": "أساسيات الجبر"},
        {"id": 2, ")" LUMENO_BANK_DETAILS_ID_KEY R"(": null, "locale": "en", "title": "Algebra basics"}],
    "badges": [{"id": 5, "product_badge_id": 2, "targetable_id": 2001, "targetable_type": "webinar",
        "badge": {"id": 2, "icon": "star.svg", "color": "#fff", "background": "#f90", "start_at": null,
            "end_at": null, "enable": 1, "created_at": 1690000000, "title": "Best seller",
            "translations": []}}]
})";

// A purchase with every key; the bought course is small and written in full below.
constexpr auto kFullPurchase = R"({
    "id": 77, "seller_id": 11, "buyer_id": 501, "order_id": 3001, "webinar_id": 2001,
    "bundle_id": null, "meeting_id": null, "meeting_time_id": null, "subscribe_id": null,
    "ticket_id": null, "promotion_id": null, "product_order_id": null,
    "registration_package_id": null, "installment_payment_id": null, "gift_id": null,
    "payment_method": "credit", "type": "webinar", "amount": "30.00", "tax": "4.50",
    "commission": "6.00", "discount": "3.00", "total_amount": "31.50",
    "product_delivery_fee": "0", "manual_added": 0, "access_to_purchased_item": 1,
    "created_at": 1700000100, "refund_at": null, "expired_at": 1731536100, "expired": false,
    "webinar": {"id": 2001, "title": "Algebra basics", "price": 30},
    "bundle": null
})";

} // namespace

// (moc misreads some raw string literals, those with backslashes or ending in a quote:
// such JSON is written as ordinary string literals below.)
class TestRecords : public QObject {
    Q_OBJECT

    simdjson::dom::parser m_parser;

    // The element points into the document held by m_parser, and the next call to parse()
    // invalidates it. Decode a value fully before parsing another. The bytes themselves need not
    // outlive the call, nor be padded by the caller, since the parser makes its own padded copy
    // when needed.
    element parse(const QByteArray &json)
    {
        element root;
        const simdjson::error_code error = m_parser.parse(json.constData(), std::size_t(json.size())).get(root);
        if (error != simdjson::SUCCESS)
            throw std::runtime_error(std::string("test JSON does not parse: ") + simdjson::error_message(error));
        return root;
    }

    // The same lifetime applies as for parse(): the object is valid until the parser is used
    // again. JSON whose root is a list or a plain value is an error in the test data and throws.
    simdjson::dom::object parseObject(const QByteArray &json)
    {
        simdjson::dom::object object;
        if (parse(json).get(object) != simdjson::SUCCESS)
            throw std::runtime_error("test JSON is no object");
        return object;
    }

    // The record named `record` decoded from `json` and written back, as JSON text; or the
    // decoding error's message, prefixed by "error: ".
    QString decodeAndWriteText(const QString &record, const QByteArray &json)
    {
        // The map gives a null pointer for an unknown name; throwing here reports the misspelt row
        // and avoids a call through null.
        const auto decode = recordsByName().value(record);
        if (!decode)
            throw std::runtime_error("no record named " + record.toStdString());
        try {
            // Only decoding errors become text. A written record is a JSON object and starts with
            // a brace, so it cannot be confused with the "error: " prefix the tests look for.
            return dumped(decode(parseObject(json)));
        } catch (const DecodeError &error) {
            return QStringLiteral("error: ") + QString::fromUtf8(error.what());
        }
    }

private slots:
    // ---- Text form of JSON values ----------------------------------------------------

    void textForm_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");

        // A text on its own is given without quotes and with its escapes resolved. Inside a list
        // or an object, as in the last rows, it keeps both.
        QTest::newRow("text") << QByteArray(R"("abc")") << "abc";
        QTest::newRow("text, not ASCII") << QByteArray(R"("مرحبا ✓")") << "مرحبا ✓";
        QTest::newRow("text with escapes") << QByteArray("\"a\\\"b\\u00e9\"") << "a\"bé";
        QTest::newRow("integer") << QByteArray("12") << "12";
        QTest::newRow("negative integer") << QByteArray("-7") << "-7";
        QTest::newRow("smallest integer") << QByteArray("-9223372036854775808") << "-9223372036854775808";
        // This is 2^64 - 1, beyond the signed range, so it has to be carried as an unsigned number
        // and must not turn into -1 or a double.
        QTest::newRow("unsigned 64-bit integer") << QByteArray("18446744073709551615") << "18446744073709551615";
        // A number written with a point or an exponent is a double and keeps ".0" when whole,
        // which sets it apart from the integer 12 above. So 1e2 gives "100.0".
        QTest::newRow("whole double") << QByteArray("12.0") << "12.0";
        QTest::newRow("whole double written with exponent") << QByteArray("1e2") << "100.0";
        QTest::newRow("negative whole double") << QByteArray("-3.0") << "-3.0";
        QTest::newRow("zero double") << QByteArray("0.0") << "0.0";
        QTest::newRow("negative zero") << QByteArray("-0.0") << "-0.0";
        QTest::newRow("fraction") << QByteArray("4.5") << "4.5";
        QTest::newRow("trailing zeros dropped") << QByteArray("4.50000") << "4.5";
        QTest::newRow("shortest form of 0.1") << QByteArray("0.1") << "0.1";
        QTest::newRow("shortest form of 0.1 + 0.2") << QByteArray("0.30000000000000004") << "0.30000000000000004";
        // Seventeen digits go in and sixteen come out: both spellings name the same double, and
        // the text form uses the fewest digits that read back to it.
        QTest::newRow("shortest form of 2/3") << QByteArray("0.66666666666666663") << "0.6666666666666666";
        // The upper limit of plain notation: 1e20 is still written out with all its digits, while
        // 1e21 below switches to an exponent, which then carries a plus sign.
        QTest::newRow("largest plain double") << QByteArray("1e20") << "100000000000000000000.0";
        QTest::newRow("large double with digits") << QByteArray("1.2345678901234568e20") << "123456789012345680000.0";
        QTest::newRow("exponent from 1e21") << QByteArray("1e21") << "1e+21";
        QTest::newRow("exponent with digits") << QByteArray("-1.5e300") << "-1.5e+300";
        QTest::newRow("largest double") << QByteArray("1.7976931348623157e308") << "1.7976931348623157e+308";
        // The lower limit: 0.000001 is written plainly, 1e-7 with an exponent.
        QTest::newRow("small plain double") << QByteArray("0.000001") << "0.000001";
        QTest::newRow("small plain double with digits") << QByteArray("0.0000012345") << "0.0000012345";
        QTest::newRow("exponent from 1e-7") << QByteArray("1e-7") << "1e-7";
        QTest::newRow("small exponent with digits") << QByteArray("1.25e-7") << "1.25e-7";
        QTest::newRow("smallest denormal") << QByteArray("5e-324") << "5e-324";
        QTest::newRow("true") << QByteArray("true") << "true";
        QTest::newRow("false") << QByteArray("false") << "false";
        QTest::newRow("null") << QByteArray("null") << "null";
        // Nested values are written compactly, and the numbers in them follow the same rules: 2.0
        // keeps its point and 1e21 becomes 1e+21.
        QTest::newRow("array") << QByteArray(R"([1, "a", 2.0, null, 1e21])") << R"([1,"a",2.0,null,1e+21])";
        QTest::newRow("object keeps key order")
            << QByteArray("{\"b\": 1, \"a\": \"x\\\"y\\n\", \"c\": {}}") << "{\"b\":1,\"a\":\"x\\\"y\\n\",\"c\":{}}";
    }

    void textForm()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QCOMPARE(jsonTextForm(parse(json)), text);
    }

    // Every finite double: the text form reads back as the same double, whole values in
    // plain notation end in ".0", and plain notation is used from 1e-6 up to 1e21.
    void doubleTextFormRoundTrips()
    {
        // The fixed seed makes every run test the same values, so a failure can be repeated.
        QRandomGenerator random(20240601);
        for (int i = 0; i < 200000; ++i) {
            double value;
            // Even rounds take any bit pattern as a double. Odd rounds take a whole number from
            // -1000000 to 999999 and divide it by 1, 4 or 16: for i = 1 the shift is 1 % 3 * 2 =
            // 2, so the divisor is 4. The remainder is cast to a signed type before the
            // subtraction, so that it can go below zero.
            if (i % 2 == 0) {
                const quint64 bits = random.generate64();
                std::memcpy(&value, &bits, sizeof value);
                // Patterns with all eleven exponent bits set are infinities or NaN, about one in
                // 2048. They have no number to read back and are checked separately after the
                // loop.
                if (!std::isfinite(value))
                    continue;
            } else {
                // Prices and ratings: few digits, many whole values.
                value = double(qint64(random.generate64() % 2000000) - 1000000) / double(1 << (i % 3 * 2));
            }
            const QByteArray text = doubleTextForm(value).toLatin1();
            double back = 0;
            // from_chars does not depend on the locale. Comparing its end pointer with the end of
            // the text shows that the whole text was read and not just a valid beginning.
            const auto result = std::from_chars(text.constData(), text.constData() + text.size(), back);
            QVERIFY2(result.ec == std::errc() && result.ptr == text.constData() + text.size(), text.constData());
            // The bytes are compared because == would accept 0.0 for -0.0, losing the sign.
            QVERIFY2(std::memcmp(&back, &value, sizeof value) == 0, text.constData());
            const double magnitude = std::fabs(value);
            // Zero needs its own case, being below 1e-6 and still written plainly.
            const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
            // Exactly one of the two must hold: plain notation, or an "e" in the text.
            QVERIFY2(plain != text.contains('e'), text.constData());
            if (plain && std::trunc(value) == value)
                QVERIFY2(text.endsWith(".0"), text.constData());
        }
        // These words exist in the text form only. As JSON values the same numbers are written as
        // dump() writes them, which writtenTextIsWhatDumpWrites checks.
        QCOMPARE(doubleTextForm(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
        QCOMPARE(doubleTextForm(-std::numeric_limits<double>::infinity()), QStringLiteral("-Infinity"));
    }

    void orderedJsonKeepsOrderAndNumberKinds()
    {
        // The values cover each number kind: a signed or unsigned integer, a double that happens
        // to be whole, and one above the signed range. Key order z, a, m, e is neither sorted nor
        // reversed, so any reordering shows.
        const OrderedJson json =
            toOrderedJson(parse(R"({"z": 12, "a": 12.0, "m": [18446744073709551615, -1, true, null, "s"], "e": {}})"));
        QCOMPARE(dumped(json),
                 QStringLiteral(R"({"z":12,"a":12.0,"m":[18446744073709551615,-1,true,null,"s"],"e":{}})"));
        QVERIFY(json["z"].is_number_integer());
        QVERIFY(json["a"].is_number_float());
        QVERIFY(json["m"][0].is_number_unsigned());
        // In nlohmann's library is_number_integer() is true for unsigned numbers as well, so the
        // second condition is needed to show that -1 is held as signed.
        QVERIFY(json["m"][1].is_number_integer() && !json["m"][1].is_number_unsigned());
    }

    // The text writer gives the bytes nlohmann's dump() gives for the same value, on the
    // cases where writers usually differ: escapes, non-ASCII text, and number forms.
    void writtenTextIsWhatDumpWrites()
    {
        // Includes U+0000, so a writer that stops at a null character would lose the rest of the
        // text.
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            controls.append(QChar(c));
        // The slash and U+007F are here because writers differ on whether to escape them. The
        // emoji is a surrogate pair in the QString and four bytes in UTF-8. The last text has 3000
        // plain letters before a character of two bytes and a tab that needs an escape, so a long
        // run has to end correctly.
        const QString texts[] = {
            QString(),
            QStringLiteral("plain"),
            controls,
            QStringLiteral("quote \" backslash \\ slash / delete \x7f"),
            QStringLiteral("عربي مع \"اقتباس\"\n"),
            QString::fromUtf8("emoji \xF0\x9F\x98\x80 and \xE2\x82\xAC"),
            QString(3000, QLatin1Char('a')) + QChar(0x0627) + QLatin1Char('\t'),
        };
        for (const QString &text : texts) {
            std::string written;
            // appendJson adds to the end of the string it is given, so each case starts from an
            // empty one.
            appendJson(written, text);
            QCOMPARE(QString::fromStdString(written), dumped(OrderedJson(text.toStdString())));
        }

        // A long list, which reserves room for its rest after a few elements.
        QList<QString> list;
        OrderedJson listed = OrderedJson::array();
        for (int i = 0; i < 40; ++i) {
            // Element lengths grow by five, with Latin letters in even places and two-byte Arabic
            // letters in odd ones. Space reserved from the first short elements is therefore too
            // small for the later ones, and the string has to grow again. Element 0 is an empty
            // text.
            list.append(QString(i * 5, QChar(i % 2 ? 0x0627 : 'x')) + texts[i % std::size(texts)]);
            listed.push_back(list.back().toStdString());
        }
        std::string writtenList;
        appendJson(writtenList, list);
        QCOMPARE(QString::fromStdString(writtenList), dumped(listed));

        // A lone surrogate, which no answer can hold, becomes U+FFFD where it stands.
        std::string lone;
        // The high half is followed by a space and the low half has nothing before it, so neither
        // forms a pair. The expected bytes EF BF BD are U+FFFD in UTF-8, spelled out here and not
        // taken from dump().
        appendJson(lone, QString(QChar(0xD83D)) + QStringLiteral(" high, low ") + QChar(0xDE00));
        QCOMPARE(lone, std::string("\"\xEF\xBF\xBD high, low \xEF\xBF\xBD\""));

        // JSON numbers follow dump() and not doubleTextForm(), and the two switch to exponents at
        // different sizes. dump() writes NaN and infinity as null, since JSON has no form for
        // them, and the writer has to do the same.
        const double doubles[] = {0.0,
                                  -0.0,
                                  12.0,
                                  0.1,
                                  33.3,
                                  1e-7,
                                  0.0001,
                                  123456789012345680.0,
                                  1e100,
                                  5e-324,
                                  1.7976931348623157e308,
                                  -2.5,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()};
        for (const double number : doubles) {
            std::string written;
            appendJson(written, number);
            QCOMPARE(QString::fromStdString(written), dumped(OrderedJson(number)));
        }
        // Both ends of the signed range are included; the smallest has no positive counterpart in
        // 64 bits, which trips a writer that negates first.
        for (const qint64 number :
             {qint64(0), qint64(-1), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
            std::string written;
            appendJson(written, number);
            QCOMPARE(QString::fromStdString(written), dumped(OrderedJson(number)));
        }

        // Values kept as they came ("any value" fields), nested, with escaped keys.
        OrderedJson any = OrderedJson::object();
        // The first two numbers lie at the top of the unsigned and the bottom of the signed range,
        // so a writer that used a single integer type would get one of them wrong.
        any["z"] = OrderedJson::array({std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<qint64>::min(),
                                       1.5, 12.0, true, false, nullptr, OrderedJson::array(), OrderedJson::object()});
        any["key \"q\"\x01"] = "\xD8\xA7\xF0\x9F\x98\x80\x1f";
        // Stands for {"b":[{"c":"\\"}]}. The library reads a brace list of name and value pairs as
        // an object, so the list around it is made with array() explicitly.
        any["a"] = {{"b", OrderedJson::array({{{"c", "\\"}}})}};
        QCOMPARE(QString::fromStdString(compactJsonText(any)), dumped(any));
        // A text that is not UTF-8 is refused, as dump() refuses it.
        QVERIFY_THROWS_EXCEPTION(nlohmann::ordered_json::type_error, compactJsonText(OrderedJson("bad \xff byte")));
    }

    // ---- Field kinds -------------------------------------------------------------------

    void fieldKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("decoded"); // as JSON text, or kFails

        // The row's name is built from the kind and the JSON, so a failure shows its input. The
        // texts are passed as arguments and not as the format, which keeps a percent sign in them
        // harmless.
        const auto row = [](const char *kind, const char *json, const char *decoded) {
            QTest::addRow("%s: %s", kind, json)
                << QString::fromUtf8(kind) << QByteArray(json) << QString::fromUtf8(decoded);
        };

        // The kind of number decides and not its value: 12.0 is refused although it is whole. The
        // largest signed value is accepted and the next one fails.
        row("integer", "null", "null");
        row("integer", "5", "5");
        row("integer", "-9223372036854775808", "-9223372036854775808");
        row("integer", "9223372036854775807", "9223372036854775807");
        row("integer", "9223372036854775808", kFails);
        row("integer", "1.5", kFails);
        row("integer", "12.0", kFails);
        row("integer", R"("5")", kFails);
        row("integer", "true", kFails);
        row("integer", "[]", kFails);
        // The default stands in for null only. A value of the wrong type still fails and is not
        // replaced by 0.
        row("integer default 0", "null", "0");
        row("integer default 0", "7", "7");
        row("integer default 0", R"("7")", kFails);

        // Doubles are accepted and cut towards zero: 12.9 gives 12 and -3.7 gives -3, so this is
        // neither rounding nor rounding down.
        row("number as integer", "null", "null");
        row("number as integer", "12", "12");
        row("number as integer", "12.9", "12");
        row("number as integer", "-3.7", "-3");
        row("number as integer", "1e3", "1000");
        // This double is exactly -2^63, the smallest value that fits. 1e19 in the next row lies
        // past the upper end and has to be refused before it is converted, as such a conversion is
        // undefined in C++.
        row("number as integer", "-9.2233720368547758e18", "-9223372036854775808");
        row("number as integer", "1e19", kFails);
        row("number as integer", "18446744073709551615", kFails);
        row("number as integer", R"("12")", kFails);
        row("number as integer", "false", kFails);

        // Keeps the kind it was given: 10 stays an integer and 10.0 a double. The floating kind
        // below turns both into doubles.
        row("number", "null", "null");
        row("number", "10", "10");
        row("number", "10.5", "10.5");
        row("number", "10.0", "10.0");
        row("number", R"("10")", kFails);
        row("number as floating", "null", "null");
        row("number as floating", "10", "10.0");
        row("number as floating", "2.5", "2.5");
        // The nearest double is 2^64. The exponent comes from dump(); doubleTextForm() would write
        // a number of this size plainly.
        row("number as floating", "18446744073709551615", "1.8446744073709552e+19");
        row("number as floating", R"("2.5")", kFails);

        row("text", "null", "null");
        row("text", R"("a")", R"("a")");
        row("text", R"("")", R"("")");
        row("text", "1", kFails);
        row("text", "{}", kFails);
        // Null becomes an empty text here and stays null for the kind above; a list is refused by
        // this one just the same.
        row("text default empty", "null", R"("")");
        row("text default empty", R"("x")", R"("x")");
        row("text default empty", "[]", kFails);

        // Any value is taken and turned into text by the rules of jsonTextForm, so null becomes
        // the four letters "null" and an object its compact JSON. The "or empty" kind differs in
        // keeping null as null.
        row("text form", "null", R"("null")");
        row("text form", "4", R"("4")");
        row("text form", "4.0", R"("4.0")");
        row("text form", "true", R"("true")");
        row("text form", R"("4")", R"("4")");
        row("text form", R"({"a":[1]})", "\"{\\\"a\\\":[1]}\"");
        row("text form or empty", "null", "null");
        row("text form or empty", "0", R"("0")");
        row("text form or empty", "false", R"("false")");
        row("text form or empty", "2.50", R"("2.5")");

        // Null counts as 0.0. Numbers pass straight through, and texts are trimmed and may have a
        // plus sign, an exponent, or no digits on one side of the point: " -1.25e2 " gives -125.0
        // and ".5" gives 0.5.
        row("decimal from text", "null", "0.0");
        row("decimal from text", "4", "4.0");
        row("decimal from text", "4.5", "4.5");
        row("decimal from text", R"("4.5")", "4.5");
        row("decimal from text", R"(" -1.25e2 ")", "-125.0");
        row("decimal from text", "\"\\t+3\\n\"", "3.0");
        row("decimal from text", R"(".5")", "0.5");
        row("decimal from text", R"("5.")", "5.0");
        row("decimal from text", R"("2E-3")", "0.002");
        // A number too small for a double becomes 0.0, while one too large, in the next row, is a
        // failure.
        row("decimal from text", R"("1e-400")", "0.0");
        row("decimal from text", R"("1e400")", kFails);
        row("decimal from text", R"("good")", kFails);
        row("decimal from text", R"("")", kFails);
        row("decimal from text", R"(".")", kFails);
        row("decimal from text", R"("1e")", kFails);
        row("decimal from text", R"("4.5x")", kFails);
        row("decimal from text", R"("4 5")", kFails);
        // Library parsers such as strtod accept inf, nan and 0x10, so the reader has to refuse
        // them itself. The comma in "1,5" must fail whatever the locale.
        row("decimal from text", R"("inf")", kFails);
        row("decimal from text", R"("nan")", kFails);
        row("decimal from text", R"("0x10")", kFails);
        row("decimal from text", R"("1,5")", kFails);
        row("decimal from text", "true", kFails);
        row("decimal from text", "[4]", kFails);

        // This kind never fails on the values tried here. Null gives 0, while anything that is not
        // a whole number within range gives null, so a missing value and an unusable one stay
        // distinct.
        row("integer from text", "null", "0");
        row("integer from text", "5", "5");
        row("integer from text", R"("5")", "5");
        row("integer from text", R"(" -42 ")", "-42");
        row("integer from text", R"("+7")", "7");
        // Hexadecimal is accepted with either case of the x and with a sign: 0x1F is 16 + 15 = 31,
        // and -0X10 is -16.
        row("integer from text", R"("0x1F")", "31");
        row("integer from text", R"("-0X10")", "-16");
        row("integer from text", R"("9223372036854775807")", "9223372036854775807");
        row("integer from text", R"("-9223372036854775808")", "-9223372036854775808");
        row("integer from text", R"("9223372036854775808")", "null");
        // This is 2^63, one above the largest signed value. It must not wrap round to the smallest
        // one.
        row("integer from text", R"("0x8000000000000000")", "null");
        row("integer from text", "18446744073709551615", "null");
        row("integer from text", "2.5", "null");
        // Even a whole double is not accepted here, whereas "number as integer" would take it.
        row("integer from text", "5.0", "null");
        row("integer from text", R"("2.5")", "null");
        row("integer from text", R"("abc")", "null");
        row("integer from text", R"("")", "null");
        row("integer from text", R"("0x")", "null");
        row("integer from text", R"("--5")", "null");
        row("integer from text", R"("5 5")", "null");
        row("integer from text", R"("1e3")", "null");
        row("integer from text", "true", "null");
        row("integer from text", "[5]", "null");

        // Only true and false count. The numbers 0 and 1 and the text "true" are refused, with or
        // without a default.
        row("boolean", "null", "null");
        row("boolean", "true", "true");
        row("boolean", "false", "false");
        row("boolean", "0", kFails);
        row("boolean", "1", kFails);
        row("boolean", R"("true")", kFails);
        row("boolean default false", "null", "false");
        row("boolean default false", "true", "true");
        row("boolean default false", "1", kFails);

        row("any value", "null", "null");
        // Nothing is converted: the key order, the ".0" and the unsigned number come through
        // unchanged.
        row("any value", R"({"b":1,"a":[1.0,"x",18446744073709551615]})",
            R"({"b":1,"a":[1.0,"x",18446744073709551615]})");
        row("any value", "7", "7");
    }

    void fieldKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QFETCH(QString, decoded);

        const auto read = readersByKind().value(kind);
        QVERIFY2(read, qPrintable(kind));
        // Both outcomes are checked against the same column. If a row expects a failure and the
        // reader returns a value, the comparison with "fails" does not match; if the reader throws
        // where a value was expected, the first check in the handler reports it.
        try {
            const QString result = dumped(read(parse(json)));
            QCOMPARE(result, decoded);
        } catch (const DecodeError &error) {
            QVERIFY2(decoded == QLatin1String(kFails), error.what());
            QVERIFY2(QByteArray(error.what()).startsWith(R"("k": expected )"), error.what());
        }
    }

    // ---- Records: what each writes, key order included ------------------------------------

    void emptyObjects_data()
    {
        QTest::addColumn<QString>("record");
        // QHash has no fixed order, so the rows may run in a different order each time. Each is
        // therefore identified by its record's name alone.
        for (auto it = emptyRecordsWritten().cbegin(); it != emptyRecordsWritten().cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }

    // Decoding `{}` and `{"every key": null}` gives the same record, written with every key
    // of its table in order (keys written only when present left out).
    void emptyObjects()
    {
        QFETCH(QString, record);
        const QString expected = QString::fromUtf8(emptyRecordsWritten().value(record));
        QCOMPARE(decodeAndWriteText(record, "{}"), expected);

        // The keys are taken from the expected text and each value is set to null. The defaults
        // must then come back from null just as from a missing key: a rating goes from 0.0 to null
        // and is written as 0.0 again.
        OrderedJson allNull = OrderedJson::parse(expected.toStdString());
        for (auto &[key, value] : allNull.items())
            value = nullptr;
        QCOMPARE(decodeAndWriteText(record, QByteArray::fromStdString(allNull.dump())), expected);
    }

    void fullCourse()
    {
        const CourseModel course = CourseModel::fromJson(parseObject(kFullCourse));
        // One comparison covers all keys, their order and every conversion. The checks after it
        // look at the decoded fields themselves, which the written text does not fully show.
        QCOMPARE(QString::fromStdString(course.toJson()), normalised(kFullCourseWritten));
        QCOMPARE(course.rate, QStringLiteral("4.5"));
        // Here 27.0 has to be held as a double. Held as an integer, it would be written as 27.
        QVERIFY(std::holds_alternative<double>(*course.priceWithDiscount));
        QVERIFY(course.teacherList.isEmpty());
        QCOMPARE(course.translations->size(), 2);
        // The input gives this translation a name and no title, so the title was filled from the
        // name.
        QCOMPARE(course.translations->at(0).title, QStringLiteral("أساسيات الجبر"));
        // An empty list in the input is a list that is present and empty, not a missing one.
        QVERIFY(course.badges->at(0).badge->translations->isEmpty());
    }

    void fullPurchase()
    {
        const PurchaseCourseModel purchase = PurchaseCourseModel::fromJson(parseObject(kFullPurchase));

        // Starts from an empty course and sets the three keys the purchase gives. Assigning to an
        // existing key of an ordered object keeps its place, so the order still matches the
        // course's.
        OrderedJson webinar = OrderedJson::parse(emptyRecordsWritten().value("course"));
        webinar["id"] = 2001;
        webinar["title"] = "Algebra basics";
        webinar["price"] = 30;
        // The input's expired_at is missing here because it is not written back, and the delivery
        // fee "0" has become the number 0. The null for webinar only holds the key's place between
        // expired and bundle; the course built above is put there next.
        OrderedJson expected = OrderedJson::parse(R"({
            "id": 77, "seller_id": 11, "buyer_id": 501, "order_id": 3001, "webinar_id": 2001,
            "bundle_id": null, "meeting_id": null, "meeting_time_id": null, "subscribe_id": null,
            "ticket_id": null, "promotion_id": null, "product_order_id": null,
            "registration_package_id": null, "installment_payment_id": null, "gift_id": null,
            "payment_method": "credit", "type": "webinar", "amount": "30.00", "tax": "4.50",
            "commission": "6.00", "discount": "3.00", "total_amount": "31.50",
            "product_delivery_fee": 0, "manual_added": 0, "access_to_purchased_item": 1,
            "created_at": 1700000100, "refund_at": null, "expired": false,
            "webinar": null, "bundle": null})");
        expected["webinar"] = webinar;
        QCOMPARE(QString::fromStdString(purchase.toJson()), dumped(expected));
    }

    // Writing a record and decoding what was written gives the same record back.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("full course") << "course" << QByteArray(kFullCourse);
        QTest::newRow("full purchase") << "purchase" << QByteArray(kFullPurchase);
        // Places the whole course under bundle, so the nested records are also covered through the
        // second of the purchase's two course fields.
        QByteArray purchaseOfFullCourse = QByteArray(R"({"id": 1, "bundle": )") + kFullCourse + "}";
        QTest::newRow("purchase of a bundle") << "purchase" << purchaseOfFullCourse;
        QTest::newRow("package") << "package"
                                 << QByteArray(R"({"id": 3, "description": "Pack", "price": 10, "image": "p.png",
                                      "status": "active", "name": "Starter", "how_much_webinar_can_select": 2,
                                      "type": "bundle"})");
    }

    void roundTrip()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        const QString written = decodeAndWriteText(record, json);
        QVERIFY2(!written.startsWith("error"), qPrintable(written));
        // What was written is decoded and written once more, and the two texts must agree. Changes
        // made by the first decoding, such as 30.75 becoming 30, are already in the first text and
        // do not count as differences.
        QCOMPARE(decodeAndWriteText(record, written.toUtf8()), written);

        if (record == QLatin1String("purchase")) {
            const PurchaseCourseModel first = PurchaseCourseModel::fromJson(parseObject(json));
            const PurchaseCourseModel copy = first;
            // Decoded separately from the first, so equality has to compare contents, nested
            // course included. The full purchase has an expired_at that the written text lacks, so
            // equality must not depend on that key.
            const PurchaseCourseModel second = PurchaseCourseModel::fromJson(parseObject(written.toUtf8()));
            QVERIFY(second == first);
            QVERIFY(copy == first);
        }
    }

    // One key of one record: how it is decoded and how (or whether) it is written.
    void writtenKey_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written"); // JSON text, or kAbsent

        // Each row decodes a small object, writes the record back and looks at a single key, so
        // the many other defaults do not clutter the expected values.
        const auto row = [](const char *name, const char *record, const char *json, const char *key,
                            const char *written) {
            QTest::newRow(name) << QString::fromUtf8(record) << QByteArray(json) << QString::fromUtf8(key)
                                << QString::fromUtf8(written);
        };

        // A course turns a missing expired into false, whereas a purchase, further down, leaves it
        // null.
        row("course: no expired is false", "course", "{}", "expired", "false");
        row("course: no thumbnail is empty", "course", "{}", "thumbnail", R"("")");
        row("course: null description is empty", "course", R"({"description":null})", "description", R"("")");
        // The rate of a course is always a text, so even a missing one is written as "null" in
        // quotes. The rate of a user stays a real null.
        row("course: no rate is the text null", "course", "{}", "rate", R"("null")");
        row("course: rate 4 is the text 4", "course", R"({"rate":4})", "rate", R"("4")");
        row("course: rate 4.0 keeps .0", "course", R"({"rate":4.0})", "rate", R"("4.0")");
        row("course: rate text", "course", R"({"rate":"4.25"})", "rate", R"("4.25")");
        // price drops its fraction, while price_with_discount below keeps both the fraction and
        // the kind of number it came with.
        row("course: price 12.9 is 12", "course", R"({"price":12.9})", "price", "12");
        row("course: price -3.7 is -3", "course", R"({"price":-3.7})", "price", "-3");
        row("course: price_with_discount 10.5 stays", "course", R"({"price_with_discount":10.5})",
            "price_with_discount", "10.5");
        row("course: price_with_discount 10 stays integer", "course", R"({"price_with_discount":10})",
            "price_with_discount", "10");
        // The category may come as a text or as an object; of an object only the slug is kept, and
        // without a slug the result is null.
        row("course: category text", "course", R"({"category":"math"})", "category", R"("math")");
        row("course: category object", "course", R"({"category":{"id":2,"slug":"math"}})", "category", R"("math")");
        row("course: category object without slug", "course", R"({"category":{"id":2}})", "category", "null");
        row("course: category null", "course", R"({"category":null})", "category", "null");
        // A missing list and a null one are both left out when written. An empty list is written
        // as [], so the two states survive a round trip.
        row("course: no translations", "course", "{}", "translations", kAbsent);
        row("course: null translations", "course", R"({"translations":null})", "translations", kAbsent);
        row("course: empty translations", "course", R"({"translations":[]})", "translations", "[]");
        row("course: translation from name", "course", R"({"translations":[{"name":"N"}]})", "translations",
            R"([{"id":null,")" LUMENO_BANK_DETAILS_ID_KEY R"(":null,"locale":null,"title":"N"}])");
        // The name is read only when the title is missing or null. With a title present, a number
        // under name does no harm; decodeErrors_data has the opposite case, where a null title
        // makes the same 5 an error.
        row("course: translation title wins over name", "course", R"({"translations":[{"title":"T","name":5}]})",
            "translations", R"([{"id":null,")" LUMENO_BANK_DETAILS_ID_KEY R"(":null,"locale":null,"title":"T"}])");
        row("course: translation null title takes name", "course", R"({"translations":[{"name":"N","title":null}]})",
            "translations", R"([{"id":null,")" LUMENO_BANK_DETAILS_ID_KEY R"(":null,"locale":null,"title":"N"}])");
        row("course: no badges", "course", "{}", "badges", kAbsent);
        row("course: empty badges", "course", R"({"badges":[]})", "badges", "[]");
        row("course: badge without badge record", "course", R"({"badges":[{"id":1}]})", "badges",
            R"([{"id":1,"product_badge_id":null,"targetable_id":null,"targetable_type":null}])");
        row("course: teacherList never written", "course", R"({"teacherList":null})", "teacherList", kAbsent);
        row("course: no can", "course", R"({"can":null})", "can", kAbsent);
        row("course: can", "course", R"({"can":{"view":true}})", "can",
            R"({"pin":null,"resolve":null,"update":null,"view":true})");
        row("course: no sales", "course", "{}", "sales", kAbsent);
        // The count stays the text "3" and the amount stays a list: these two fields take whatever
        // comes, without conversion.
        row("course: sales any values", "course", R"({"sales":{"count":"3","amount":[1.0]}})", "sales",
            R"({"count":"3","amount":[1.0]})");
        row("course: no teacher", "course", "{}", "teacher", kAbsent);
        row("course: no rate_type", "course", "{}", "rate_type", kAbsent);
        row("course: no active_special_offer", "course", "{}", "active_special_offer", kAbsent);
        row("course: can_view_error any value", "course", R"({"can_view_error":{"b":2,"a":1}})", "can_view_error",
            R"({"b":2,"a":1})");
        // Later copies of a key are ignored and do not overwrite the first one.
        row("course: first of a repeated key counts", "course", R"({"id":1,"id":2})", "id", "1");
        row("course: unknown keys are dropped", "course", R"({"slug":"x"})", "slug", kAbsent);

        row("purchase: no expired stays empty", "purchase", "{}", "expired", "null");
        row("purchase: expired", "purchase", R"({"expired":true})", "expired", "true");
        row("purchase: no bundle is null", "purchase", "{}", "bundle", "null");
        row("purchase: no webinar is left out", "purchase", "{}", "webinar", kAbsent);
        // The fee is read with the lenient integer rules: 5 and "5" give 5, a missing fee gives 0,
        // and 2.5 or letters give null with no error.
        row("purchase: delivery fee number", "purchase", R"({"product_delivery_fee":5})", "product_delivery_fee", "5");
        row("purchase: delivery fee text", "purchase", R"({"product_delivery_fee":"5"})", "product_delivery_fee", "5");
        row("purchase: no delivery fee is 0", "purchase", "{}", "product_delivery_fee", "0");
        row("purchase: delivery fee 2.5", "purchase", R"({"product_delivery_fee":2.5})", "product_delivery_fee",
            "null");
        row("purchase: delivery fee text 2.5", "purchase", R"({"product_delivery_fee":"2.5"})", "product_delivery_fee",
            "null");
        row("purchase: delivery fee letters", "purchase", R"({"product_delivery_fee":"abc"})", "product_delivery_fee",
            "null");
        // The key is still checked on reading, as a date text there is an error in
        // decodeErrors_data, but it is not written out.
        row("purchase: expired_at read, not written", "purchase", R"({"expired_at":1731536100})", "expired_at",
            kAbsent);

        row("user: no rate stays empty", "user", "{}", "rate", "null");
        row("user: rate number as text", "user", R"({"rate":4.5})", "rate", R"("4.5")");
        // Flags of a user are kept as text whatever their type, so the number 0 and the boolean
        // true become "0" and "true".
        row("user: offline as text", "user", R"({"offline":0})", "offline", R"("0")");
        row("user: verified as text", "user", R"({"verified":true})", "verified", R"("true")");
        row("user: email read, not written", "user", R"({"email":"a@b.example"})", "email", kAbsent);
        row("user: no user_group", "user", "{}", "user_group", kAbsent);

        row("badge: no translations", "badge", "{}", "translations", kAbsent);
        row("badge: translations", "badge", R"({"translations":[{"id":4,"locale":"en","title":"Top"}]})",
            "translations", R"([{"id":4,")" LUMENO_BANK_DETAILS_ID_KEY R"(":null,"locale":"en","title":"Top"}])");
        // Ratings accept a number or a text and are always written as doubles, so 4 becomes 4.0
        // and a missing rating 0.0.
        row("rate type: text rating", "rate type", R"({"content_quality":"4.5"})", "content_quality", "4.5");
        row("rate type: number rating", "rate type", R"({"content_quality":4})", "content_quality", "4.0");
        row("rate type: no rating", "rate type", "{}", "content_quality", "0.0");
        row("package: price 10 is floating", "package", R"({"price":10})", "price", "10.0");
    }

    void writtenKey()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QString, written);

        const QString text = decodeAndWriteText(record, json);
        QVERIFY2(!text.startsWith("error"), qPrintable(text));
        const OrderedJson object = OrderedJson::parse(text.toStdString());
        const std::string name = key.toStdString();
        // For the other rows contains() comes first because reading a missing key from a constant
        // object is undefined in nlohmann's library. The substitute "(no key)" matches no expected
        // JSON and shows clearly in the failure.
        if (written == QLatin1String(kAbsent))
            QVERIFY2(!object.contains(name), qPrintable(text));
        else
            QCOMPARE(object.contains(name) ? dumped(object[name]) : QStringLiteral("(no key)"), written);
    }

    // ---- Records: decoding failures ------------------------------------------------------

    void decodeErrors_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");

        // Takes byte arrays and not plain literals because the rows on long texts build their JSON
        // and message by joining pieces.
        const auto row = [](const char *name, const char *record, const QByteArray &json, const QByteArray &message) {
            QTest::newRow(name) << QString::fromUtf8(record) << json << QString::fromUtf8(message);
        };

        // A message has three parts: the path to the value, what was expected, and what was found
        // with the value in brackets. Lists and objects are named without their contents.
        row("course: price as text", "course", R"({"price":"12"})",
            R"("price": expected a number, got a string ("12"))");
        row("course: tax 1.5", "course", R"({"tax":1.5})",
            R"("tax": expected an integer, got a floating-point number (1.5))");
        row("course: id 12.0", "course", R"({"id":12.0})",
            R"("id": expected an integer, got a floating-point number (12.0))");
        row("course: auth 1", "course", R"({"auth":1})", R"("auth": expected a boolean, got an integer (1))");
        row("course: expired as text", "course", R"({"expired":"no"})",
            R"("expired": expected a boolean, got a string ("no"))");
        row("course: category number", "course", R"({"category":3})",
            R"("category": expected a string or a category object, got an integer (3))");
        row("course: category list", "course", R"({"category":["math"]})",
            R"("category": expected a string or a category object, got an array)");
        // The path grows as the error passes outwards through the records: names are joined with
        // points and list positions follow in square brackets, counted from 0. So [1] in a row
        // below is the second translation.
        row("course: category slug number", "course", R"({"category":{"slug":5}})",
            R"("category"."slug": expected a string, got an integer (5))");
        // Only null or a missing key is accepted for teacherList; even an empty list is refused.
        row("course: empty teacherList", "course", R"({"teacherList":[]})",
            R"("teacherList": expected null, got an array)");
        row("course: teacherList object", "course", R"({"teacherList":{}})",
            R"("teacherList": expected null, got an object)");
        row("course: translations object", "course", R"({"translations":{}})",
            R"("translations": expected an array, got an object)");
        row("course: translation not an object", "course", R"({"translations":[{"id":1},5]})",
            R"("translations"[1]: expected an object, got an integer (5))");
        row("course: translation name number", "course", R"({"translations":[{"title":null,"name":5}]})",
            R"("translations"[0]."name": expected a string, got an integer (5))");
        row("course: deep in a badge", "course", R"({"badges":[{"badge":{"translations":[{"locale":true}]}}]})",
            R"("badges"[0]."badge"."translations"[0]."locale": expected a string, got a boolean (true))");
        row("course: can not an object", "course", R"({"can":true})",
            R"("can": expected an object, got a boolean (true))");
        row("course: rating word", "course", R"({"rate_type":{"content_quality":"good"}})",
            R"("rate_type"."content_quality": expected a decimal number, got a string ("good"))");
        row("course: rating boolean", "course", R"({"rate_type":{"support_quality":false}})",
            R"("rate_type"."support_quality": expected a decimal number, got a boolean (false))");
        // The record writes price before tax, yet the error is about tax. The order of the keys in
        // the input decides which bad value is reported.
        row("course: first bad value in the object fails", "course", R"({"tax":"x","price":"y"})",
            R"("tax": expected an integer, got a string ("x"))");
        // A quoted value is cut after 40 bytes and marked with three points: of the 50 letters in
        // the first row 40 remain.
        const QByteArray priceRefusing = "\"price\": expected a number, got a string (\"";
        row("course: long text cut", "course", "{\"price\":\"" + QByteArray(50, 'a') + "\"}",
            priceRefusing + QByteArray(40, 'a') + "...\")");
        // The euro sign takes three bytes in UTF-8. Forty bytes would end inside the fourteenth
        // sign, so the cut moves back to 13 signs, or 39 bytes, and the message stays valid UTF-8.
        row("course: long text cut between characters", "course",
            "{\"price\":\"" + QString(20, QChar(0x20AC)).toUtf8() + "\"}",
            priceRefusing + QString(13, QChar(0x20AC)).toUtf8() + "...\")");
        row("purchase: expired_at date text", "purchase", R"({"expired_at":"2024-05-01 10:00:00"})",
            R"("expired_at": expected an integer, got a string ("2024-05-01 10:00:00"))");
        row("purchase: deep in the course", "purchase", R"({"webinar":{"teacher":{"user_group":{"id":"x"}}}})",
            R"("webinar"."teacher"."user_group"."id": expected an integer, got a string ("x"))");
        row("purchase: bundle an array", "purchase", R"({"bundle":[]})",
            R"("bundle": expected an object, got an array)");
        row("purchase: amount a number", "purchase", R"({"amount":12.5})",
            R"("amount": expected a string, got a floating-point number (12.5))");
        row("purchase: expired 0", "purchase", R"({"expired":0})",
            R"("expired": expected a boolean, got an integer (0))");
        row("user: email number", "user", R"({"email":5})", R"("email": expected a string, got an integer (5))");
        // The value is an integer, so the message names the range and not the type; otherwise it
        // would say that an integer was expected and an integer was found.
        row("user: id beyond 64 bits", "user", R"({"id":18446744073709551615})",
            R"("id": expected an integer within the 64-bit signed range, got an integer (18446744073709551615))");
        row("package: price text", "package", R"({"price":"10"})",
            R"("price": expected a number, got a string ("10"))");
    }

    void decodeErrors()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        // A record that decodes without an error gives JSON text with no prefix, so it fails this
        // comparison too.
        QCOMPARE(decodeAndWriteText(record, json), QStringLiteral("error: ") + message);
    }

    // ---- A purchase wrapping a course --------------------------------------------------

    void purchaseFromCourse_data()
    {
        QTest::addColumn<QByteArray>("course");
        QTest::addColumn<QByteArray>("fields"); // purchase fields that differ from empty

        // The id fills both id and webinar_id, and price_string becomes the amount. The total is
        // the text "0", so a price of zero is not treated as missing, while the null tax stays
        // null. The time 1700000000.5 had already lost its fraction when the course was decoded.
        QTest::newRow("free course") << QByteArray(R"({"id":7,"type":"webinar","price_string":"Free","tax":null,
                                                     "price_with_discount":0,"created_at":1700000000.5})")
                                     << QByteArray(R"({"id":7,"webinar_id":7,"type":"webinar","amount":"Free",
                                                     "total_amount":"0","created_at":1700000000,"expired":false})");
        // Numbers of the course become texts in the purchase: tax 15 gives "15" and the total 27.5
        // gives "27.5". A purchase holds these amounts as text, as its decoder requires.
        QTest::newRow("paid course") << QByteArray(R"({"id":8,"type":"course","price_string":"30 SAR","tax":15,
                                                     "discount_amount":3,"price_with_discount":27.5,"expired":true})")
                                     << QByteArray(R"({"id":8,"webinar_id":8,"type":"course","amount":"30 SAR",
                                                     "tax":"15","discount":"3","total_amount":"27.5","expired":true})");
        // The total keeps its ".0" because the course holds 27.0 as a double, and a negative
        // discount keeps its sign.
        QTest::newRow("whole floating total")
            << QByteArray(R"({"price_with_discount":27.0,"discount_amount":-2})")
            << QByteArray(R"({"discount":"-2","total_amount":"27.0","expired":false})");
        // Even an empty course sets expired to false, because a course has no empty state for it.
        QTest::newRow("empty course") << QByteArray("{}") << QByteArray(R"({"expired":false})");
    }

    void purchaseFromCourse()
    {
        QFETCH(QByteArray, course);
        QFETCH(QByteArray, fields);

        const CourseModel wrapped = CourseModel::fromJson(parseObject(course));
        const PurchaseCourseModel purchase = PurchaseCourseModel::fromCourse(wrapped);
        // The purchase holds the whole course it was made from, and the bundle, the other place
        // for a course, stays empty.
        QVERIFY(purchase.webinar == wrapped);
        QVERIFY(!purchase.bundle);

        OrderedJson expected = OrderedJson::parse(emptyRecordsWritten().value("purchase"));
        expected["product_delivery_fee"] = nullptr; // every field not taken from the course is empty
        const OrderedJson taken = OrderedJson::parse(fields.toStdString());
        // These keys already exist in the base, so they are replaced in place and the order is
        // kept. A misspelt key would be added at the end and make the last comparison fail.
        for (const auto &[key, value] : taken.items())
            expected[key] = value;
        OrderedJson written = OrderedJson::parse(purchase.toJson());
        // The nested course is compared on its own and then removed, since the base text for an
        // empty purchase has no webinar key.
        QCOMPARE(dumped(written["webinar"]), QString::fromStdString(wrapped.toJson()));
        written.erase("webinar");
        QCOMPARE(dumped(written), dumped(expected));
    }
};

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
