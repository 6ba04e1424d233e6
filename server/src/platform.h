#pragma once

#include "catalogue.h"
#include "faults.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The platform's API: the endpoints the client calls under the API base, answered from
// the catalogue and from the state of this run (sessions, read marks, comments, reports,
// one-time codes, changed passwords). The state lives in memory, behind one mutex, since
// requests are served on several threads.
class Platform {
public:
    static constexpr const char *kApiBase = "/api/development/";

    Platform(const Catalogue &catalogue, std::optional<long> tokenTtlSeconds);

    // wrap: applied to every handler (the fault switches).
    void registerRoutes(httplib::Server &server, const HandlerWrap &wrap);

    // Fault switches: expire the sessions of one token, of one student (by phone number),
    // or all of them. Returns how many sessions were expired.
    int expireSessions(const std::optional<std::string> &token, const std::optional<std::string> &mobile);
    void setReviewing(bool reviewing);
    json summary() const;

private:
    struct Session {
        int studentId = 0;
        std::chrono::steady_clock::time_point issued;
        bool expired = false;
    };
    struct OneTimeCode {
        std::string code;
        int failures = 0;
    };

    // The student of a valid bearer token; nothing for a missing, unknown or expired one.
    std::optional<int> studentOf(const httplib::Request &request) const;
    Viewer viewerOf(const httplib::Request &request) const;
    bool isExpired(const Session &session) const;
    const std::set<int> &readItems(int studentId) const;

    void login(const httplib::Request &request, httplib::Response &response);
    void logout(const httplib::Request &request, httplib::Response &response);
    void sendOtp(const httplib::Request &request, httplib::Response &response);
    void validateUser(const httplib::Request &request, httplib::Response &response);
    void resetPassword(const httplib::Request &request, httplib::Response &response);
    void profile(const httplib::Request &request, httplib::Response &response);
    void purchases(const httplib::Request &request, httplib::Response &response);
    void notifications(const httplib::Request &request, httplib::Response &response);
    void notificationSeen(const httplib::Request &request, httplib::Response &response);
    void courseList(const httplib::Request &request, httplib::Response &response, bool bundles);
    void featuredCourses(const httplib::Request &request, httplib::Response &response);
    void packages(const httplib::Request &request, httplib::Response &response);
    void instructors(const httplib::Request &request, httplib::Response &response);
    void isInReview(const httplib::Request &request, httplib::Response &response);
    void courseContent(const httplib::Request &request, httplib::Response &response);
    void toggleItem(const httplib::Request &request, httplib::Response &response);
    void blogs(const httplib::Request &request, httplib::Response &response);
    void blogCategories(const httplib::Request &request, httplib::Response &response);
    void postComment(const httplib::Request &request, httplib::Response &response);
    void reportComment(const httplib::Request &request, httplib::Response &response);

    const Catalogue &m_catalogue;
    const std::optional<long> m_tokenTtlSeconds;

    mutable std::mutex m_mutex;
    std::map<std::string, Session> m_sessions; // by token
    std::map<int, std::string> m_passwords; // by student id
    std::map<int, std::set<int>> m_readNotifications;
    std::map<int, std::set<int>> m_readItems;
    std::vector<Comment> m_comments;
    int m_nextCommentId = 9501;
    json m_reports = json::array();
    // The raw bodies of the comment posts and reports that reached their handlers, in order.
    std::vector<std::string> m_blogPostBodies;
    std::map<std::string, OneTimeCode> m_codes; // by country code and number
    bool m_reviewing = false;
};
