#pragma once

#include "core/connectivity.h"
#include "models/records.h"
#include "net/restapiservice.h"
#include "net/result.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <optional>

// The options of a course-list request; each adds its query parameter when set.
struct ClassesOptions {
    bool bundle = false; // bundles instead of single courses
    bool discount = false;
    bool downloadable = false;
    QVariantList filterOption; // one "filter_option[i]" per element, in its text form
    bool free = false;
    qint64 offset = 0;
    bool reward = false;
    std::optional<QString> sort;
    bool upcoming = false;
};

// The requests that belong to no feature: the public catalogue, the review flag, the
// signed-in user's profile and the logout.
class SharedRemoteDatasources : public QObject, public NetworkMixin {
    Q_OBJECT
public:
    explicit SharedRemoteDatasources(ConnectivityService &connectivity = ConnectivityService::instance(),
                                     RestApiService &rest = RestApiService::shared(), QObject *parent = nullptr);

    // Whether the platform reports that the client is in review; every error reads as false.
    QCoro::Task<bool> isReviewing();
    // The profile. The request goes first and its error is raised to the caller; the
    // connectivity is asked afterwards.
    QCoro::Task<Result<UserModel>> getUserDataDesktop();
    // Sends the logout request; returns when it is answered (its error is raised).
    QCoro::Task<> logout();

    // The catalogue: connectivity first, no error leaves them.
    // GET courses (or bundles) with the options' query; the list at "data" ("data.bundles").
    QCoro::Task<Result<QList<CourseModel>>> fetchClasses(ClassesOptions options = {});
    // GET featured-courses; the list at "data".
    QCoro::Task<Result<QList<CourseModel>>> fetchFeaturedCourses();
    // GET pakages; the list at "data".
    QCoro::Task<Result<QList<Datum>>> fetchPackages();

    // The query of a course-list request, in the order it is sent.
    static QueryParameters classesQuery(const ClassesOptions &options);

    // The lenient reading of the review flag's JSON value.
    static bool readReviewFlag(const RestResponse &response);

private:
    RestApiService *m_rest;
};
