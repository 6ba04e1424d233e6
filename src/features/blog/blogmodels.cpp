/*
 * Maps the blog's records to and from JSON through compile-time key tables, and prepares an
 * article for its page. The LUMENO_TABLE_RECORD lines use the tables for fromJson and toJson, so
 * each table has to be declared above them. blogCommentProcess relies on both directions: it
 * writes the article out, reads it back as a separate copy, then thins the copy's comments.
 */
#include "blogmodels.h"

#include <QSet>

#include <algorithm>
#include <string>

// ---- Tables: key, member, kind, how it is written; in the order toJson writes them. ----

template <>
struct JsonTable<BasicModel> {
    using R = BasicModel;
    static constexpr auto fields =
        std::make_tuple(jsonField("id", &R::id, readInteger), jsonField("title", &R::title, readText));
};

template <>
struct JsonTable<Blog> {
    using R = Blog;
    static constexpr auto fields = std::make_tuple(
        jsonField("id", &R::id, readInteger), jsonField("title", &R::title, readText),
        jsonField("image", &R::image, readText), jsonField("description", &R::description, readText),
        jsonField("created_at", &R::createdAt, readInteger),
        jsonField("author", &R::author, readRecord<UserModel>, JsonWrite::WhenPresent),
        jsonField("comment_count", &R::commentCount, readInteger), jsonField("category", &R::category, readText));
};

template <>
struct JsonTable<Replies> {
    using R = Replies;
    // The time key is "create_at" here and in Comments, but "created_at" in Blog and BlogModel.
    // The spelling has to follow the JSON, or the time is not found.
    static constexpr auto fields = std::make_tuple(
        jsonField("id", &R::id, readInteger), jsonField("comment_user_type", &R::commentUserType, readText),
        jsonField("user", &R::user, readRecord<UserModel>, JsonWrite::WhenPresent),
        jsonField("create_at", &R::createAt, readInteger), jsonField("comment", &R::comment, readText));
};

template <>
struct JsonTable<Comments> {
    using R = Comments;
    static constexpr auto fields =
        std::make_tuple(jsonField("id", &R::id, readInteger), jsonField("status", &R::status, readText),
                        jsonField("comment_user_type", &R::commentUserType, readText),
                        jsonField("create_at", &R::createAt, readInteger), jsonField("comment", &R::comment, readText),
                        jsonField("blog", &R::blog, readRecord<Blog>, JsonWrite::WhenPresent),
                        jsonCheck("webinar", readRecord<CourseModel>),
                        jsonField("user", &R::user, readRecord<UserModel>, JsonWrite::WhenPresent),
                        jsonField("replies", &R::replies, readRecordList<Replies>, JsonWrite::WhenPresent));
};

template <>
struct JsonTable<BlogModel> {
    using R = BlogModel;
    // Because badges are read but not written, an article that had a badge list no longer equals
    // itself after a trip through toJson and fromJson.
    static constexpr auto fields =
        std::make_tuple(jsonField("id", &R::id, readInteger), jsonField("title", &R::title, readText),
                        jsonField("image", &R::image, readText), jsonField("description", &R::description, readText),
                        jsonField("content", &R::content, readText),
                        jsonField("created_at", &R::createdAt, readInteger), jsonField("locale", &R::locale, readText),
                        jsonField("author", &R::author, readRecord<UserModel>, JsonWrite::WhenPresent),
                        jsonField("comment_count", &R::commentCount, readInteger),
                        jsonField("comments", &R::comments, readRecordList<Comments>, JsonWrite::WhenPresent),
                        jsonField("category", &R::category, readText),
                        jsonField("badges", &R::badges, readRecordList<CustomBadges>, JsonWrite::Never));
};

// ---- fromJson and toJson -------------------------------------------------------------

LUMENO_TABLE_RECORD(BasicModel)
LUMENO_TABLE_RECORD(Blog)
LUMENO_TABLE_RECORD(Replies)
LUMENO_TABLE_RECORD(Comments)
LUMENO_TABLE_RECORD(BlogModel)

BlogModel blogCommentProcess(BlogModel article)
{
    // The deep copy goes through the written form, as the article would travel.
    const std::string written = article.toJson();
    // The object below points into memory held by this parser, so the parser has to outlive it and
    // must not parse anything else until fromJson has finished.
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (parser.parse(written).get(object) != simdjson::SUCCESS)
        return article; // toJson always writes an object; kept for safety
    BlogModel copy = BlogModel::fromJson(object);
    // Guards the dereferences below. The ids are gathered from the article's list while the copy's
    // list is edited, so the walk never runs over a list that is changing.
    if (!article.comments || !copy.comments)
        return copy;
    // Every id listed as a reply, then one pass over the comments. Two absent ids count as
    // equal: a reply without an id takes every comment without one.
    QSet<qint64> replyIds;
    // Kept beside the set because an absent id has no number to insert.
    bool replyWithoutId = false;
    for (const Comments &comment : *article.comments) {
        for (const Replies &reply : comment.replies.value_or(QList<Replies>())) {
            if (reply.id)
                replyIds.insert(*reply.id);
            else
                replyWithoutId = true;
        }
    }
    if (!replyIds.isEmpty() || replyWithoutId) {
        // With comments 1, 2 and 3, where 1 lists a reply 3, replyIds is {3}: comments 1 and 2
        // stay and 3 goes. Only the outer list is filtered, so the reply under comment 1 remains.
        copy.comments->removeIf(
            [&](const Comments &listed) { return listed.id ? replyIds.contains(*listed.id) : replyWithoutId; });
    }
    return copy;
}
