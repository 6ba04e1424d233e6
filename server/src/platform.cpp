/*
 * Answers the platform's API calls from a read-only catalogue and the changing state kept beside
 * it: sessions, passwords, one-time codes, read marks, comments and reports. registerRoutes binds
 * the paths to handlers, which check their input and send one JSON answer, refusals included. One
 * mutex guards the changing state. viewerOf and studentOf lock it themselves, so handlers call
 * them first and only then lock it to copy or change what they need. login creates the sessions
 * that studentOf later resolves; sendOtp stores the code that validateUser checks and
 * resetPassword uses up.
 */
#include "platform.h"

#include "console.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>

namespace {
// The wrong code that brings the count to this number makes validateUser drop the stored one.
constexpr int kMaxCodeFailures = 5;
constexpr std::size_t kDefaultLimit = 10;
// A larger limit in a request is cut down to this without an error.
constexpr std::size_t kMaxLimit = 100;

void sendJson(httplib::Response &response, int status, const json &body)
{
    response.status = status;
    // With the replace handler, bytes that are not valid UTF-8 go out as the replacement
    // character; the default handler would throw. The -1 keeps the JSON on one line.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void unauthenticated(httplib::Response &response)
{
    // This body has no success field, unlike the ones that refuse sends.
    sendJson(response, 401, {{"message", "Unauthenticated."}});
}

void refuse(httplib::Response &response, int status, const std::string &message)
{
    sendJson(response, status, {{"success", false}, {"message", message}});
}

// Any locale but "en" gets the Arabic text, which matches the fallback in localeOf.
std::string say(const std::string &locale, const char *arabic, const char *english)
{
    return locale == "en" ? english : arabic;
}

// The JSON object of a request body. A POST without a body sends the text null, which
// reads as an empty object. Answers the request itself when the body is unusable.
std::optional<json> readBody(const httplib::Request &request, httplib::Response &response)
{
    if (request.body.empty())
        return json::object();
    // Exceptions are off, so broken JSON comes back as a discarded value and can be answered with
    // 400. Valid JSON of the wrong kind gets 422 further down.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
        refuse(response, 400, "The request body is not JSON");
        return std::nullopt;
    }
    if (body.is_null())
        return json::object();
    if (!body.is_object()) {
        refuse(response, 422, "The request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// A field that the client sends as text; numbers are taken in their decimal form.
std::optional<std::string> textField(const json &body, const char *key)
{
    const auto found = body.find(key);
    if (found == body.end())
        return std::nullopt;
    if (found->is_string())
        return found->get<std::string>();
    // A client may send 40 or "40" for an id; both arrive as the text "40", which toInteger can
    // then read.
    if (found->is_number_integer())
        return std::to_string(found->get<long long>());
    // A fraction, a boolean, null, a list or an object counts as missing, so the callers' checks
    // for absent fields cover wrong types too.
    return std::nullopt;
}

// The whole text must be a number: "12" gives 12, while "12a", " 12", an empty text and a value
// beyond long long give nothing. "-3" is accepted, so a caller that needs a count tests the sign.
std::optional<long long> toInteger(const std::string &text)
{
    long long value = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::string randomHex(std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    while (out.size() < length) {
        unsigned value = device();
        // Each draw yields up to eight digits, lowest four bits first, so 40 digits take five
        // draws. The second condition stops inside a draw when the length is not a multiple of
        // eight: 10 takes eight digits and then two.
        for (int i = 0; i < 8 && out.size() < length; ++i, value >>= 4)
            out += digits[value & 0xF];
    }
    return out;
}

std::string randomCode()
{
    std::random_device device;
    // Both ends are included, so the code has exactly five digits and never starts with a zero
    // that could get lost if it is sent as a number.
    std::uniform_int_distribution<int> digits(10000, 99999);
    return std::to_string(digits(device));
}

// The "x-locale" header: "en" or, for anything else, the platform's first language.
std::string localeOf(const httplib::Request &request)
{
    return request.get_header_value("x-locale") == "en" ? "en" : "ar";
}

std::string matchedText(const httplib::Request &request, std::size_t index)
{
    // Index 0 is the whole path and 1 the first group of the route's pattern. A group that is
    // absent or empty gives an empty text, which toInteger rejects, so the handlers answer it like
    // an unknown id.
    return index < request.matches.size() ? std::string(request.matches[index]) : std::string();
}
} // namespace

Platform::Platform(const Catalogue &catalogue, std::optional<long> tokenTtlSeconds)
    : m_catalogue(catalogue), m_tokenTtlSeconds(tokenTtlSeconds)
{
    // Gives every student an entry in each of the three maps, so later lookups by a known student
    // id find one. From here on changes are made to these copies; the catalogue stays as it was
    // loaded.
    for (const Catalogue::Student &student : catalogue.students()) {
        m_passwords[student.id] = student.password;
        m_readItems[student.id] = student.initiallyRead;
        m_readNotifications[student.id] = catalogue.initiallyReadNotifications(student.id);
    }
    m_comments = catalogue.initialComments();
}

void Platform::registerRoutes(httplib::Server &server, const HandlerWrap &wrap)
{
    const std::string base = kApiBase;
    // Turns a member function into a handler that wrap has decorated. wrap is used only while the
    // routes are being registered, so a reference is enough, but the handlers keep this and the
    // Platform must outlive the server's use of them.
    const auto bind = [this, &wrap](void (Platform::*handler)(const httplib::Request &, httplib::Response &)) {
        return wrap([this, handler](const httplib::Request &request, httplib::Response &response) {
            (this->*handler)(request, response);
        });
    };
    server.Post(base + "login", bind(&Platform::login));
    server.Post(base + "logout", bind(&Platform::logout));
    server.Post(base + "send-otp", bind(&Platform::sendOtp));
    server.Post(base + "validate-user", bind(&Platform::validateUser));
    server.Post(base + "reset-password-mobile", bind(&Platform::resetPassword));
    server.Get(base + "panel/profile-setting", bind(&Platform::profile));
    server.Get(base + "panel/webinars/purchases", bind(&Platform::purchases));
    server.Get(base + "panel/notifications", bind(&Platform::notifications));
    // The group accepts anything but a slash, even nothing, so it is the handler that checks
    // whether the id is a number.
    server.Post(base + R"(panel/notifications/([^/]*)/seen)", bind(&Platform::notificationSeen));
    // courseList takes an extra argument and so does not fit bind. Courses and bundles share it
    // and differ only in that flag.
    server.Get(base + "courses", wrap([this](const httplib::Request &request, httplib::Response &response) {
                   courseList(request, response, false);
               }));
    server.Get(base + "bundles", wrap([this](const httplib::Request &request, httplib::Response &response) {
                   courseList(request, response, true);
               }));
    server.Get(base + "featured-courses", bind(&Platform::featuredCourses));
    server.Get(base + "pakages", bind(&Platform::packages));
    server.Get(base + "instructors", bind(&Platform::instructors));
    server.Get(base + "is-in-review", bind(&Platform::isInReview));
    server.Get(base + R"(courses/([^/]*)/content)", bind(&Platform::courseContent));
    server.Post(base + R"(courses/([^/]*)/toggle)", bind(&Platform::toggleItem));
    server.Get(base + "blogs", bind(&Platform::blogs));
    server.Get(base + "blogs/categories", bind(&Platform::blogCategories));
    server.Post(base + "panel/comments", bind(&Platform::postComment));
    server.Post(base + R"(panel/comments/([^/]*)/report)", bind(&Platform::reportComment));
}

// The caller must hold m_mutex, because session lives in m_sessions.
bool Platform::isExpired(const Session &session) const
{
    if (session.expired)
        return true;
    // The steady clock keeps a change of the system time from ending or prolonging sessions. The
    // comparison is strict: with 60 seconds a token still works at exactly 60. Without a
    // configured time, only the expired flag ends a session.
    if (m_tokenTtlSeconds)
        return std::chrono::steady_clock::now() - session.issued > std::chrono::seconds(*m_tokenTtlSeconds);
    return false;
}

// Resolves the bearer token to a student, or to nothing if the header, the token or a live session
// is missing. It locks m_mutex itself, so call it before taking that lock.
std::optional<int> Platform::studentOf(const httplib::Request &request) const
{
    const std::string authorization = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (authorization.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string token = authorization.substr(prefix.size());
    // The literal text null counts as no token, as an empty one does.
    if (token.empty() || token == "null")
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(token);
    if (found == m_sessions.end() || isExpired(found->second))
        return std::nullopt;
    return found->second.studentId;
}

// A request without a valid token is no error here: the viewer has no studentId, and each handler
// decides whether a guest may go on.
Viewer Platform::viewerOf(const httplib::Request &request) const
{
    return Viewer{localeOf(request), studentOf(request)};
}

// Returns a reference into m_readItems, so the caller must hold m_mutex until it has copied the
// set. A student without an entry gets the shared empty set, and the map stays unchanged.
const std::set<int> &Platform::readItems(int studentId) const
{
    static const std::set<int> none;
    const auto found = m_readItems.find(studentId);
    return found == m_readItems.end() ? none : found->second;
}

// Marks live sessions as expired and returns how many it marked. A filter that is not given
// matches everything: with neither, all sessions end; with both, a session must match the token
// and the student.
int Platform::expireSessions(const std::optional<std::string> &token, const std::optional<std::string> &mobile)
{
    std::lock_guard lock(m_mutex);
    std::optional<int> studentId;
    if (mobile) {
        for (const Catalogue::Student &student : m_catalogue.students()) {
            if (student.mobile == Catalogue::normalizeMobile(*mobile))
                studentId = student.id;
        }
        // An unknown number has to stop here. Further on, an empty studentId means no filter, and
        // the loop would end the sessions of everyone.
        if (!studentId)
            return 0;
    }
    int count = 0;
    for (auto &[key, session] : m_sessions) {
        // Sessions marked earlier are skipped, so the count covers new ones only: a student with
        // three sessions, one already marked, gives 2.
        if (session.expired || (token && key != *token) || (studentId && session.studentId != *studentId))
            continue;
        session.expired = true;
        ++count;
    }
    return count;
}

void Platform::setReviewing(bool reviewing)
{
    std::lock_guard lock(m_mutex);
    m_reviewing = reviewing;
}

// Takes everything under one lock, so that the figures belong to the same moment.
json Platform::summary() const
{
    std::lock_guard lock(m_mutex);
    int live = 0;
    for (const auto &[token, session] : m_sessions) {
        // Counts by isExpired, not by the size of the map: expired sessions stay in m_sessions,
        // but are not live.
        if (!isExpired(session))
            ++live;
    }
    return {{"sessions", live},
            {"comments", m_comments.size()},
            {"reports", m_reports},
            {"blog_post_bodies", m_blogPostBodies},
            {"is_reviewing", m_reviewing}};
}

// ---- Accounts -------------------------------------------------------------------------

void Platform::login(const httplib::Request &request, httplib::Response &response)
{
    const std::string locale = localeOf(request);
    const auto body = readBody(request, response);
    if (!body)
        return;
    const auto username = textField(*body, "username");
    const auto password = textField(*body, "password");
    const auto countryCode = textField(*body, "country_code");
    if (!username || username->empty() || !password || password->empty() || !countryCode || countryCode->empty()) {
        refuse(response, 422,
               say(locale, "رقم الهاتف وكلمة المرور ورمز الدولة مطلوبة",
                   "The phone number, the password and the country code are required"));
        return;
    }
    // The catalogue does not change, so this lookup needs no lock; the password does, since
    // resetPassword may replace it at the same time.
    const Catalogue::Student *student = m_catalogue.findStudent(*countryCode, *username);
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        // An unknown number and a wrong password get the same answer. The null test must come
        // first, because the second half dereferences student.
        if (!student || m_passwords[student->id] != *password) {
            refuse(response, 401, "auth.unauthorized");
            return;
        }
        // Tested only after the password, so the device limit is reported just to someone who
        // knows it. No session is created in this case.
        if (student->deviceLimit) {
            refuse(response, 403, "device_limit_reached_please_try_again");
            return;
        }
        token = randomHex(40);
        // The token is the key by which studentOf finds the session again. Earlier sessions of the
        // same student stay, so one account can be signed in several times.
        m_sessions[token] = Session{student->id, std::chrono::steady_clock::now(), false};
    }
    sendJson(response, 200,
             {{"success", true},
              {"status", "login"},
              {"message", say(locale, "تم تسجيل الدخول بنجاح", "Signed in")},
              {"data", {{"token", token}, {"user", m_catalogue.user(student->id, locale, true)}}}});
}

void Platform::logout(const httplib::Request &request, httplib::Response &response)
{
    // Ends the session of the token it carries; without a valid token there is nothing
    // to end, which is no error.
    const std::string authorization = request.get_header_value("Authorization");
    if (authorization.rfind("Bearer ", 0) == 0) {
        std::lock_guard lock(m_mutex);
        // Skips the seven characters of "Bearer ". The session is removed outright, while
        // expireSessions and resetPassword only mark it.
        m_sessions.erase(authorization.substr(7));
    }
    sendJson(response, 200, {{"success", true}, {"message", say(localeOf(request), "تم تسجيل الخروج", "Signed out")}});
}

void Platform::sendOtp(const httplib::Request &request, httplib::Response &response)
{
    const std::string locale = localeOf(request);
    const auto body = readBody(request, response);
    if (!body)
        return;
    const auto mobile = textField(*body, "mobile");
    const auto countryCode = textField(*body, "country_code");
    // The number is tested in its normalized form, so a text that normalizes to nothing is refused
    // like a missing one.
    if (!mobile || Catalogue::normalizeMobile(*mobile).empty() || !countryCode || countryCode->empty()) {
        refuse(response, 422,
               say(locale, "رقم الهاتف ورمز الدولة مطلوبان", "The phone number and the country code are required"));
        return;
    }
    const Catalogue::Student *student = m_catalogue.findStudent(*countryCode, *mobile);
    if (!student) {
        refuse(response, 404, say(locale, "لا يوجد حساب بهذا الرقم", "No account uses this phone number"));
        return;
    }
    const std::string code = randomCode();
    {
        std::lock_guard lock(m_mutex);
        // The key is built from the student's stored fields, not from the request, so different
        // spellings of a number lead to one entry. Asking again replaces the old code and sets its
        // failure count back to 0.
        m_codes[student->countryCode + ":" + student->mobile] = OneTimeCode{code, 0};
    }
    // The console stands in for the SMS.
    console::line("One-time code for +" + student->countryCode + " " + student->mobile + ": " + code);
    sendJson(response, 200,
             {{"success", true}, {"message", say(locale, "تم إرسال رمز التحقق", "The verification code was sent")}});
}

// Checks a code without using it up, because resetPassword must find the same code again in the
// next step. A correct code changes neither the entry nor its failure count.
void Platform::validateUser(const httplib::Request &request, httplib::Response &response)
{
    const std::string locale = localeOf(request);
    const auto body = readBody(request, response);
    if (!body)
        return;
    const auto code = textField(*body, "code");
    const auto mobile = textField(*body, "mobile");
    const auto countryCode = textField(*body, "country_code");
    const std::string invalid = say(locale, "رمز التحقق غير صحيح", "The verification code is not valid");
    if (!code || !mobile || !countryCode) {
        refuse(response, 422, invalid);
        return;
    }
    // Must give the same text as the key in sendOtp, which joins the stored country code and
    // number with a colon. Here the request's values are normalized to get there.
    const std::string key = Catalogue::normalizeCountryCode(*countryCode) + ":" + Catalogue::normalizeMobile(*mobile);
    // Held to the end, so that found stays valid and two wrong guesses at once are both counted.
    std::lock_guard lock(m_mutex);
    const auto found = m_codes.find(key);
    if (found == m_codes.end() || found->second.code != *code) {
        // Too many wrong guesses end the code: the student asks for a new one.
        if (found != m_codes.end() && ++found->second.failures >= kMaxCodeFailures)
            m_codes.erase(found);
        refuse(response, 422, invalid);
        return;
    }
    // The fifth wrong code removes the entry, so the right one sent after it is refused as well;
    // after four wrong ones it still succeeds.
    sendJson(response, 200, {{"success", true}, {"message", say(locale, "تم التحقق من الرمز", "The code is valid")}});
}

// Sets a new password for whoever holds the current one-time code; no token is needed. The
// password and its confirmation are checked first, so a typing mistake there leaves the code
// usable for another try.
void Platform::resetPassword(const httplib::Request &request, httplib::Response &response)
{
    const std::string locale = localeOf(request);
    const auto body = readBody(request, response);
    if (!body)
        return;
    const auto mobile = textField(*body, "mobile");
    const auto countryCode = textField(*body, "country_code");
    const auto password = textField(*body, "password");
    const auto confirmation = textField(*body, "password_confirmation");
    const auto code = textField(*body, "code");
    if (!password || password->empty()) {
        refuse(response, 422, say(locale, "كلمة المرور مطلوبة", "The password is required"));
        return;
    }
    if (!confirmation || *confirmation != *password) {
        refuse(response, 422, say(locale, "تأكيد كلمة المرور لا يطابقها", "The password confirmation does not match"));
        return;
    }
    // Without both fields there is no student. The null pointer then runs into the same refusal as
    // a wrong code.
    const Catalogue::Student *student =
        mobile && countryCode ? m_catalogue.findStudent(*countryCode, *mobile) : nullptr;
    // One lock covers the comparison, the removal of the code and the new password, so two
    // requests with the same code cannot both succeed.
    std::lock_guard lock(m_mutex);
    const auto found = student ? m_codes.find(student->countryCode + ":" + student->mobile) : m_codes.end();
    // An unknown account, a missing code and a wrong code share one answer. The test of found
    // against the end must come before it is dereferenced.
    if (!student || !code || found == m_codes.end() || found->second.code != *code) {
        refuse(response, 422,
               say(locale, "رمز التحقق غير صحيح أو منتهي", "The verification code is not valid or has expired"));
        return;
    }
    // A code works once. It goes only now, after all the checks have passed.
    m_codes.erase(found);
    m_passwords[student->id] = *password;
    // A new password ends every session of the account.
    for (auto &[token, session] : m_sessions) {
        if (session.studentId == student->id)
            session.expired = true;
    }
    console::line("Password changed for +" + student->countryCode + " " + student->mobile);
    sendJson(response, 200,
             {{"success", true}, {"message", say(locale, "تم تغيير كلمة المرور بنجاح", "The password was changed")}});
}

// ---- The student's own data ----------------------------------------------------------

void Platform::profile(const httplib::Request &request, httplib::Response &response)
{
    const auto studentId = studentOf(request);
    if (!studentId)
        return unauthenticated(response);
    sendJson(response, 200,
             {{"success", true},
              {"status", "profile"},
              {"data", {{"user", m_catalogue.user(*studentId, localeOf(request), true)}}}});
}

void Platform::purchases(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    if (!viewer.studentId)
        return unauthenticated(response);
    std::set<int> read;
    {
        std::lock_guard lock(m_mutex);
        // The set is copied so that the list can be built after the lock is released, which keeps
        // other requests from waiting for it.
        read = readItems(*viewer.studentId);
    }
    // The student is dereferenced without a test: the id comes from a session, and login creates
    // those only for students it found in the catalogue.
    const json list = m_catalogue.purchases(*m_catalogue.student(*viewer.studentId), viewer, read);
    sendJson(response, 200, {{"success", true}, {"data", {{"purchases", list}, {"count", list.size()}}}});
}

void Platform::notifications(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    if (!viewer.studentId)
        return unauthenticated(response);
    std::set<int> read;
    {
        std::lock_guard lock(m_mutex);
        // The constructor made this entry for each student, so the brackets find it and do not add
        // one.
        read = m_readNotifications[*viewer.studentId];
    }
    const json list = m_catalogue.notifications(*viewer.studentId, read, viewer.locale);
    sendJson(response, 200, {{"success", true}, {"data", {{"notifications", list}, {"count", list.size()}}}});
}

void Platform::notificationSeen(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    if (!viewer.studentId)
        return unauthenticated(response);
    const auto id = toInteger(matchedText(request, 1));
    // A text that is no number, an unknown id and a notification meant for someone else all end in
    // 404. The test of id comes first because the rest dereferences it.
    if (!id || !m_catalogue.isAddressedTo(int(*id), *viewer.studentId)) {
        refuse(response, 404, say(viewer.locale, "الإشعار غير موجود", "Notification not found"));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // A set takes the same id only once, so marking a notification again changes nothing and
        // still answers 200.
        m_readNotifications[*viewer.studentId].insert(int(*id));
    }
    sendJson(response, 200,
             {{"success", true}, {"message", say(viewer.locale, "تمت قراءة الإشعار", "Marked as read")}});
}

// ---- Catalogue -----------------------------------------------------------------------

void Platform::courseList(const httplib::Request &request, httplib::Response &response, bool bundles)
{
    const Viewer viewer = viewerOf(request);
    std::size_t offset = 0;
    std::size_t limit = kDefaultLimit;
    // Both parameters go through the same check. An absent one keeps its default; a negative
    // number or other text is refused with 422 and the name of the parameter.
    for (const auto &[name, target] : {std::pair{"offset", &offset}, std::pair{"limit", &limit}}) {
        if (!request.has_param(name))
            continue;
        const auto value = toInteger(request.get_param_value(name));
        if (!value || *value < 0) {
            refuse(response, 422, std::string("The ") + name + " must be a whole number");
            return;
        }
        *target = std::size_t(*value);
    }
    limit = std::min(limit, kMaxLimit);
    // Only the value 1 switches a filter on. A missing parameter reads as empty text and leaves it
    // off.
    const auto flag = [&request](const char *name) { return request.get_param_value(name) == "1"; };
    // filter_option[0], filter_option[1], ...: category ids, any of which a course may have.
    std::set<int> categories;
    for (const auto &[name, value] : request.params) {
        if (name.rfind("filter_option[", 0) == 0) {
            // A category that is not a number is ignored. If none remains, the set is empty and no
            // category filter applies.
            if (const auto id = toInteger(value))
                categories.insert(int(*id));
        }
    }

    // Holds pointers, so sorting moves no JSON; a record is built only for the entries on the
    // requested page.
    std::vector<const json *> list;
    for (const json &course : bundles ? m_catalogue.bundles() : m_catalogue.courses()) {
        // The filters add up: a course must pass each one that is on. With free=1 and
        // downloadable=1 it has to be both.
        if (flag("upcoming") && !course.contains("days_ahead"))
            continue;
        if (flag("free") && !m_catalogue.isFree(course))
            continue;
        // A record without the field counts as 0 here, and so drops out when the filter is on.
        if (flag("discount") && course.value("discount", 0) <= 0)
            continue;
        if (flag("downloadable") && !course.value("downloadable", false))
            continue;
        if (flag("reward") && course.value("points", 0) <= 0)
            continue;
        // One match is enough within the categories. The brackets on a const record have no
        // fallback, so every record needs a category when this filter is used.
        if (!categories.empty() && !categories.count(course["category"].get<int>()))
            continue;
        list.push_back(&course);
    }
    const std::string sort = request.get_param_value("sort");
    const auto rateOf = [](const json *course) {
        double sum = 0;
        for (const json &rate : (*course)["rates"])
            sum += rate.get<double>();
        return sum;
    };
    // The price after the discount in percent: 50 with a discount of 20 gives 50 * 80 / 100 = 40.
    // Missing fields count as 0, so a record without a discount keeps its full price.
    const auto priceOf = [](const json *course) {
        return course->value("price", 0.0) * (100 - course->value("discount", 0)) / 100.0;
    };
    // Days since publication, so the smallest number is the newest. A record without the field
    // counts as 0 and sorts to the front.
    const auto ageOf = [](const json *course) { return course->value("days_ago", 0); };
    // The sorts are stable: records that compare equal keep the catalogue's order, so the pages of
    // an unchanged list neither repeat nor miss one. An unknown sort name falls through to newest.
    if (sort == "bestsellers")
        std::stable_sort(list.begin(), list.end(), [](auto a, auto b) { return (*a)["sales"] > (*b)["sales"]; });
    else if (sort == "best_rates")
        std::stable_sort(list.begin(), list.end(), [&](auto a, auto b) { return rateOf(a) > rateOf(b); });
    else if (sort == "expensive")
        std::stable_sort(list.begin(), list.end(), [&](auto a, auto b) { return priceOf(a) > priceOf(b); });
    else if (sort == "inexpensive")
        std::stable_sort(list.begin(), list.end(), [&](auto a, auto b) { return priceOf(a) < priceOf(b); });
    else // "newest" and no sort at all
        std::stable_sort(list.begin(), list.end(), [&](auto a, auto b) { return ageOf(a) < ageOf(b); });

    std::set<int> read;
    // A guest keeps the empty set.
    if (viewer.studentId) {
        std::lock_guard lock(m_mutex);
        read = readItems(*viewer.studentId);
    }
    // Starts as an array, so a page with no records is sent as [] and not as null.
    json records = json::array();
    // With 23 matches, offset 20 and limit 10, this covers the indexes 20 to 22 and gives three
    // records. An offset past the end gives none, which is no error.
    for (std::size_t i = offset; i < list.size() && i < offset + limit; ++i)
        records.push_back(m_catalogue.course(*list[i], viewer, read));
    // Bundles come with the number of all matches, not of the page; courses are sent as a bare
    // list.
    if (bundles)
        sendJson(response, 200, {{"success", true}, {"data", {{"bundles", records}, {"count", list.size()}}}});
    else
        sendJson(response, 200, {{"success", true}, {"data", records}});
}

// Sends all records marked as featured in catalogue order, without paging. Guests may call it; a
// signed-in student's read marks go into the records.
void Platform::featuredCourses(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    std::set<int> read;
    if (viewer.studentId) {
        std::lock_guard lock(m_mutex);
        read = readItems(*viewer.studentId);
    }
    json records = json::array();
    for (const json &course : m_catalogue.courses()) {
        if (course.value("featured", false))
            records.push_back(m_catalogue.course(course, viewer, read));
    }
    sendJson(response, 200, {{"success", true}, {"data", records}});
}

void Platform::packages(const httplib::Request &request, httplib::Response &response)
{
    sendJson(response, 200, {{"success", true}, {"data", m_catalogue.packages(localeOf(request))}});
}

void Platform::instructors(const httplib::Request &request, httplib::Response &response)
{
    const json users = m_catalogue.instructors(localeOf(request));
    sendJson(response, 200, {{"success", true}, {"data", {{"users", users}, {"count", users.size()}}}});
}

// Open to guests. It reports the flag that setReviewing changes, copied under the lock since both
// can run at once.
void Platform::isInReview(const httplib::Request &, httplib::Response &response)
{
    bool reviewing = false;
    {
        std::lock_guard lock(m_mutex);
        reviewing = m_reviewing;
    }
    sendJson(response, 200, {{"success", true}, {"data", {{"is_reviewing", reviewing}}}});
}

// ---- Course content ------------------------------------------------------------------

void Platform::courseContent(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    const auto id = toInteger(matchedText(request, 1));
    // A text that is no number and an unknown id both leave course null and get 404. Past that
    // test, id is known to hold a value.
    const json *course = id ? m_catalogue.findCourse(int(*id)) : nullptr;
    if (!course) {
        refuse(response, 404, say(viewer.locale, "الدورة غير موجودة", "Course not found"));
        return;
    }
    // Everyone sees the outline; a signed-in student who bought the course (or any
    // signed-in student, for a free one) may open its lessons and mark them read.
    const bool canView =
        viewer.studentId && (m_catalogue.isFree(*course) || m_catalogue.hasBought(*viewer.studentId, int(*id)));
    std::set<int> read;
    if (viewer.studentId) {
        std::lock_guard lock(m_mutex);
        read = readItems(*viewer.studentId);
    }
    sendJson(response, 200, {{"success", true}, {"data", m_catalogue.content(*course, viewer, canView, read)}});
}

// Sets the read mark of one item to the state in the request; it does not flip it, so repeating a
// request is harmless. The checks run from the student over the body, the course and the enrolment
// to the item, and nothing is stored unless all of them pass.
void Platform::toggleItem(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    if (!viewer.studentId)
        return unauthenticated(response);
    const auto body = readBody(request, response);
    if (!body)
        return;
    const auto courseId = toInteger(matchedText(request, 1));
    const json *course = courseId ? m_catalogue.findCourse(int(*courseId)) : nullptr;
    if (!course) {
        refuse(response, 404, say(viewer.locale, "الدورة غير موجودة", "Course not found"));
        return;
    }
    // Applies the same rule as canView in courseContent: a free course is open to any signed-in
    // student, others only to buyers.
    if (!m_catalogue.isFree(*course) && !m_catalogue.hasBought(*viewer.studentId, int(*courseId))) {
        refuse(response, 403, say(viewer.locale, "لم تشترك في هذه الدورة", "You are not enrolled in this course"));
        return;
    }
    const auto kind = textField(*body, "item");
    const auto itemText = textField(*body, "item_id");
    const auto itemId = itemText ? toInteger(*itemText) : std::nullopt;
    const auto status = body->find("status");
    // The status must be a JSON boolean, because get<bool> throws on anything else. The item_id
    // may be a number or text.
    if (!kind || !itemId || status == body->end() || !status->is_boolean()) {
        refuse(response, 422, "The fields item, item_id and status are required");
        return;
    }
    // The kind key must name the item's own type.
    const auto type = m_catalogue.itemType(int(*courseId), int(*itemId));
    // An item of type "file" must come with the kind "file_id"; every type other than text_lesson
    // and file goes with "session_id". A kind that does not fit is answered like a missing lesson.
    const std::string expected = !type ? ""
        : *type == "text_lesson"       ? "text_lesson_id"
        : *type == "file"              ? "file_id"
                                       : "session_id";
    if (!type || *kind != expected) {
        refuse(response, 404, say(viewer.locale, "الدرس غير موجود", "Lesson not found"));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Marks are stored by item id alone, without the course. Inserting one that exists or
        // erasing one that does not changes nothing.
        if (status->get<bool>())
            m_readItems[*viewer.studentId].insert(int(*itemId));
        else
            m_readItems[*viewer.studentId].erase(int(*itemId));
    }
    sendJson(response, 200,
             {{"success", true},
              {"status", status->get<bool>() ? "read" : "unread"},
              {"message", say(viewer.locale, "تم حفظ حالة الدرس", "The lesson's state was saved")}});
}

// ---- Blog ----------------------------------------------------------------------------

void Platform::blogs(const httplib::Request &request, httplib::Response &response)
{
    const std::string locale = localeOf(request);
    std::size_t offset = 0;
    std::size_t limit = kDefaultLimit;
    // The same rules as in courseList: defaults for absent values, 422 for negative or unreadable
    // ones.
    for (const auto &[name, target] : {std::pair{"offset", &offset}, std::pair{"limit", &limit}}) {
        if (!request.has_param(name))
            continue;
        const auto value = toInteger(request.get_param_value(name));
        if (!value || *value < 0) {
            refuse(response, 422, std::string("The ") + name + " must be a whole number");
            return;
        }
        *target = std::size_t(*value);
    }
    std::vector<Comment> comments;
    {
        std::lock_guard lock(m_mutex);
        // A copy lets the catalogue build the articles with their comments after the lock is
        // released, while new comments may arrive.
        comments = m_comments;
    }
    sendJson(response, 200,
             {{"success", true}, {"data", m_catalogue.blogs(offset, std::min(limit, kMaxLimit), locale, comments)}});
}

void Platform::blogCategories(const httplib::Request &request, httplib::Response &response)
{
    sendJson(response, 200, {{"success", true}, {"data", m_catalogue.blogCategories(localeOf(request))}});
}

void Platform::postComment(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    if (!viewer.studentId)
        return unauthenticated(response);
    {
        std::lock_guard lock(m_mutex);
        // The raw body is kept before it is parsed, so summary shows refused requests too. Those
        // without a valid session have already been answered and are not recorded.
        m_blogPostBodies.push_back(request.body);
    }
    const auto body = readBody(request, response);
    if (!body)
        return;
    const auto itemText = textField(*body, "item_id");
    const auto blogId = itemText ? toInteger(*itemText) : std::nullopt;
    const auto itemName = textField(*body, "item_name");
    const auto text = textField(*body, "comment");
    // A missing reply_id or null means a comment on the article itself. 7 and "7" both name
    // comment 7; true, 1.5 or "abc" is refused with 422.
    const auto reply = body->find("reply_id");
    std::optional<long long> replyId;
    if (reply != body->end() && !reply->is_null()) {
        if (reply->is_number_integer())
            replyId = reply->get<long long>();
        else if (reply->is_string())
            replyId = toInteger(reply->get<std::string>());
        if (!replyId) {
            refuse(response, 422, "The reply_id must be a comment id or null");
            return;
        }
    }
    if (!itemName || *itemName != "blog" || !blogId) {
        refuse(response, 422, "The item_name must be blog and item_id an article id");
        return;
    }
    // A missing comment, or one that is not text or a whole number, becomes empty here and meets
    // the same refusal as a blank one.
    std::string trimmed = text.value_or("");
    trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
    // For a text of blanks only, the line before has already erased everything. The search then
    // finds nothing and returns npos, and adding 1 wraps to 0, so the erase is valid on the empty
    // text.
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    if (trimmed.empty()) {
        refuse(response, 422, say(viewer.locale, "نص التعليق مطلوب", "The comment is required"));
        return;
    }
    if (!m_catalogue.blogExists(int(*blogId))) {
        refuse(response, 404, say(viewer.locale, "المقال غير موجود", "Article not found"));
        return;
    }
    // Held from the search for the parent comment to the insertion, so ids are handed out one at a
    // time and the new comment is in the list before another request can look.
    std::lock_guard lock(m_mutex);
    if (replyId) {
        // The parent must belong to the same article; the id of a comment under another one gets
        // 404.
        const bool found = std::any_of(m_comments.begin(), m_comments.end(),
                                       [&](const Comment &c) { return c.id == *replyId && c.blogId == *blogId; });
        if (!found) {
            refuse(response, 404, say(viewer.locale, "التعليق غير موجود", "Comment not found"));
            return;
        }
    }
    Comment comment;
    comment.id = m_nextCommentId++;
    comment.blogId = int(*blogId);
    comment.userId = *viewer.studentId;
    // Seconds since the epoch from the system clock, as this is a calendar time and not a duration
    // like the age of a session.
    comment.createdAt =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (replyId)
        comment.replyTo = int(*replyId);
    comment.text = trimmed;
    m_comments.push_back(comment);
    sendJson(response, 200,
             {{"success", true},
              {"status", "stored"},
              {"message", say(viewer.locale, "تم نشر تعليقك", "Your comment was published")},
              {"data", {{"id", comment.id}}}});
}

// Adds a report to m_reports, which summary returns; the comment itself stays unchanged. Reports
// are not compared, so a second one for the same comment is a further entry.
void Platform::reportComment(const httplib::Request &request, httplib::Response &response)
{
    const Viewer viewer = viewerOf(request);
    if (!viewer.studentId)
        return unauthenticated(response);
    {
        std::lock_guard lock(m_mutex);
        // Kept in the same list as the bodies of new comments, and likewise before any check of
        // the content.
        m_blogPostBodies.push_back(request.body);
    }
    const auto body = readBody(request, response);
    if (!body)
        return;
    const auto commentId = toInteger(matchedText(request, 1));
    const auto message = textField(*body, "message");
    // Finds out whether the message has anything but blanks. Unlike the text of a comment, it is
    // stored as sent, without trimming.
    if (!message || message->find_first_not_of(" \t\r\n") == std::string::npos) {
        refuse(response, 422, say(viewer.locale, "اكتب سبب الإبلاغ", "Say why you report the comment"));
        return;
    }
    std::lock_guard lock(m_mutex);
    // The test of commentId guards the dereference in the search, so an id that is no number ends
    // in 404 like an unknown one.
    const bool found = commentId
        && std::any_of(m_comments.begin(), m_comments.end(), [&](const Comment &c) { return c.id == *commentId; });
    if (!found) {
        refuse(response, 404, say(viewer.locale, "التعليق غير موجود", "Comment not found"));
        return;
    }
    m_reports.push_back({{"comment_id", *commentId}, {"student_id", *viewer.studentId}, {"message", *message}});
    sendJson(response, 200,
             {{"success", true},
              {"message",
               say(viewer.locale, "شكراً، سيراجع فريقنا التعليق", "Thank you, our team will review the comment")}});
}
