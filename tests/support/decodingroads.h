#pragma once

// Every road an answer body takes into records in the client: the single and list paths of
// the response handler for each record type the client reads (the payload where the client
// looks for it and at the top), the no-record path under success and failure statuses, and
// the blog's own list reading. Shared by the JSON suite's test and the answers' fuzz target.

#include "features/blog/blogmodels.h"
#include "features/blog/blogremotedatasource.h"
#include "features/course/coursecontent.h"
#include "features/home/notificationmodel.h"
#include "models/records.h"
#include "net/apiresponsehandler.h"
#include "net/restapiservice.h"

#include <exception>

namespace DecodingRoads {

inline RestResponse answer(int status, const QByteArray &body)
{
    return RestResponse(status, {{"Content-Type", "application/json"}}, body);
}

// True when the body parses, as every road reads it first.
inline bool parses(const QByteArray &body)
{
    try {
        simdjson::dom::parser parser;
        ApiResponseHandler::parseBody(answer(200, body), parser);
        return true;
    } catch (const ResponseError &) {
        return false;
    } catch (const RestError &) {
        return false; // not UTF-8
    }
}

template <typename T>
int decodeEveryWay(const RestResponse &response)
{
    int ended = 0;
    const auto attempt = [&ended](auto &&road) {
        try {
            road();
        } catch (const std::exception &) {
        }
        ++ended;
    };
    for (const QString &path : {QStringLiteral("data"), QString()}) {
        attempt([&] { (void)ApiResponseHandler::handleSingleResponse<T>(response, &T::fromJson, path); });
        attempt([&] { (void)ApiResponseHandler::handleListResponse<T>(response, &T::fromJson, path); });
    }
    return ended;
}

// Feeds the body to every road; a failure of any kind is an answer, a crash is not. Returns
// the number of roads that ended.
inline int decodeOnEveryRoad(const QByteArray &body)
{
    const RestResponse ok = answer(200, body);
    int roads = decodeEveryWay<UserModel>(ok) + decodeEveryWay<CourseModel>(ok) + decodeEveryWay<Datum>(ok)
        + decodeEveryWay<PurchaseCourseModel>(ok) + decodeEveryWay<NotificationModel>(ok)
        + decodeEveryWay<ContentModel>(ok) + decodeEveryWay<BlogModel>(ok);
    // (401 is left out: an "Unauthenticated" answer signs the student out through the
    // permanent services, which these roads run without.)
    for (const int status : {200, 422, 500}) {
        try {
            (void)ApiResponseHandler::handleSingleResponse<None>(answer(status, body));
        } catch (const std::exception &) {
        }
        ++roads;
    }
    try {
        (void)BlogRemoteDatasource::readList<BlogModel>(ok.utf8Body());
        (void)BlogRemoteDatasource::readList<BasicModel>(ok.utf8Body());
    } catch (const RestError &) {
        // not UTF-8: refused before any reading
    }
    return roads + 2;
}

} // namespace DecodingRoads
