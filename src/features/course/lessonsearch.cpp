/*
 * Searches the lesson titles of one course and presents the hits as a flat list model. A new
 * screen or a reset of its chapters model drops both the index and the rows. The index is rebuilt
 * only when a search has words to look for. Each indexed lesson keeps a chapter number and a path
 * of indices instead of a pointer, and the record is looked up in the controller's tree when a row
 * is read or revealed. Search results are merged into the present rows, so views see small
 * removals and insertions instead of a reset.
 */
#include "lessonsearch.h"

#include "dcoursevideosscreenstate.h"
#include "dpurchasedcoursevideoscontroller.h"
#include "models/recordlistmodel.h"
#include "models/recordroles.h"

LessonSearchModel::LessonSearchModel(QObject *parent) : QAbstractListModel(parent) {}

void LessonSearchModel::setScreen(DCourseVideosScreenState *screen)
{
    if (screen == m_screen)
        return;
    // The old controller's model must stop reporting here, or its resets would go on throwing away
    // the new screen's rows.
    if (m_screen && m_screen->controller())
        m_screen->controller()->chaptersModel()->disconnect(this);
    m_screen = screen;
    if (screen && screen->controller())
        connect(screen->controller()->chaptersModel(), &QAbstractItemModel::modelReset, this,
                &LessonSearchModel::contentReplaced);
    emit screenChanged();
    contentReplaced();
}

void LessonSearchModel::contentReplaced()
{
    // The index is only marked stale here; with no words in the query, search() leaves it unbuilt.
    m_indexed = false;
    m_lessons.clear();
    // The rows found point into the old lessons: they go in one reset.
    const bool hadRows = !m_found.isEmpty();
    beginResetModel();
    m_found.clear();
    endResetModel();
    // The count is announced at zero first; search() announces it again if the new content has
    // hits.
    if (hadRows)
        emit countChanged();
    search();
}

void LessonSearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    const QStringList words = TextMatch::words(query);
    // The text can change while its words stay the same; then the rows still hold and no search
    // runs. The words are stored before queryChanged because filtering is read from them on that
    // same signal.
    const bool changed = words != m_words;
    m_words = words;
    emit queryChanged();
    if (changed)
        search();
}

void LessonSearchModel::buildIndex()
{
    // Set even when there is no controller, so the empty index stands until contentReplaced()
    // clears the flag.
    m_indexed = true;
    m_lessons.clear();
    const DPurchasedCourseVideosController *controller = m_screen ? m_screen->controller() : nullptr;
    if (!controller)
        return;
    const QList<ContentModel> &chapters = controller->chapters();
    // The rows of the tree with every chapter and group open, lessons only.
    const auto add = [this](const auto &self, const QList<ContentItem> &items, int chapter,
                            const QList<int> &parentPath) -> void {
        for (int i = 0; i < items.size(); ++i) {
            const ContentItem &item = items.at(i);
            if (item.isHidden())
                continue;
            QList<int> path = parentPath;
            path.append(i);
            if (item.isGroup())
                self(self, item.subLessons, chapter, path);
            else
                m_lessons.append({chapter, path, TextMatch::fold(item.title.value_or(QString()))});
        }
    };
    for (int c = 0; c < chapters.size(); ++c)
        add(add, chapters.at(c).items, c, {});
}

void LessonSearchModel::search()
{
    QList<int> next;
    if (!m_words.isEmpty()) {
        if (!m_indexed)
            buildIndex();
        // Walking upwards leaves next in ascending order, which the merge below relies on.
        for (int i = 0; i < m_lessons.size(); ++i) {
            if (TextMatch::matches(m_lessons.at(i).title.text, m_words))
                next.append(i);
        }
    }
    // Both lists follow the tree's order: one walk tells the rows that go and those that
    // come, and only those runs are removed and inserted. The rows that stay keep their
    // delegates, which only mark the words anew; a view in the middle of the list keeps
    // its place.
    const qsizetype before = m_found.size();
    qsizetype row = 0;
    qsizetype at = 0;
    // With rows {1, 4, 7} and hits {1, 5, 7}, 1 stays, 4 is smaller than 5 and is removed, 5 is
    // inserted at row 1 before 7, and 7 stays.
    while (row < m_found.size() || at < next.size()) {
        if (row < m_found.size() && at < next.size() && m_found.at(row) == next.at(at)) {
            ++row;
            ++at;
        } else if (at >= next.size() || (row < m_found.size() && m_found.at(row) < next.at(at))) {
            qsizetype end = row;
            while (end < m_found.size() && (at >= next.size() || m_found.at(end) < next.at(at)))
                ++end;
            // The last row is inclusive. After the removal row stays put, since the next old row
            // has moved into its place.
            beginRemoveRows({}, int(row), int(end - 1));
            m_found.remove(row, end - row);
            endRemoveRows();
        } else {
            qsizetype end = at;
            while (end < next.size() && (row >= m_found.size() || next.at(end) < m_found.at(row)))
                ++end;
            beginInsertRows({}, int(row), int(row + end - at - 1));
            for (qsizetype i = at; i < end; ++i)
                m_found.insert(row + (i - at), next.at(i));
            endInsertRows();
            row += end - at;
            at = end;
        }
    }
    // Rows that stayed may match different words now, so the marked title is refreshed throughout;
    // the other roles do not depend on the query.
    if (!m_found.isEmpty())
        emit dataChanged(index(0), index(int(m_found.size()) - 1), {MarkedTitleRole});
    if (before != m_found.size())
        emit countChanged();
    emit searched();
}

// Follows the path through the live tree and gives null when the chapter or a step no longer
// exists. The pointer leads into the controller's lists, so it should not be kept beyond a change
// to them.
const ContentItem *LessonSearchModel::item(const Lesson &lesson) const
{
    const DPurchasedCourseVideosController *controller = m_screen ? m_screen->controller() : nullptr;
    if (!controller || lesson.chapter >= controller->chapters().size())
        return nullptr;
    const QList<ContentItem> *items = &controller->chapters().at(lesson.chapter).items;
    const ContentItem *found = nullptr;
    for (int at : lesson.path) {
        if (at < 0 || at >= items->size())
            return nullptr;
        found = &items->at(at);
        items = &found->subLessons;
    }
    return found;
}

int LessonSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_found.size());
}

QVariant LessonSearchModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Lesson &lesson = m_lessons.at(m_found.at(index.row()));
    const ContentItem *record = item(lesson);
    if (!record)
        return {};
    using RecordRoles::optionalValue;
    switch (role) {
    case TitleRole: return optionalValue(record->title);
    case MarkedTitleRole:
        return record->title ? TextMatch::marked(*record->title, TextMatch::find(lesson.title, m_words)) : QString();
    // item() returned a record, so the screen, its controller and this chapter index are known to
    // be there.
    case ChapterTitleRole: return optionalValue(m_screen->controller()->chapters().at(lesson.chapter).title);
    case ItemIdRole: return optionalValue(record->id);
    case IsPdfRole: return record->isPdf();
    case VideoUrlRole: return record->videoUrl;
    default: return {};
    }
}

QHash<int, QByteArray> LessonSearchModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {MarkedTitleRole, "markedTitle"},
        {ChapterTitleRole, "chapterTitle"},
        {ItemIdRole, "itemId"},
        {IsPdfRole, "isPdf"},
        {VideoUrlRole, "videoUrl"},
    };
}

QVariantMap LessonSearchModel::get(int row) const
{
    return rowByRoleName(*this, row);
}

int LessonSearchModel::reveal(int row)
{
    if (row < 0 || row >= m_found.size() || !m_screen || !m_screen->controller())
        return -1;
    const Lesson &lesson = m_lessons.at(m_found.at(row));
    // This check covers the unchecked indexing below, which walks the same path.
    if (!item(lesson))
        return -1;
    DPurchasedCourseVideosController *controller = m_screen->controller();
    ContentModel &chapter = controller->chapterRecords()[lesson.chapter];
    chapter.isExpanded = true;
    QList<ContentItem> *items = &chapter.items;
    // The last index is the lesson itself and is left out: path {2, 0, 1} opens item 2 and its
    // sub-item 0.
    for (qsizetype depth = 0; depth + 1 < lesson.path.size(); ++depth) {
        ContentItem &group = (*items)[lesson.path.at(depth)];
        group.isOpen = true;
        items = &group.subLessons;
    }
    // The rows follow at once.
    controller->notifyObservers();
    const QList<ContentRowsModel::Row> &rows = m_screen->rows()->rows();
    for (int r = 0; r < rows.size(); ++r) {
        // A path is unique only within its chapter, so both must match.
        if (rows.at(r).kind != ContentRowsModel::Chapter && rows.at(r).chapter == lesson.chapter
            && rows.at(r).path == lesson.path)
            return r;
    }
    return -1;
}

LessonSearch::LessonSearch(QObject *parent) : QObject(parent), m_results(new LessonSearchModel(this))
{
    connect(m_results, &LessonSearchModel::screenChanged, this, &LessonSearch::screenChanged);
    connect(m_results, &LessonSearchModel::queryChanged, this, &LessonSearch::queryChanged);
    connect(m_results, &LessonSearchModel::countChanged, this, &LessonSearch::countChanged);
    connect(m_results, &LessonSearchModel::searched, this, &LessonSearch::searched);
}
