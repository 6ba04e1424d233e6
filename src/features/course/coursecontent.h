#pragma once

// The content of one course as the server sends it: chapters, each holding a tree of
// items (video lessons, files, live sessions, and text lessons that group further items).
// The view flags (isExpanded, isOpen) live in the records so that a rebuilt view finds
// its tiles as the student left them.

#include "models/json.h"
#include "models/records.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <optional>

// One entry of a chapter.
struct ContentItem {
    std::optional<Can> can;
    nlohmann::ordered_json canViewError; // any value
    bool authHasRead = false; // missing or null read as false
    std::optional<QString> type; // "text_lesson", "file", anything else is a session
    std::optional<qint64> createdAt;
    std::optional<QString> link;
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> fileType; // "video" or "pdf"
    std::optional<QString> storage;
    std::optional<QString> volume;
    QString videoUrl; // "video_link": a stream address, or a PDF's path under the web origin
    std::optional<QString> videoLinkIframe;
    std::optional<QString> summary;
    std::optional<qint64> downloadable;
    std::optional<qint64> time;
    std::optional<qint64> questionCount;
    std::optional<qint64> date;
    std::optional<qint64> accessAfterDay;
    std::optional<qint64> checkPreviousParts;
    std::optional<QString> status;
    QList<ContentItem> subLessons; // "sub_items": only its object elements
    bool isOpen = false; // view flag: a grouping item's tile is open

    static ContentItem fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    QString toString() const;
    bool operator==(const ContentItem &) const = default;

    bool isTextLesson() const { return type && *type == QLatin1String("text_lesson"); }
    // A text lesson with sub-items is shown as an expandable group; one without is not shown.
    bool isGroup() const { return isTextLesson() && !subLessons.isEmpty(); }
    bool isHidden() const { return isTextLesson() && subLessons.isEmpty(); }
    bool isPdf() const { return fileType && *fileType == QLatin1String("pdf"); }
    bool isPlayableVideo() const { return fileType && *fileType == QLatin1String("video") && !videoUrl.isEmpty(); }
    // The read mark is offered only when the server says the lesson can be viewed.
    bool showsReadMark() const { return can && can->view.value_or(false); }
};

// One chapter.
struct ContentModel {
    std::optional<QString> type;
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<qint64> topicsCount;
    std::optional<qint64> createdAt;
    std::optional<qint64> checkAllContentsPass;
    QList<ContentItem> items; // only its object elements
    bool isExpanded = false; // view flag: the chapter's tile is open

    static ContentModel fromJson(const simdjson::dom::object &object);
    std::string toJson() const; // compact JSON text
    void writeJson(std::string &out) const;
    bool operator==(const ContentModel &) const = default;
};

// How many of the lessons of a tree are read, among those that carry a read mark: every
// lesson row that shows a chip, however deep in its groups, whether open or not. Groups
// and the text lessons that are not shown count for nothing themselves.
struct ReadTally {
    int read = 0;
    int total = 0;
    ReadTally &operator+=(const ReadTally &other)
    {
        read += other.read;
        total += other.total;
        return *this;
    }
    bool operator==(const ReadTally &) const = default;
};
ReadTally readTally(const QList<ContentItem> &items);
