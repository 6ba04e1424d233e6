/*
 * Turns demo data embedded in the program into the JSON records of a course platform: courses,
 * purchases, lesson content, notifications and blog articles. The constructor parses the data,
 * expands generated templates, indexes each course's items and copies out students and comments;
 * the other methods change none of it. What varies by request, such as the viewer, the items read
 * and the current comments, therefore comes in as arguments. Larger records are built from smaller
 * ones, a purchase from course(), which in turn uses user() and badges(). Dates are stored as ages
 * and become times relative to m_now.
 */
#include "catalogue.h"

#include "embedded.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// The platform's key, in a translation, for the id of the bank-transfer details it belongs to.
constexpr const char *kBankDetailsIdKey = "offline_bank_"
                                          "spec"
                                          "ification_id";
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;
// Item ids are unique across the platform: the course id and the item's key in its template.
constexpr int kItemIdFactor = 10000;

// Parses one embedded JSON file. A missing name throws here and malformed text throws from
// json::parse; the constructor catches neither, so no Catalogue is created from incomplete data.
json parseEmbedded(const char *name)
{
    const auto &files = embedded::files();
    const auto found = files.find(name);
    if (found == files.end())
        throw std::runtime_error(std::string("the demo data has no ") + name);
    return json::parse(found->second);
}

// Course 12 and key 305 give 12 * 10000 + 305 = 120305. Keys must stay below 10000, or an item
// would take an id of the next course. Courses can share a template because the course id is part
// of the result.
int itemId(int courseId, int key)
{
    return courseId * kItemIdFactor + key;
}

// A money amount as the platform writes it: whole amounts without decimals.
std::string amountText(double amount)
{
    char text[32];
    if (std::fabs(amount - std::round(amount)) < 1e-9)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(amount)));
    else
        std::snprintf(text, sizeof text, "%.2f", amount);
    std::string out = text;
    // Only text with a decimal point is trimmed: 24.50 becomes 24.5, while 100 keeps its zeros.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
    }
    return out;
}

// Gives a whole amount as a JSON integer, so 40.0 is sent as 40; any other value stays a
// floating-point number. The tolerance absorbs the tiny remainders of the discount arithmetic.
json number(double value)
{
    if (std::fabs(value - std::round(value)) < 1e-9)
        return static_cast<std::int64_t>(std::llround(value));
    return value;
}

// course() passes the price after the discount, so a full discount also reads as free. Any locale
// other than en gets the Arabic text.
std::string priceString(double amount, const std::string &locale)
{
    if (amount <= 0)
        return locale == "en" ? "Free" : "مجاني";
    return locale == "en" ? amountText(amount) + " JOD" : amountText(amount) + " د.أ";
}

std::string twoDecimals(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Maps a template's kind to the type put in the record. Any kind not named here counts as a
// session, so a misspelt kind raises no error.
const char *kindType(const std::string &kind)
{
    if (kind == "video" || kind == "pdf")
        return "file";
    if (kind == "text")
        return "text_lesson";
    return "session";
}
} // namespace

// Picks one language from a text that is either a plain string, used for every locale, or an
// object keyed by locale. A missing locale falls back to ar; when that is missing too, or the
// value is null, the result is an empty string.
std::string Catalogue::text(const json &value, const std::string &locale)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object()) {
        if (value.contains(locale) && value[locale].is_string())
            return value[locale].get<std::string>();
        if (value.contains("ar") && value["ar"].is_string())
            return value["ar"].get<std::string>();
    }
    return {};
}

// Keeps null as null where text() would give an empty string, so a record can tell an absent value
// from an empty one.
json Catalogue::textOrNull(const json &value, const std::string &locale) const
{
    if (value.is_null())
        return nullptr;
    return text(value, locale);
}

// Reduces a number to its digits without leading zeros, so 079 000 0001 and +790000001 both give
// 790000001. Input with no digit other than 0 gives an empty string, which findStudent() refuses
// to match. Country codes go through the same steps, which makes +962 and 00962 equal.
std::string Catalogue::normalizeMobile(const std::string &mobile)
{
    std::string digits;
    for (const char c : mobile) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

std::string Catalogue::normalizeCountryCode(const std::string &code)
{
    return normalizeMobile(code);
}

// The order of the steps matters: the items can be indexed only once the courses are in their
// lists and each template is an array of chapters. The value of now is kept, and every date in the
// records is worked out from it.
Catalogue::Catalogue(std::int64_t now, std::string origin) : m_now(now), m_origin(std::move(origin))
{
    m_users = parseEmbedded("users.json");
    m_coursesData = parseEmbedded("courses.json");
    m_content = parseEmbedded("content.json");
    m_notifications = parseEmbedded("notifications.json");
    m_blogs = parseEmbedded("blogs.json");

    // Courses and bundles with listed set to false share one list, where findCourse() still finds
    // them, so a purchase of one keeps its record. A missing flag means listed.
    for (const json &course : m_coursesData["courses"])
        (course.value("listed", true) ? m_courses : m_unlisted).push_back(course);
    for (const json &bundle : m_coursesData["bundles"])
        (bundle.value("listed", true) ? m_bundles : m_unlisted).push_back(bundle);
    // The reference lets a generated shape be replaced in place by its chapters. Templates that
    // are already arrays stay as they are.
    for (json &shape : m_content["templates"]) {
        if (shape.is_object())
            shape = generatedTemplate(shape);
    }

    // Walk every course's content template once: item types for the read toggle, and the
    // leaf items (everything but text lessons) for the lesson count and the progress.
    const auto walk = [this](int courseId, const json &items, auto &&self) -> void {
        // The lambda receives itself as a parameter because it can't name itself in its own body.
        // A text lesson is recorded with its type and then entered, so a text lesson holding two
        // videos adds three types but only two leaves.
        for (const json &item : items) {
            const int id = itemId(courseId, item["key"].get<int>());
            const std::string kind = item["kind"].get<std::string>();
            m_itemTypes[courseId][id] = kindType(kind);
            if (kind == "text")
                self(courseId, item["items"], self);
            else
                m_leaves[courseId].push_back(id);
        }
    };
    for (const auto *list : {&m_courses, &m_bundles, &m_unlisted}) {
        for (const json &course : *list) {
            const int courseId = course["id"].get<int>();
            // An unknown template name makes at() throw, so a course with a wrong content name
            // stops the construction instead of showing up empty.
            const json &chapters = m_content["templates"].at(course["content"].get<std::string>());
            for (const json &chapter : chapters) {
                // Chapters share the id space of the items, so a chapter's key must differ from
                // every item key in its template. itemType() filters the chapters out again.
                m_itemTypes[courseId][itemId(courseId, chapter["key"].get<int>())] = "chapter";
                walk(courseId, chapter["items"], walk);
            }
        }
    }

    // Purchase ids run on across all students in the order of the data, so a purchase inserted in
    // the middle shifts the ids after it, and with them the order ids in purchases().
    int purchaseId = 6001;
    for (const json &data : m_users["students"]) {
        Student student;
        student.id = data["id"].get<int>();
        student.mobile = normalizeMobile(data["mobile"].get<std::string>());
        student.countryCode = normalizeCountryCode(data["country_code"].get<std::string>());
        student.password = data["password"].get<std::string>();
        student.deviceLimit = data.value("device_limit", false);
        for (const json &purchase : data["purchases"])
            student.purchases.push_back({purchaseId++, purchase["course"].get<int>(), timeOf(purchase)});
        // A course id is text here because it is the key of a JSON object. Course 12 with item key
        // 101 becomes 120101, the form in which leaves() and readItems hold items.
        for (const auto &[course, keys] : data["read"].items()) {
            for (const json &key : keys)
                student.initiallyRead.insert(itemId(std::stoi(course), key.get<int>()));
        }
        m_students.push_back(std::move(student));
    }

    for (const json &comment : m_blogs["comments"]) {
        Comment c;
        c.id = comment["id"].get<int>();
        c.blogId = comment["blog"].get<int>();
        c.userId = comment["user"].get<int>();
        c.createdAt = timeOf(comment);
        if (!comment["reply_to"].is_null())
            c.replyTo = comment["reply_to"].get<int>();
        c.text = comment["comment"].get<std::string>();
        m_comments.push_back(std::move(c));
    }
}

// Turns an entry's age into a time in seconds: days_ago 2 and hours_ago 3 give m_now - 172800 -
// 10800. A missing age counts as 0, so an entry with neither dates from m_now itself.
std::int64_t Catalogue::timeOf(const json &data) const
{
    return m_now - data.value("days_ago", 0) * kDay - data.value("hours_ago", 0) * kHour;
}

json Catalogue::image(const json &file) const
{
    if (!file.is_string())
        return nullptr;
    return m_origin + "/store/images/" + file.get<std::string>();
}

// The pointer leads into m_students and holds while that vector is unchanged; in this code only
// the constructor adds to it. Null means there is no such student, which commentRecord() uses to
// tell teachers from students.
const Catalogue::Student *Catalogue::student(int id) const
{
    for (const Student &student : m_students) {
        if (student.id == id)
            return &student;
    }
    return nullptr;
}

// Both inputs are reduced as the stored values were, so they can be compared as strings. The test
// for an empty number keeps input without digits from matching a student whose stored number is
// empty.
const Catalogue::Student *Catalogue::findStudent(const std::string &countryCode, const std::string &mobile) const
{
    const std::string code = normalizeCountryCode(countryCode);
    const std::string number = normalizeMobile(mobile);
    for (const Student &student : m_students) {
        if (student.countryCode == code && student.mobile == number && !number.empty())
            return &student;
    }
    return nullptr;
}

// Looks among the students first and then the instructors, so the two need distinct ids: with a
// shared one the student is returned. The list that held the person decides role_name. An unknown
// id gives null, and so does user_group when the person's group is absent or unknown.
json Catalogue::user(int id, const std::string &locale, bool withEmail) const
{
    const auto find = [id](const json &list) -> const json * {
        for (const json &person : list) {
            if (person["id"].get<int>() == id)
                return &person;
        }
        return nullptr;
    };
    const json *person = find(m_users["students"]);
    const bool isStudent = person != nullptr;
    if (!person)
        person = find(m_users["instructors"]);
    if (!person)
        return nullptr;
    const json &p = *person;

    json userGroup = nullptr;
    if (p.contains("group") && !p["group"].is_null()) {
        for (const json &group : m_users["user_groups"]) {
            if (group["id"] == p["group"]) {
                userGroup = {{"id", group["id"]},
                             {"name", text(group["name"], locale)},
                             {"status", group["status"]},
                             {"commission", group["commission"]},
                             {"discount", group["discount"]}};
            }
        }
    }
    json record = {
        {"id", id},
        {"full_name", text(p["full_name"], locale)},
        {"role_name", isStudent ? "user" : "teacher"},
        {"bio", textOrNull(p.value("bio", json()), locale)},
        {"offline", p.value("offline", json(0))},
        {"offline_message", nullptr},
        {"verified", p.value("verified", json(0))},
        {"rate", p.value("rate", json())},
        {"avatar", image(p.value("avatar", json()))},
        {"meeting_status", p.value("meeting_status", json("no-time"))},
        {"user_group", userGroup},
        {"address", textOrNull(p.value("address", json()), locale)},
    };
    if (withEmail && p.contains("email"))
        record["email"] = p["email"];
    return record;
}

json Catalogue::instructors(const std::string &locale) const
{
    json list = json::array();
    for (const json &person : m_users["instructors"])
        list.push_back(user(person["id"].get<int>(), locale));
    return list;
}

// Searches courses, bundles and unlisted entries in that order, and the first match wins, so ids
// must be unique across all three. The pointer leads into the member vectors; null means no such
// course.
const json *Catalogue::findCourse(int id) const
{
    for (const auto *list : {&m_courses, &m_bundles, &m_unlisted}) {
        for (const json &course : *list) {
            if (course["id"].get<int>() == id)
                return &course;
        }
    }
    return nullptr;
}

bool Catalogue::hasBought(int studentId, int courseId) const
{
    const Student *s = student(studentId);
    if (!s)
        return false;
    return std::any_of(s->purchases.begin(), s->purchases.end(),
                       [courseId](const Purchase &p) { return p.courseId == courseId; });
}

// Judges the price before any discount, and a course without a price counts as free.
bool Catalogue::isFree(const json &course) const
{
    return course.value("price", 0.0) <= 0.0;
}

json Catalogue::category(int id, const std::string &locale) const
{
    for (const json &category : m_coursesData["categories"]) {
        if (category["id"].get<int>() == id)
            return {{"id", id}, {"slug", category["slug"]}, {"title", text(category["title"], locale)}};
    }
    return nullptr;
}

// Follows the order of ids and skips one that has no badge. The row's id joins target and badge:
// badge 3 on course 12 gives 12 * 10 + 3 = 123, which stays distinct within a target type while
// badge ids are below 10.
json Catalogue::badges(const json &ids, int targetId, const char *targetType, const std::string &locale) const
{
    json list = json::array();
    for (const json &id : ids) {
        for (const json &badge : m_coursesData["badges"]) {
            if (badge["id"] != id)
                continue;
            const int badgeId = badge["id"].get<int>();
            const std::int64_t created = timeOf(badge);
            const json translations = json::array({
                {{"id", badgeId * 10 + 1},
                 {kBankDetailsIdKey, nullptr},
                 {"locale", "ar"},
                 {"title", text(badge["title"], "ar")}},
                {{"id", badgeId * 10 + 2},
                 {kBankDetailsIdKey, nullptr},
                 {"locale", "en"},
                 {"title", text(badge["title"], "en")}},
            });
            list.push_back({
                {"id", targetId * 10 + badgeId},
                {"product_badge_id", badgeId},
                {"targetable_id", targetId},
                {"targetable_type", targetType},
                {"badge",
                 {{"id", badgeId},
                  {"icon", badge["icon"]},
                  {"color", badge["color"]},
                  {"background", badge["background"]},
                  {"start_at", created},
                  {"end_at", m_now + 365 * kDay},
                  {"enable", 1},
                  {"created_at", created},
                  {"title", text(badge["title"], locale)},
                  {"translations", translations}}},
            });
        }
    }
    return list;
}

// Returns the same array of chapters that a written-out template holds, so the constructor's walk
// and content() treat both alike. A shape outside the limits throws, as does one without videos or
// titles.
json Catalogue::generatedTemplate(const json &shape)
{
    // A long course described by its shape: "chapters" chapters of "lessons" video lessons
    // each, the videos taken in turn from "videos", the titles numbered from "chapter_title"
    // and "lesson_title" ({c}: the chapter's number, {l}: the lesson's in its chapter).
    // Chapter c has key c and its lesson l key c * 100 + l, which keeps every key a course's own.
    const int chapters = shape.value("chapters", 0);
    const int lessons = shape.value("lessons", 0);
    const json &videos = shape.at("videos");
    // The limits keep keys apart: with 100 lessons, chapter 1 would reach key 200 and enter the
    // range of chapter 2. The largest key, 99 * 100 + 99 = 9999, still fits below kItemIdFactor.
    // An empty video list would make the remainder below divide by zero.
    if (chapters < 1 || chapters > 99 || lessons < 1 || lessons > 99 || !videos.is_array() || videos.empty())
        throw std::runtime_error("a generated content template needs 1 to 99 chapters and lessons, and videos");
    const auto numbered = [](const json &title, int c, int l) {
        json out = json::object();
        for (const auto &[locale, value] : title.items()) {
            std::string text = value.get<std::string>();
            for (const auto &[mark, number] : {std::pair{std::string("{c}"), c}, std::pair{std::string("{l}"), l}}) {
                // Replaces every occurrence, searching from the start each time; the loop ends
                // because a number never contains a mark.
                for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                    text.replace(at, mark.size(), std::to_string(number));
            }
            out[locale] = text;
        }
        return out;
    };
    json list = json::array();
    for (int c = 1; c <= chapters; ++c) {
        json items = json::array();
        for (int l = 1; l <= lessons; ++l) {
            // The videos run on across chapters instead of restarting: with 10 lessons a chapter
            // and 4 videos, chapter 2 lesson 3 takes index (10 + 3 - 1) % 4 = 0, the first video
            // again.
            items.push_back({{"key", c * 100 + l},
                             {"kind", "video"},
                             {"lesson", videos[std::size_t((c - 1) * lessons + l - 1) % videos.size()]},
                             {"minutes", shape.value("minutes", 5)},
                             {"title", numbered(shape.at("lesson_title"), c, l)}});
        }
        list.push_back({{"key", c}, {"title", numbered(shape.at("chapter_title"), c, 0)}, {"items", items}});
    }
    return list;
}

std::vector<int> Catalogue::leaves(int courseId) const
{
    const auto found = m_leaves.find(courseId);
    return found == m_leaves.end() ? std::vector<int>() : found->second;
}

// Builds the record of a course or bundle as one viewer sees it. For a guest the fields that
// depend on a person, such as auth_has_bought and progress, are null, while a signed-in viewer
// without a purchase gets false for auth_has_bought. readItems must belong to the same viewer, as
// nothing here checks it against viewer.studentId.
json Catalogue::course(const json &data, const Viewer &viewer, const std::set<int> &readItems) const
{
    const std::string &locale = viewer.locale;
    const int id = data["id"].get<int>();
    const bool isBundle = data["type"] == "bundle";
    const double price = data.value("price", 0.0);
    const int discountPercent = data.value("discount", 0);
    // A price of 25 with 10 percent off gives 22.5. The difference of 2.5 is rounded to a whole
    // discount_amount of 3, while the prices keep their fraction.
    const double withDiscount = price * (100 - discountPercent) / 100.0;
    const std::int64_t discountAmount = std::llround(price - withDiscount);
    const std::int64_t created = timeOf(data);
    const bool signedIn = viewer.studentId.has_value();
    const bool bought = signedIn && hasBought(*viewer.studentId, id);
    // Even a free course needs a sign-in before it can be viewed.
    const bool canView = signedIn && (bought || isFree(data));

    std::optional<std::int64_t> purchasedAt;
    if (bought) {
        // student() can't be null here, since hasBought() is true only for a student that exists.
        // Of several purchases of the course, the last in the list counts.
        for (const Purchase &p : student(*viewer.studentId)->purchases) {
            if (p.courseId == id)
                purchasedAt = p.createdAt;
        }
    }

    double rateSum = 0;
    for (const json &rate : data["rates"])
        rateSum += rate.get<double>();
    // The mean to two decimals: 4.5, 4.8, 4.6 and 4.7 give 4.65. The data needs at least four
    // rates, in the order of rate_type below, which reads them by index.
    const double rate = std::round(rateSum / double(data["rates"].size()) * 100.0) / 100.0;

    json offer = nullptr;
    // Only a discount brings an offer, and just one of webinar_id and bundle_id is set. The period
    // is laid around m_now, so the offer is running at that time whatever the date.
    if (discountPercent > 0) {
        offer = {{"id", id + 100000},
                 {"creator_id", data["teacher"]},
                 {"webinar_id", isBundle ? json() : json(id)},
                 {"bundle_id", isBundle ? json(id) : json()},
                 {"subscribe_id", nullptr},
                 {"registration_package_id", nullptr},
                 {"name", locale == "en" ? "Season offer" : "عرض الموسم"},
                 {"percent", discountPercent},
                 {"status", "active"},
                 {"created_at", m_now - 10 * kDay},
                 {"from_date", m_now - 10 * kDay},
                 {"to_date", m_now + 20 * kDay}};
    }

    json progress = nullptr;
    if (canView) {
        const std::vector<int> all = leaves(id);
        const auto done =
            std::count_if(all.begin(), all.end(), [&readItems](int item) { return readItems.count(item); });
        // Integer division rounds down, so 2 of 3 items give 66, and 100 appears only when every
        // leaf is read. A course without leaves gives 0, which also avoids dividing by zero.
        progress = all.empty() ? 0 : static_cast<int>(done * 100 / std::int64_t(all.size()));
    }

    // A course with days_ahead has yet to begin and starts that many days after m_now; the others
    // start when they were created.
    const bool upcoming = data.contains("days_ahead");
    const std::string slug = data["slug"].get<std::string>();
    const json picture = image("course-" + std::to_string(id) + ".jpg");
    return {
        {"thumbnail", picture},
        {"image", picture},
        {"auth", signedIn},
        {"can", {{"pin", false}, {"resolve", false}, {"update", false}, {"view", canView}}},
        {"can_view_error", nullptr},
        {"id", id},
        {"status", "active"},
        {"label", data.value("featured", false) ? json(locale == "en" ? "Featured" : "مميزة") : json()},
        {"title", text(data["title"], locale)},
        {"description", text(data["description"], locale)},
        {"type", data["type"]},
        {"link", m_origin + (isBundle ? "/bundles/" : "/course/") + slug},
        {"access_days", data.value("access_days", json())},
        {"sales_count_number", data["sales"]},
        {"live_webinar_status", data["type"] == "webinar" ? json("not_conducted") : json()},
        {"auth_has_bought", signedIn ? json(bought) : json()},
        {"sales", {{"count", data["sales"]}, {"amount", number(data["sales"].get<double>() * withDiscount)}}},
        {"is_favorite", false},
        {"expired", false},
        {"expire_on", 0},
        {"price_string", priceString(withDiscount, locale)},
        {"best_ticket_string", priceString(withDiscount, locale)},
        {"price", number(price)},
        {"tax", 0},
        {"tax_with_discount", 0},
        {"best_ticket_price", number(withDiscount)},
        {"discount_percent", discountPercent},
        {"course_page_tax", 0},
        {"price_with_discount", number(withDiscount)},
        {"discount_amount", discountAmount},
        {"active_special_offer", offer},
        {"duration", data["duration"]},
        {"teacher", user(data["teacher"].get<int>(), locale)},
        {"students_count", data["students"]},
        {"rate", rate},
        {"rate_type",
         {{"content_quality", twoDecimals(data["rates"][0].get<double>())},
          {"instructor_skills", twoDecimals(data["rates"][1].get<double>())},
          {"purchase_worth", twoDecimals(data["rates"][2].get<double>())},
          {"support_quality", twoDecimals(data["rates"][3].get<double>())}}},
        {"created_at", created},
        {"start_date", upcoming ? m_now + data["days_ahead"].get<std::int64_t>() * kDay : created},
        {"purchased_at", purchasedAt ? json(*purchasedAt) : json()},
        {"reviews_count", data["reviews"]},
        {"points", data.value("points", 0) > 0 ? json(data["points"]) : json()},
        {"progress", progress},
        {"progress_percent", progress},
        {"category", category(data["category"].get<int>(), locale)},
        {"class_semester", nullptr},
        {"capacity", data.value("capacity", json())},
        {"reserved_meeting", nullptr},
        {"reserved_meeting_user_time_zone", nullptr},
        {"isPrivate", 0},
        {"lessons", leaves(id).size()},
        {"translations",
         json::array({{{"id", id * 10 + 1},
                       {kBankDetailsIdKey, nullptr},
                       {"locale", "ar"},
                       {"title", text(data["title"], "ar")}},
                      {{"id", id * 10 + 2},
                       {kBankDetailsIdKey, nullptr},
                       {"locale", "en"},
                       {"title", text(data["title"], "en")}}})},
        {"badges", badges(data["badges"], id, isBundle ? "App\\Models\\Bundle" : "App\\Models\\Webinar", locale)},
    };
}

// Each purchase embeds the full record of what was bought, under webinar or bundle, with the other
// one null. The viewer should be the same student, since course() takes the purchase state and
// progress from viewer and readItems, not from student.
json Catalogue::purchases(const Student &student, const Viewer &viewer, const std::set<int> &readItems) const
{
    json list = json::array();
    // Newest first, as the platform lists them.
    std::vector<Purchase> ordered = student.purchases;
    std::sort(ordered.begin(), ordered.end(),
              [](const Purchase &a, const Purchase &b) { return a.createdAt > b.createdAt; });
    for (const Purchase &purchase : ordered) {
        const json *data = findCourse(purchase.courseId);
        // A purchase whose course has no entry is left out, so the list can be shorter than the
        // student's purchases.
        if (!data)
            continue;
        const bool isBundle = (*data)["type"] == "bundle";
        const double price = data->value("price", 0.0);
        const double withDiscount = price * (100 - data->value("discount", 0)) / 100.0;
        const json accessDays = data->value("access_days", json());
        const json record = course(*data, viewer, readItems);
        // Amounts are strings here, unlike in course(): 50 with 20 percent off gives amount 50,
        // discount 10 and total_amount 40. Access for 30 days ends at created_at + 2592000;
        // without access_days, expired_at is null. The payment method follows the price before the
        // discount.
        list.push_back({
            {"id", purchase.id},
            {"seller_id", (*data)["teacher"]},
            {"buyer_id", student.id},
            {"order_id", purchase.id + 2000},
            {"webinar_id", isBundle ? json() : json(purchase.courseId)},
            {"bundle_id", isBundle ? json(purchase.courseId) : json()},
            {"meeting_id", nullptr},
            {"meeting_time_id", nullptr},
            {"subscribe_id", nullptr},
            {"ticket_id", nullptr},
            {"promotion_id", nullptr},
            {"product_order_id", nullptr},
            {"registration_package_id", nullptr},
            {"installment_payment_id", nullptr},
            {"gift_id", nullptr},
            {"payment_method", price > 0 ? "payment_channel" : "credit"},
            {"type", isBundle ? "bundle" : "webinar"},
            {"amount", amountText(price)},
            {"tax", "0"},
            {"commission", "0"},
            {"discount", amountText(price - withDiscount)},
            {"total_amount", amountText(withDiscount)},
            {"product_delivery_fee", nullptr},
            {"manual_added", 0},
            {"access_to_purchased_item", 1},
            {"created_at", purchase.createdAt},
            {"refund_at", nullptr},
            {"expired", false},
            {"expired_at",
             accessDays.is_number() ? json(purchase.createdAt + accessDays.get<std::int64_t>() * kDay) : json()},
            {"webinar", isBundle ? json() : record},
            {"bundle", isBundle ? record : json()},
        });
    }
    return list;
}

json Catalogue::packages(const std::string &locale) const
{
    json list = json::array();
    for (const json &p : m_coursesData["packages"]) {
        list.push_back({{"id", p["id"]},
                        {"description", text(p["description"], locale)},
                        {"price", p["price"].get<double>()},
                        {"image", image(p["image"])},
                        {"status", p["status"]},
                        {"name", text(p["name"], locale)},
                        {"how_much_webinar_can_select", p["how_much_webinar_can_select"]},
                        {"type", p["type"]}});
    }
    return list;
}

// The recipients are either the text all or a list of student ids. The text has to be tested
// first, because the loop reads each element as a number. An unknown notification is addressed to
// nobody.
bool Catalogue::isAddressedTo(int notificationId, int studentId) const
{
    for (const json &n : m_notifications) {
        if (n["id"].get<int>() != notificationId)
            continue;
        if (n["to"] == "all")
            return true;
        for (const json &to : n["to"]) {
            if (to.get<int>() == studentId)
                return true;
        }
    }
    return false;
}

std::set<int> Catalogue::initiallyReadNotifications(int studentId) const
{
    std::set<int> read;
    for (const json &n : m_notifications) {
        for (const json &by : n["read_by"]) {
            if (by.get<int>() == studentId)
                read.insert(n["id"].get<int>());
        }
    }
    return read;
}

// Gathers pointers to the student's notifications rather than copies, then sorts them by time. The
// sort is stable, so those of the same age keep the order of the data. The status comes only from
// the read argument; the data's own read_by is reported by initiallyReadNotifications().
json Catalogue::notifications(int studentId, const std::set<int> &read, const std::string &locale) const
{
    std::vector<const json *> mine;
    for (const json &n : m_notifications) {
        if (isAddressedTo(n["id"].get<int>(), studentId))
            mine.push_back(&n);
    }
    // Newest first; the client puts the unread ones first itself.
    std::stable_sort(mine.begin(), mine.end(),
                     [this](const json *a, const json *b) { return timeOf(*a) > timeOf(*b); });
    json list = json::array();
    for (const json *n : mine) {
        const int id = (*n)["id"].get<int>();
        list.push_back({{"id", id},
                        {"title", text((*n)["title"], locale)},
                        {"message", text((*n)["message"], locale)},
                        {"type", (*n)["type"]},
                        {"status", read.count(id) ? "read" : "unread"},
                        {"created_at", timeOf(*n)}});
    }
    return list;
}

// Answers from the index the constructor built. An unknown course, an unknown item and a chapter
// all give nullopt, so a caller can't take a chapter for an item.
std::optional<std::string> Catalogue::itemType(int courseId, int id) const
{
    const auto course = m_itemTypes.find(courseId);
    if (course == m_itemTypes.end())
        return std::nullopt;
    const auto item = course->second.find(id);
    if (item == course->second.end() || item->second == "chapter")
        return std::nullopt;
    return item->second;
}

// Builds one item of a chapter. Its id is worked out as in the constructor's walk, so it matches
// itemType() and the ids in readItems. auth_has_read is null for a guest and false for a signed-in
// viewer who hasn't read the item.
json Catalogue::contentItem(const json &course, const json &item, const Viewer &viewer, bool canView,
                            const std::set<int> &readItems) const
{
    const std::string &locale = viewer.locale;
    const int courseId = course["id"].get<int>();
    const int id = itemId(courseId, item["key"].get<int>());
    const std::string kind = item["kind"].get<std::string>();
    const std::string type = kindType(kind);
    const std::string slug = course["slug"].get<std::string>();
    const std::int64_t created = timeOf(course) + kDay;

    // These stay null unless the item's kind sets them, so every kind yields the same fields.
    json fileType = nullptr;
    json storage = nullptr;
    json volume = nullptr;
    json videoLink = nullptr;
    json downloadable = nullptr;
    json time = nullptr;
    json date = nullptr;
    std::string linkKind = "session";
    if (kind == "video") {
        fileType = "video";
        storage = "upload";
        // Estimated from the length at 4 MB a minute, not measured from a file: 12 minutes give 48
        // MB.
        volume = std::to_string(item["minutes"].get<int>() * 4) + " MB";
        // The lesson's playlist: a master playlist over its variants, or, for a lesson of
        // one quality, its media playlist; the player tells them apart by their content.
        videoLink = m_origin + "/media/hls/" + item["lesson"].get<std::string>() + "/index.m3u8";
        downloadable = 0;
        time = item["minutes"];
        linkKind = "file";
    } else if (kind == "pdf") {
        fileType = "pdf";
        storage = "upload";
        volume = item["size"];
        // PDF files are addressed by their path under the web origin.
        videoLink = "/store/files/" + item["file"].get<std::string>() + ".pdf";
        downloadable = 1;
        linkKind = "file";
    } else if (kind == "text") {
        linkKind = "text-lesson";
    } else {
        // Any other kind is a session ahead of m_now, by one day and 60 minutes long unless the
        // data says otherwise.
        date = m_now + item.value("days_ahead", 1) * kDay;
        time = item.value("minutes", 60);
    }

    json record = {
        {"can", {{"pin", false}, {"resolve", false}, {"update", false}, {"view", canView}}},
        {"can_view_error",
         canView ? json()
                 : json(locale == "en" ? "Sign in and enrol in the course to open this lesson"
                                       : "سجّل الدخول واشترك في الدورة لفتح هذا الدرس")},
        {"auth_has_read", viewer.studentId ? json(readItems.count(id) > 0) : json()},
        {"type", type},
        {"created_at", created},
        {"link", m_origin + "/course/" + slug + "/" + linkKind + "/" + std::to_string(id)},
        // "id_as_text": the id as a JSON string, as some of the platform's records send it.
        {"id", item.value("id_as_text", false) ? json(std::to_string(id)) : json(id)},
        {"title", textOrNull(item["title"], locale)},
        {"file_type", fileType},
        {"storage", storage},
        {"volume", volume},
        {"video_link", videoLink},
        {"video_link_iframe", nullptr},
        {"summary", textOrNull(item.value("summary", json()), locale)},
        {"downloadable", downloadable},
        {"time", time},
        {"question_count", nullptr},
        {"date", date},
        {"access_after_day", nullptr},
        {"check_previous_parts", 0},
        {"status", "active"},
    };
    // Only text lessons have sub_items. The nested items take over canView, since access is
    // decided for the whole course.
    if (kind == "text") {
        json subItems = json::array();
        for (const json &sub : item["items"])
            subItems.push_back(contentItem(course, sub, viewer, canView, readItems));
        record["sub_items"] = subItems;
    }
    return record;
}

// canView is passed in, not worked out here, so it has to agree with what course() reports for the
// same viewer. topics_count covers only a chapter's direct items: a text lesson holding two videos
// counts once here but as two in the lessons of course().
json Catalogue::content(const json &course, const Viewer &viewer, bool canView, const std::set<int> &readItems) const
{
    const int courseId = course["id"].get<int>();
    const json &chapters = m_content["templates"].at(course["content"].get<std::string>());
    json list = json::array();
    for (const json &chapter : chapters) {
        json items = json::array();
        for (const json &item : chapter["items"])
            items.push_back(contentItem(course, item, viewer, canView, readItems));
        // Chapters are dated by their key in hours, so chapter 3 is created three hours after the
        // course.
        list.push_back({{"type", "chapter"},
                        {"id", itemId(courseId, chapter["key"].get<int>())},
                        {"title", text(chapter["title"], viewer.locale)},
                        {"topics_count", items.size()},
                        {"created_at", timeOf(course) + chapter["key"].get<std::int64_t>() * kHour},
                        {"check_all_contents_pass", 0},
                        {"items", items}});
    }
    return list;
}

bool Catalogue::blogExists(int id) const
{
    for (const json &article : m_blogs["articles"]) {
        if (article["id"].get<int>() == id)
            return true;
    }
    return false;
}

json Catalogue::blogCategories(const std::string &locale) const
{
    json list = json::array();
    for (const json &category : m_blogs["categories"])
        list.push_back({{"id", category["id"]}, {"title", text(category["title"], locale)}});
    return list;
}

// The comment count is an argument because blogs() counts in the list its caller supplies, not in
// m_comments. An article whose category is unknown gets an empty string for it.
json Catalogue::blogShort(const json &article, const std::string &locale, int commentCount) const
{
    std::string category;
    for (const json &c : m_blogs["categories"]) {
        if (c["id"] == article["category"])
            category = text(c["title"], locale);
    }
    return {{"id", article["id"]},
            {"title", text(article["title"], locale)},
            {"image", image("blog-" + std::to_string(article["id"].get<int>()) + ".jpg")},
            {"description", text(article["description"], locale)},
            {"created_at", timeOf(article)},
            {"author", user(article["author"].get<int>(), locale)},
            {"comment_count", commentCount},
            {"category", category}};
}

// Replies are found by scanning comments, so that list must hold the article's whole discussion.
// Only direct replies are nested, without replies of their own. A user who isn't a student is
// labelled teacher, even when the id is unknown and user is null.
json Catalogue::commentRecord(const Comment &comment, const json &article, const std::string &locale, int commentCount,
                              const std::vector<Comment> &comments) const
{
    const auto userType = [this](int userId) { return student(userId) ? "student" : "teacher"; };
    json replies = json::array();
    for (const Comment &reply : comments) {
        if (reply.replyTo == comment.id) {
            replies.push_back({{"id", reply.id},
                               {"comment_user_type", userType(reply.userId)},
                               {"user", user(reply.userId, locale)},
                               {"create_at", reply.createdAt},
                               {"comment", reply.text}});
        }
    }
    return {{"id", comment.id},
            {"status", "active"},
            {"comment_user_type", userType(comment.userId)},
            {"create_at", comment.createdAt},
            {"comment", comment.text},
            {"blog", blogShort(article, locale, commentCount)},
            {"webinar", nullptr},
            {"user", user(comment.userId, locale)},
            {"replies", replies}};
}

// All articles are sorted before the page is cut out, so successive pages follow one order: of 5
// articles, offset 4 and limit 3 give only the oldest. An offset past the end gives an empty
// array.
json Catalogue::blogs(std::size_t offset, std::size_t limit, const std::string &locale,
                      const std::vector<Comment> &comments) const
{
    std::vector<const json *> articles;
    for (const json &article : m_blogs["articles"])
        articles.push_back(&article);
    std::stable_sort(articles.begin(), articles.end(),
                     [this](const json *a, const json *b) { return timeOf(*a) > timeOf(*b); });
    json list = json::array();
    for (std::size_t i = offset; i < articles.size() && i < offset + limit; ++i) {
        const json &article = *articles[i];
        const int id = article["id"].get<int>();
        std::vector<Comment> own;
        for (const Comment &c : comments) {
            if (c.blogId == id)
                own.push_back(c);
        }
        // Comments run oldest first, the reverse of the articles, and replies inside
        // commentRecord() take the same order because it scans this list.
        std::stable_sort(own.begin(), own.end(),
                         [](const Comment &a, const Comment &b) { return a.createdAt < b.createdAt; });
        const int count = int(own.size());
        // Every comment, replies included, is listed at the top level too; a reply also
        // appears under the comment it answers.
        json commentList = json::array();
        for (const Comment &c : own)
            commentList.push_back(commentRecord(c, article, locale, count, own));
        json record = blogShort(article, locale, count);
        // The right-hand side copies what it needs out of the short record before the assignment
        // replaces it, so record can be read and rebuilt in one statement.
        record = {{"id", id},
                  {"title", record["title"]},
                  {"image", record["image"]},
                  {"description", record["description"]},
                  {"content", text(article["content"], locale)},
                  {"created_at", record["created_at"]},
                  {"locale", locale},
                  {"author", record["author"]},
                  {"comment_count", count},
                  {"comments", commentList},
                  {"category", record["category"]},
                  {"badges", badges(article["badges"], id, "App\\Models\\Blog", locale)}};
        list.push_back(record);
    }
    return list;
}

// The name is looked up as a key among the embedded files, not opened as a path; one that isn't
// there gives nullopt.
std::optional<std::string> Catalogue::badgeSvg(const std::string &name) const
{
    const auto &files = embedded::files();
    const auto found = files.find("badges/" + name);
    if (found == files.end())
        return std::nullopt;
    return std::string(found->second);
}

// Lists the lessons, PDFs and pictures that the records refer to. The picture names are put
// together as in course() and blogShort(), so a change to a name there has to be made here too.
std::string Catalogue::mediaManifest() const
{
    // kind <tab> file name <tab> detail <tab> label <tab> colour; for a lesson, the detail is
    // its length in seconds and the last field its layout: "variants" (a master playlist
    // over three qualities) or "single" (one media playlist).
    static const char *palette[] = {"0x1D3557", "0x457B9D", "0x2A9D8F", "0xE76F51", "0x6D597A",
                                    "0x264653", "0xB5838D", "0x3A5A40", "0x9C6644", "0x0077B6"};
    std::string out;
    // One counter runs through all the pictures, so a colour depends on position: the eleventh
    // picture gets the first colour again, and a picture added early shifts those after it.
    int colour = 0;
    const auto line = [&out](const std::string &kind, const std::string &file, const std::string &detail,
                             const std::string &label, const std::string &tint) {
        // Fields are written as they are, so a title must not contain a tab or a line break.
        out += kind + "\t" + file + "\t" + detail + "\t" + label + "\t" + tint + "\n";
    };
    for (const auto &[name, lesson] : m_content["lessons"].items())
        line("hls", name, std::to_string(lesson["seconds"].get<int>()), lesson["title"].get<std::string>(),
             lesson.value("single_variant", false) ? "single" : "variants");
    for (const auto &[name, title] : m_content["pdfs"].items())
        line("pdf", name + ".pdf", "-", title.get<std::string>(), "-");
    for (const auto *list : {&m_courses, &m_bundles}) {
        for (const json &course : *list)
            line("image", "course-" + std::to_string(course["id"].get<int>()) + ".jpg", "800x450",
                 text(course["title"], "en"), palette[colour++ % 10]);
    }
    for (const char *group : {"students", "instructors"}) {
        for (const json &person : m_users[group]) {
            // People without an avatar are skipped and use up no colour; image() gives null for
            // them in the records.
            if (person["avatar"].is_string())
                line("image", person["avatar"].get<std::string>(), "400x400", text(person["full_name"], "en"),
                     palette[colour++ % 10]);
        }
    }
    for (const json &article : m_blogs["articles"])
        line("image", "blog-" + std::to_string(article["id"].get<int>()) + ".jpg", "960x540",
             text(article["title"], "en"), palette[colour++ % 10]);
    for (const json &p : m_coursesData["packages"])
        line("image", p["image"].get<std::string>(), "600x400", text(p["name"], "en"), palette[colour++ % 10]);
    // Last, so that the pictures above keep their colours.
    for (const json &course : m_unlisted)
        line("image", "course-" + std::to_string(course["id"].get<int>()) + ".jpg", "800x450",
             text(course["title"], "en"), palette[colour++ % 10]);
    return out;
}
