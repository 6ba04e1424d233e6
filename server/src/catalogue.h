#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using json = nlohmann::ordered_json;

// Who is asking: the language of the answer and, when the request carries a valid token,
// the signed-in student.
struct Viewer {
    std::string locale = "ar";
    std::optional<int> studentId;
};

// A comment on a blog article; a reply is a comment with the id of the comment it answers.
struct Comment {
    int id = 0;
    int blogId = 0;
    int userId = 0;
    std::int64_t createdAt = 0;
    std::optional<int> replyTo;
    std::string text;
};

// The demo platform's fixed data (accounts, courses, content, notifications, blog) read
// from the data compiled into the server, and the records built from it in the shapes the
// client reads. Immutable after construction, so any thread may use it; what changes
// during a run (read marks, comments, passwords) is passed in by the caller.
class Catalogue {
public:
    struct Purchase {
        int id = 0;
        int courseId = 0;
        std::int64_t createdAt = 0;
    };
    struct Student {
        int id = 0;
        std::string mobile; // national number without leading zeros
        std::string countryCode; // calling code without "+"
        std::string password; // the initial password
        bool deviceLimit = false;
        std::vector<Purchase> purchases;
        std::set<int> initiallyRead; // content item ids
    };

    // now: the reference time of the data's relative dates; origin: scheme, host and port
    // that links, pictures and streams are served from.
    Catalogue(std::int64_t now, std::string origin);

    const std::string &origin() const { return m_origin; }

    const std::vector<Student> &students() const { return m_students; }
    const Student *student(int id) const;
    const Student *findStudent(const std::string &countryCode, const std::string &mobile) const;
    // A phone number as typed (spaces, a leading zero) in the form the accounts keep.
    static std::string normalizeMobile(const std::string &mobile);
    static std::string normalizeCountryCode(const std::string &code);

    // UserModel of a student or an instructor; the e-mail address only for the profile.
    json user(int id, const std::string &locale, bool withEmail = false) const;
    json instructors(const std::string &locale) const;

    const json *findCourse(int id) const; // courses and bundles, listed or not
    // The public lists' courses and bundles. Courses marked "listed": false (the fixtures
    // that tests open by id and buy through a fixture student) are in neither.
    const std::vector<json> &courses() const { return m_courses; }
    const std::vector<json> &bundles() const { return m_bundles; }
    bool hasBought(int studentId, int courseId) const;
    bool isFree(const json &course) const;
    // CourseModel; readItems: the viewer's read marks (for the progress).
    json course(const json &data, const Viewer &viewer, const std::set<int> &readItems) const;
    json purchases(const Student &student, const Viewer &viewer, const std::set<int> &readItems) const;
    json packages(const std::string &locale) const;

    json notifications(int studentId, const std::set<int> &read, const std::string &locale) const;
    bool isAddressedTo(int notificationId, int studentId) const;
    std::set<int> initiallyReadNotifications(int studentId) const;

    // The chapters of a course; canView: whether the viewer may open its lessons.
    json content(const json &course, const Viewer &viewer, bool canView, const std::set<int> &readItems) const;
    // "file", "text_lesson" or "session" for an item of the course; nothing for another id.
    std::optional<std::string> itemType(int courseId, int itemId) const;

    json blogs(std::size_t offset, std::size_t limit, const std::string &locale,
               const std::vector<Comment> &comments) const;
    json blogCategories(const std::string &locale) const;
    bool blogExists(int id) const;
    const std::vector<Comment> &initialComments() const { return m_comments; }

    // What scripts/prepare-media.sh must make, a tab-separated line per file.
    std::string mediaManifest() const;
    // The badge pictures, by file name.
    std::optional<std::string> badgeSvg(const std::string &name) const;

    static std::string text(const json &value, const std::string &locale);

private:
    json textOrNull(const json &value, const std::string &locale) const;
    json image(const json &file) const;
    std::int64_t timeOf(const json &data) const;
    json badges(const json &ids, int targetId, const char *targetType, const std::string &locale) const;
    json category(int id, const std::string &locale) const;
    std::vector<int> leaves(int courseId) const;
    static json generatedTemplate(const json &shape);
    json contentItem(const json &course, const json &item, const Viewer &viewer, bool canView,
                     const std::set<int> &readItems) const;
    json blogShort(const json &article, const std::string &locale, int commentCount) const;
    json commentRecord(const Comment &comment, const json &article, const std::string &locale, int commentCount,
                       const std::vector<Comment> &comments) const;

    std::int64_t m_now;
    std::string m_origin;
    std::vector<Student> m_students;
    json m_users;
    json m_coursesData;
    std::vector<json> m_courses;
    std::vector<json> m_bundles;
    std::vector<json> m_unlisted;
    json m_content;
    json m_notifications;
    json m_blogs;
    std::vector<Comment> m_comments;
    // course id -> item id -> item type, and the leaf items in order
    std::map<int, std::map<int, std::string>> m_itemTypes;
    std::map<int, std::vector<int>> m_leaves;
};
