#pragma once

// The blog's records: articles, their comments and the replies to them, the short form of
// an article nested in a comment, and a category. Plain copyable values read by their key
// tables (fromJson throws DecodeError) and written back in the tables' order (toJson).

#include "models/json.h"
#include "models/records.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <optional>

// A blog category.
struct BasicModel {
    std::optional<qint64> id;
    std::optional<QString> title;

    static BasicModel fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const BasicModel &) const = default;
};

// The short form of an article, as a comment carries it.
struct Blog {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> image;
    std::optional<QString> description;
    std::optional<qint64> createdAt; // Unix seconds
    std::optional<UserModel> author;
    std::optional<qint64> commentCount;
    std::optional<QString> category;

    static Blog fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Blog &) const = default;
};

// A reply to a comment.
struct Replies {
    std::optional<qint64> id;
    std::optional<QString> commentUserType;
    std::optional<UserModel> user;
    std::optional<qint64> createAt; // Unix seconds, under "create_at"
    std::optional<QString> comment;

    static Replies fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Replies &) const = default;
};

// A comment on an article. Its "webinar" is checked when read (a value that is no course
// fails the comment) but neither kept nor written.
struct Comments {
    std::optional<qint64> id;
    std::optional<QString> status;
    std::optional<QString> commentUserType;
    std::optional<qint64> createAt; // Unix seconds, under "create_at"
    std::optional<QString> comment;
    std::optional<Blog> blog;
    std::optional<UserModel> user;
    std::optional<QList<Replies>> replies; // no list when missing or null

    static Comments fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const Comments &) const = default;
};

// One article.
struct BlogModel {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> image;
    std::optional<QString> description; // the teaser, HTML
    std::optional<QString> content; // the body, HTML
    std::optional<qint64> createdAt; // Unix seconds
    std::optional<QString> locale;
    std::optional<UserModel> author;
    std::optional<qint64> commentCount;
    std::optional<QList<Comments>> comments; // no list when missing or null
    std::optional<QString> category;
    std::optional<QList<CustomBadges>> badges; // no list when missing or null; not written

    static BlogModel fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const BlogModel &) const = default;
};

// The article prepared for its page: a deep copy made through toJson and fromJson (so
// without badges), from whose comments every comment that is also listed as a reply of
// one of the article's comments is removed: a reply shows once, under its comment. Runs on
// any thread; touches nothing shared.
BlogModel blogCommentProcess(BlogModel article);
