#pragma once

// The records that several features exchange with the server: courses (and what a course
// carries), purchases, users and course packages. Plain copyable values; each decodes
// from a JSON object (fromJson, throws DecodeError) and writes itself back (toJson).
// Members are named after their JSON keys; the comments give the kind where it matters.

#include "json.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <optional>

// The permission flags of a course or of a lesson.
struct Can {
    std::optional<bool> pin;
    std::optional<bool> resolve;
    std::optional<bool> update;
    std::optional<bool> view;

    static Can fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Can &) const = default;
};

struct Sales {
    nlohmann::ordered_json count; // any value
    nlohmann::ordered_json amount; // any value

    static Sales fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Sales &) const = default;
};

// A discount campaign that applies to a course.
struct ActiveSpecialOffer {
    std::optional<qint64> id;
    std::optional<qint64> creatorId;
    std::optional<qint64> webinarId;
    nlohmann::ordered_json bundleId; // any value
    nlohmann::ordered_json subscribeId; // any value
    std::optional<qint64> registrationPackageId;
    std::optional<QString> name;
    std::optional<qint64> percent;
    std::optional<QString> status;
    std::optional<qint64> createdAt;
    std::optional<qint64> fromDate;
    std::optional<qint64> toDate;

    static ActiveSpecialOffer fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const ActiveSpecialOffer &) const = default;
};

// The four partial ratings of a course; each arrives as a number or as a decimal text.
struct RateType {
    double contentQuality = 0.0;
    double instructorSkills = 0.0;
    double purchaseWorth = 0.0;
    double supportQuality = 0.0;

    static RateType fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const RateType &) const = default;
};

// The platform's key, in a translation, for the id of the bank-transfer details it belongs
// to: kept as sent, never read. A macro so that JSON texts in tests and benchmarks can
// splice it in.
#define LUMENO_BANK_DETAILS_ID_KEY                                                                                     \
    "offline_bank_"                                                                                                    \
    "spec"                                                                                                             \
    "ification_id"

// One localized title of a course or a badge. The title is read from "title", or from
// "name" when "title" is missing or null; it is always written as "title".
struct Translations {
    std::optional<qint64> id;
    std::optional<qint64> offlineBankDetailsId;
    std::optional<QString> locale;
    std::optional<QString> title;

    static Translations fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Translations &) const = default;
};

struct Badge {
    std::optional<qint64> id;
    std::optional<QString> icon;
    std::optional<QString> color;
    std::optional<QString> background;
    std::optional<qint64> startAt;
    std::optional<qint64> endAt;
    std::optional<qint64> enable;
    std::optional<qint64> createdAt;
    std::optional<QString> title;
    std::optional<QList<Translations>> translations; // no list when missing or null

    static Badge fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Badge &) const = default;
};

// A badge attached to a course.
struct CustomBadges {
    std::optional<qint64> id;
    std::optional<qint64> productBadgeId;
    std::optional<qint64> targetableId;
    std::optional<QString> targetableType;
    std::optional<Badge> badge;

    static CustomBadges fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const CustomBadges &) const = default;
};

struct UserGroup {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> status;
    std::optional<qint64> commission;
    std::optional<qint64> discount;

    static UserGroup fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const UserGroup &) const = default;
};

// A teacher, author, commenter or the signed-in student. "email" is validated as a text
// when read, but neither kept nor written.
struct UserModel {
    std::optional<qint64> id;
    std::optional<QString> fullName;
    std::optional<QString> roleName;
    std::optional<QString> bio;
    std::optional<QString> offline; // text form of any value
    std::optional<QString> offlineMessage;
    std::optional<QString> verified; // text form of any value
    std::optional<QString> rate; // text form of any value
    std::optional<QString> avatar; // an image address
    std::optional<QString> meetingStatus;
    std::optional<UserGroup> userGroup;
    std::optional<QString> address;

    static UserModel fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const UserModel &) const = default;
};

// A course. A purchase carries the bought course (webinar or bundle) in this same shape.
struct CourseModel {
    QString thumbnail; // empty when missing
    std::optional<QString> image;
    std::optional<bool> auth;
    std::optional<Can> can;
    nlohmann::ordered_json canViewError; // any value
    std::optional<qint64> id;
    std::optional<QString> status;
    std::optional<QString> label;
    std::optional<QString> title;
    QString description; // empty when missing
    std::optional<QString> type;
    std::optional<QString> link;
    std::optional<qint64> accessDays;
    qint64 salesCountNumber = 0;
    std::optional<QString> liveWebinarStatus;
    std::optional<bool> authHasBought;
    std::optional<Sales> sales;
    std::optional<bool> isFavorite;
    bool expired = false;
    qint64 expireOn = 0;
    std::optional<QString> priceString;
    std::optional<QString> bestTicketString;
    std::optional<qint64> price; // any number, truncated toward zero
    std::optional<qint64> tax;
    std::optional<qint64> taxWithDiscount;
    nlohmann::ordered_json bestTicketPrice; // any value
    qint64 discountPercent = 0;
    std::optional<qint64> coursePageTax;
    std::optional<JsonNumber> priceWithDiscount; // integer or floating, as received
    std::optional<qint64> discountAmount;
    std::optional<ActiveSpecialOffer> activeSpecialOffer;
    std::optional<qint64> duration; // any number, truncated toward zero
    std::optional<UserModel> teacher;
    qint64 studentsCount = 0;
    QString rate = QStringLiteral("null"); // text form of any value: "null" when missing
    std::optional<RateType> rateType;
    std::optional<qint64> createdAt; // any number, truncated toward zero
    std::optional<qint64> startDate;
    std::optional<qint64> purchasedAt;
    std::optional<qint64> reviewsCount;
    std::optional<qint64> points;
    std::optional<qint64> progress; // any number, truncated toward zero
    std::optional<qint64> progressPercent; // any number, truncated toward zero
    std::optional<QString> category; // a text, or the "slug" of a category object
    std::optional<QString> classSemester;
    std::optional<qint64> capacity;
    QString reservedMeeting; // empty when missing
    QString reservedMeetingUserTimeZone; // empty when missing
    qint64 isPrivate = 0;
    qint64 lessons = 0;
    std::optional<QList<Translations>> translations; // no list when missing or null
    std::optional<QList<CustomBadges>> badges; // no list when missing or null
    // Read only: the server must send none (missing or null), and it is never written.
    QList<UserModel> teacherList;

    static CourseModel fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const CourseModel &) const = default;
};

// One purchase of the signed-in student, holding the bought course. "expired_at" is
// validated as an integer when read, but neither kept nor written.
struct PurchaseCourseModel {
    std::optional<qint64> id;
    std::optional<qint64> sellerId;
    std::optional<qint64> buyerId;
    std::optional<qint64> orderId;
    std::optional<qint64> webinarId;
    std::optional<qint64> bundleId;
    std::optional<qint64> meetingId;
    std::optional<qint64> meetingTimeId;
    std::optional<qint64> subscribeId;
    std::optional<qint64> ticketId;
    std::optional<qint64> promotionId;
    std::optional<qint64> productOrderId;
    std::optional<qint64> registrationPackageId;
    std::optional<qint64> installmentPaymentId;
    std::optional<qint64> giftId;
    std::optional<QString> paymentMethod;
    std::optional<QString> type;
    // Money amounts of a purchase arrive as texts.
    std::optional<QString> amount;
    std::optional<QString> tax;
    std::optional<QString> commission;
    std::optional<QString> discount;
    std::optional<QString> totalAmount;
    std::optional<qint64> productDeliveryFee; // integer from text: nothing when unreadable
    std::optional<qint64> manualAdded;
    std::optional<qint64> accessToPurchasedItem;
    std::optional<qint64> createdAt;
    std::optional<qint64> refundAt;
    std::optional<bool> expired;
    std::optional<CourseModel> webinar; // the bought course when it is a webinar
    std::optional<CourseModel> bundle; // the bought course when it is a bundle

    static PurchaseCourseModel fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const PurchaseCourseModel &) const = default;

    // A purchase that opens a course the way a bought one is opened (a free course):
    // the course as "webinar", its identity, type, prices and dates copied over.
    static PurchaseCourseModel fromCourse(const CourseModel &course);
};

// One course package of the catalogue.
struct Datum {
    std::optional<qint64> id;
    std::optional<QString> description;
    std::optional<double> price; // any number, as floating
    std::optional<QString> image;
    std::optional<QString> status;
    std::optional<QString> name;
    std::optional<qint64> howMuchWebinarCanSelect;
    std::optional<QString> type;

    static Datum fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Datum &) const = default;
};
