/*
 * Turns the JSON of a course's chapters and their nested items into records and back, and counts
 * the lessons marked read in such a tree. Two tables pair JSON keys with record fields, and
 * reading and writing share them, so a key and its field cannot drift apart between the two
 * directions. An item holds further items, so printing and counting recurse through the sub-items,
 * and decoding fills them in at each level.
 */
#include "coursecontent.h"

#include <QStringList>

// This specialisation has to stand before ContentItem::fromJson, which uses it. It has no entry
// for isOpen, so a decoded item starts closed even when the text was written from an open one.
template <>
struct JsonTable<ContentItem> {
    using R = ContentItem;
    // The order in which toJson writes; "isOpen" and "sub_items" follow by hand.
    static constexpr auto fields = std::make_tuple(
        jsonField("can", &R::can, readRecord<Can>, JsonWrite::WhenPresent),
        jsonField("can_view_error", &R::canViewError, readAnyValue),
        jsonField("auth_has_read", &R::authHasRead, readBooleanDefaultFalse), jsonField("type", &R::type, readText),
        jsonField("created_at", &R::createdAt, readInteger), jsonField("link", &R::link, readText),
        jsonField("id", &R::id, readInteger), jsonField("title", &R::title, readText),
        jsonField("file_type", &R::fileType, readText), jsonField("storage", &R::storage, readText),
        jsonField("volume", &R::volume, readText), jsonField("video_link", &R::videoUrl, readTextDefaultEmpty),
        jsonField("downloadable", &R::downloadable, readInteger), jsonField("time", &R::time, readInteger),
        jsonField("question_count", &R::questionCount, readInteger), jsonField("date", &R::date, readInteger),
        jsonField("summary", &R::summary, readText), jsonField("access_after_day", &R::accessAfterDay, readInteger),
        jsonField("check_previous_parts", &R::checkPreviousParts, readInteger),
        jsonField("status", &R::status, readText), jsonField("video_link_iframe", &R::videoLinkIframe, readText),
        jsonField("sub_items", &R::subLessons, readObjectElements<ContentItem>, JsonWrite::Never));
};

template <>
struct JsonTable<ContentModel> {
    using R = ContentModel;
    // isExpanded has no entry, so it is not written, and a chapter read back starts closed.
    static constexpr auto fields = std::make_tuple(
        jsonField("type", &R::type, readText), jsonField("id", &R::id, readInteger),
        jsonField("title", &R::title, readText), jsonField("topics_count", &R::topicsCount, readInteger),
        jsonField("created_at", &R::createdAt, readInteger),
        jsonField("check_all_contents_pass", &R::checkAllContentsPass, readInteger),
        jsonField("items", &R::items, readObjectElements<ContentItem>));
};

ContentItem ContentItem::fromJson(const simdjson::dom::object &object)
{
    return decodeJsonTable<ContentItem>(object);
}

void ContentItem::writeJson(std::string &out) const
{
    out.push_back('{');
    writeJsonMembers(out, *this);
    // These two come after the table's members to keep the key order. The table never writes
    // sub_items, so without the second call the whole subtree would be missing from the text.
    appendJsonMember(out, "isOpen", isOpen);
    appendJsonMember(out, "sub_items", subLessons);
    out.push_back('}');
}

std::string ContentItem::toJson() const
{
    return jsonTextOf(*this);
}

// Builds one line of text for the item and, by recursion, its sub-items. An item with only the
// title Intro gives: ContentItem(title: Intro, videoUrl: , videoLinkIframe: null, isOpen: false ,
// subLessons: [], fileType: null, id: null, )
QString ContentItem::toString() const
{
    const auto text = [](const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); };
    QStringList subItems;
    subItems.reserve(subLessons.size());
    for (const ContentItem &item : subLessons)
        subItems << item.toString();
    return QStringLiteral("ContentItem(title: ") + text(title) + QStringLiteral(", videoUrl: ") + videoUrl
        + QStringLiteral(", videoLinkIframe: ") + text(videoLinkIframe) + QStringLiteral(", isOpen: ")
        + (isOpen ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" , subLessons: [")
        + subItems.join(QStringLiteral(", ")) + QStringLiteral("], fileType: ") + text(fileType)
        + QStringLiteral(", id: ") + (id ? QString::number(*id) : QStringLiteral("null")) + QStringLiteral(", )");
}

ContentModel ContentModel::fromJson(const simdjson::dom::object &object)
{
    return decodeJsonTable<ContentModel>(object);
}

void ContentModel::writeJson(std::string &out) const
{
    writeJsonTable(out, *this);
}
std::string ContentModel::toJson() const
{
    return jsonTextOf(*this);
}

// Sums the tree depth first. A group with two markable lessons, one of them read, next to a
// markable lesson that is read gives 1 of 2 plus 1 of 1, so read is 2 and total is 3. An empty
// list gives 0 of 0.
ReadTally readTally(const QList<ContentItem> &items)
{
    ReadTally tally;
    for (const ContentItem &item : items) {
        // The group test comes first, so a group that may itself be viewed still adds only what
        // its sub-items add.
        if (item.isGroup()) {
            tally += readTally(item.subLessons);
        } else if (!item.isHidden() && item.showsReadMark()) {
            ++tally.total;
            if (item.authHasRead)
                ++tally.read;
        }
    }
    return tally;
}
