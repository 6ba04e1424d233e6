/*
 * Drives the screen of a course's content: it flattens the tree of chapters and items into list
 * rows and handles taps, read marks and PDF downloads. The records live in the controller; a row
 * holds a path into them and a copy of the looks last shown. A tap changes a record and then
 * notifies the controller's observers, and on chaptersRedrawn the model compares fresh rows with
 * the old ones and signals the differences. New content takes another way: a video is chosen
 * first, then the rows are rebuilt. The purchase has to be set before start, which requests the
 * content by its course id.
 */
#include "dcoursevideosscreenstate.h"

#include "core/appconfig.h"
#include "core/fileopener.h"
#include "core/logger.h"
#include "core/serviceregistry.h"
#include "dpurchasedcoursevideoscontroller.h"
#include "features/shared/currentusercontroller.h"
#include "models/recordlistmodel.h"
#include "models/recordroles.h"
#include "models/records.h"
#include "net/endpoints.h"
#include "net/restapiservice.h"
#include "pdfdownload.h"
#include "store/hiveservices.h"

#include <QSet>

// ---- ContentRowsModel ------------------------------------------------------------------

ContentRowsModel::ContentRowsModel(QObject *parent) : QAbstractListModel(parent) {}

// Moves the model to another controller, or to none when given null, and rebuilds the rows. With
// followNewContent false the owner has to call rebuild after each reset of the chapters model, as
// contentReplaced does.
void ContentRowsModel::setController(DPurchasedCourseVideosController *controller, bool followNewContent)
{
    if (m_controller) {
        // Without these two calls the earlier controller would go on redrawing this model, and
        // setting the same one again would run each slot twice.
        m_controller->disconnect(this);
        m_controller->chaptersModel()->disconnect(this);
    }
    m_controller = controller;
    if (controller) {
        // New content rebuilds the rows; records changed in place redraw them.
        if (followNewContent)
            connect(controller->chaptersModel(), &QAbstractItemModel::modelReset, this, &ContentRowsModel::rebuild);
        connect(controller, &DPurchasedCourseVideosController::chaptersRedrawn, this, &ContentRowsModel::redraw);
        // The same content asked again (another language): every row is drawn again in place.
        connect(controller->chaptersModel(), &QAbstractItemModel::dataChanged, this, &ContentRowsModel::redrawAll);
    }
    rebuild();
}

// A valid parent is itself a row, and the rows of a flat list have no children.
int ContentRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Walks the records afresh and leaves m_rows alone, so that redraw can compare the two. Each
// chapter gets a row; an item gets one only while its chapter and the groups above it are open.
QList<ContentRowsModel::Row> ContentRowsModel::computeRows() const
{
    QList<Row> rows;
    if (!m_controller)
        return rows;
    const QList<ContentModel> &chapters = m_controller->chapters();
    // Depth first: an item's row, then (for an open group) its sub-items' rows.
    const auto addItems = [&rows](const auto &self, const QList<ContentItem> &items, int chapter,
                                  const QList<int> &parentPath) -> void {
        for (int i = 0; i < items.size(); ++i) {
            const ContentItem &item = items.at(i);
            if (item.isHidden())
                continue;
            // The index counts hidden items too, so a path leads straight through the record
            // lists. If item 0 is hidden and item 1 is an open group, the group's first sub-item
            // gets the path {1, 0}.
            QList<int> path = parentPath;
            path.append(i);
            if (item.isGroup()) {
                rows.append({Group, chapter, path});
                if (item.isOpen)
                    self(self, item.subLessons, chapter, path);
            } else {
                rows.append({Lesson, chapter, path});
            }
        }
    };
    for (int c = 0; c < chapters.size(); ++c) {
        rows.append({Chapter, c, {}});
        if (chapters.at(c).isExpanded)
            addItems(addItems, chapters.at(c).items, c, {});
    }
    // The looks a redraw can change, to tell later which rows did change.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        Row &row = rows[r];
        if (row.kind == Chapter) {
            row.expanded = chapters.at(row.chapter).isExpanded;
            // Counted from the records, not from the rows, so opening or closing a tile does not
            // change the tally.
            row.tally = readTally(chapters.at(row.chapter).items);
        } else if (const ContentItem *found = item(row)) {
            row.expanded = found->isOpen;
            row.authHasRead = found->authHasRead;
        }
        // A chapter with no rows below it, closed or empty, is its own last row.
        row.lastInChapter = r + 1 == rows.size() || rows.at(r + 1).kind == Chapter;
    }
    return rows;
}

// Resets the whole model, which makes a view drop its rows and build them anew. That suits a new
// controller or new content; for a change within the same content, redraw keeps the rows that
// stay.
void ContentRowsModel::rebuild()
{
    const qsizetype before = m_rows.size();
    beginResetModel();
    m_rows = computeRows();
    endResetModel();
    // Sent after endResetModel, so a listener that reads the count meets the new rows.
    if (before != m_rows.size())
        emit countChanged();
    updateTally();
}

// Adds up the chapter rows alone, because each already holds the count of its whole subtree,
// closed groups included.
void ContentRowsModel::updateTally()
{
    ReadTally tally;
    for (const Row &row : std::as_const(m_rows)) {
        if (row.kind == Chapter)
            tally += row.tally;
    }
    if (tally == m_tally)
        return;
    m_tally = tally;
    emit readTallyChanged();
}

// Compares fresh rows with the shown ones and signals the smallest single run that differs. With
// two closed chapters, opening the first onto two lessons turns C0, C1 into C0, L, L, C1: head is
// 1, tail is 1, nothing is removed and two rows are inserted at 1.
void ContentRowsModel::redraw()
{
    QList<Row> next = computeRows();
    // Rows that stay keep their place: only the run between the common head and the
    // common tail is removed and inserted.
    qsizetype head = 0;
    while (head < m_rows.size() && head < next.size() && m_rows.at(head).sameRow(next.at(head)))
        ++head;
    // The tail may not reach into the head, or a row would be counted twice and the run lengths
    // below could turn negative. When no row came or went, head covers the whole list and tail
    // stays 0.
    qsizetype tail = 0;
    while (tail < m_rows.size() - head && tail < next.size() - head
           && m_rows.at(m_rows.size() - 1 - tail).sameRow(next.at(next.size() - 1 - tail)))
        ++tail;
    const qsizetype removed = m_rows.size() - head - tail;
    const qsizetype inserted = next.size() - head - tail;
    if (removed > 0) {
        // Qt takes the first and the last row, both included, so two rows removed at head 1 are
        // given as 1 and 2. m_rows may change only between the begin and end calls.
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i)
            m_rows.insert(head + i, next.at(head + i));
        endInsertRows();
    }
    if (removed != inserted)
        emit countChanged();
    // Rows that stayed: only those whose look changed are drawn again.
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        // By now m_rows and next have the same length and order, so r means the same row in both.
        // Inserted rows are left out because the insertion already draws them. The new row is
        // stored before the signal, since a view may read it back at once.
        const bool kept = r < head || r >= head + inserted;
        const bool changed = !m_rows.at(r).sameLook(next.at(r));
        m_rows[r] = next.at(r);
        if (kept && changed)
            emit dataChanged(index(int(r)), index(int(r)));
    }
    updateTally();
}

// computeRows copies no title into a row, so redraw alone would not notice a title that changed.
// The full range is therefore signalled as well, after redraw has brought the row count up to
// date.
void ContentRowsModel::redrawAll()
{
    redraw();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// Follows the path one index per level, starting at the chapter's own items. The result is null
// for a chapter row and for a path that no longer fits, which can happen while the content is
// already new and the rows are still the old ones.
const ContentItem *ContentRowsModel::item(const Row &row) const
{
    if (!m_controller || row.kind == Chapter)
        return nullptr;
    const QList<ContentModel> &chapters = m_controller->chapters();
    if (row.chapter < 0 || row.chapter >= chapters.size())
        return nullptr;
    const QList<ContentItem> *items = &chapters.at(row.chapter).items;
    const ContentItem *found = nullptr;
    for (int index : row.path) {
        if (index < 0 || index >= items->size())
            return nullptr;
        found = &items->at(index);
        items = &found->subLessons;
    }
    return found;
}

// The pointer leads into the controller's own records, so writing through it changes the content
// itself. It holds only until those lists are replaced or resized, so it should be used at once
// and not stored.
ContentItem *ContentRowsModel::itemAt(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_controller)
        return nullptr;
    // The const walk checks the path; the writable one then follows it.
    if (!item(m_rows.at(row)))
        return nullptr;
    // operator[] reports no bad index, so this walk relies on the check above. It also detaches a
    // shared list, which makes the item written to the controller's own and not one in a shared
    // copy.
    QList<ContentItem> *items = &m_controller->chapterRecords()[m_rows.at(row).chapter].items;
    ContentItem *writable = nullptr;
    for (int index : m_rows.at(row).path) {
        writable = &(*items)[index];
        items = &writable->subLessons;
    }
    return writable;
}

ContentModel *ContentRowsModel::chapterAt(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_controller || m_rows.at(row).kind != Chapter)
        return nullptr;
    const int chapter = m_rows.at(row).chapter;
    // Until rebuild has run, a row can still name a chapter that shorter new content no longer
    // has.
    if (chapter >= m_controller->chapters().size())
        return nullptr;
    return &m_controller->chapterRecords()[chapter];
}

// Kind, depth, last-in-chapter and the two counts are answered from the row's copy; the other
// roles read the live record and are empty when the record cannot be found.
QVariant ContentRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !m_controller)
        return {};
    using RecordRoles::optionalValue;
    const Row &row = m_rows.at(index.row());
    if (role == KindRole)
        return row.kind;
    // A path of one index is an item directly in its chapter and has depth 0; the path {1, 0} has
    // depth 1.
    if (role == DepthRole)
        return row.kind == Chapter ? 0 : int(row.path.size()) - 1;
    if (role == LastInChapterRole)
        return row.lastInChapter;
    if (role == ReadCountRole)
        return row.kind == Chapter ? row.tally.read : 0;
    if (role == MarkCountRole)
        return row.kind == Chapter ? row.tally.total : 0;
    if (row.kind == Chapter) {
        if (row.chapter >= m_controller->chapters().size())
            return {};
        const ContentModel &chapter = m_controller->chapters().at(row.chapter);
        switch (role) {
        case TitleRole: return optionalValue(chapter.title);
        case ExpandedRole: return chapter.isExpanded;
        case ItemIdRole: return optionalValue(chapter.id);
        // Chapters answer these item roles too, so a delegate shared by all kinds gets a bool or a
        // text and not an undefined value.
        case IsPdfRole:
        case ShowsReadMarkRole:
        case AuthHasReadRole: return false;
        case VideoUrlRole: return QString();
        default: return {};
        }
    }
    const ContentItem *found = item(row);
    if (!found)
        return {};
    switch (role) {
    case TitleRole: return optionalValue(found->title);
    case ExpandedRole: return found->isOpen;
    case ItemIdRole: return optionalValue(found->id);
    case IsPdfRole: return found->isPdf();
    // A group offers no mark even when it may be viewed, which agrees with readTally counting
    // nothing for it.
    case ShowsReadMarkRole: return row.kind == Lesson && found->showsReadMark();
    case AuthHasReadRole: return found->authHasRead;
    case VideoUrlRole: return found->videoUrl;
    default: return {};
    }
}

// QML delegates bind to these names, so a role added to data also needs an entry here.
QHash<int, QByteArray> ContentRowsModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {TitleRole, "title"},
        {DepthRole, "depth"},
        {ExpandedRole, "expanded"},
        {ItemIdRole, "itemId"},
        {IsPdfRole, "isPdf"},
        {ShowsReadMarkRole, "showsReadMark"},
        {AuthHasReadRole, "authHasRead"},
        {VideoUrlRole, "videoUrl"},
        {LastInChapterRole, "lastInChapter"},
        {ReadCountRole, "readCount"},
        {MarkCountRole, "markCount"},
    };
}

QVariantMap ContentRowsModel::get(int row) const
{
    return rowByRoleName(*this, row);
}

// ---- DCourseVideosScreenState ----------------------------------------------------------

DCourseVideosScreenState::DCourseVideosScreenState(QObject *parent)
    : DCourseVideosScreenState(registry().isRegistered<DPurchasedCourseVideosController>()
                                   ? registry().find<DPurchasedCourseVideosController>()
                                   : nullptr,
                               parent)
{}

// Works without a controller as well: the row model then stays empty, and start, chooseFirstVideo
// and the row actions return early.
DCourseVideosScreenState::DCourseVideosScreenState(DPurchasedCourseVideosController *controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_rows(new ContentRowsModel(this)),
      m_webOrigin(AppConfig::instance().webOrigin())
{
    // The signed-in student's positions.
    if (registry().isRegistered<HiveServices>() && registry().isRegistered<CurrentUserController>()) {
        const std::optional<UserModel> &user = registry().find<CurrentUserController>()->desktopUser();
        // If either service is not registered, m_positions keeps its default value.
        m_positions = LessonPositions(registry().find<HiveServices>()->store(), user ? user->id : std::nullopt);
    }
    if (!controller) {
        qCWarning(lcUi) << "The course content screen has no controller: its route binding did not run";
        return;
    }
    // New content: the first video is chosen (which opens tiles) before the rows are built,
    // so the column is built once, already open.
    m_rows->setController(controller, false);
    connect(controller->chaptersModel(), &QAbstractItemModel::modelReset, this,
            &DCourseVideosScreenState::contentReplaced);
}

// Content that arrives before start gets no choice of video. The choice is made without notifying,
// because the rows still belong to the old content and are rebuilt on the next line anyway.
void DCourseVideosScreenState::contentReplaced()
{
    if (m_started)
        chooseFirstVideo(false);
    m_rows->rebuild();
}

DCourseVideosScreenState::~DCourseVideosScreenState()
{
    // A running download stops with the screen, and leaves nothing behind.
    delete m_download;
}

DPurchasedCourseVideosController *DCourseVideosScreenState::controllerObject() const
{
    return m_controller.data();
}

void DCourseVideosScreenState::setPurchase(const QVariant &purchase)
{
    m_purchase = purchase;
    // Cleared first, so a value of another type or a purchase without a webinar leaves both empty
    // and does not keep those of the previous course.
    m_courseId.clear();
    m_courseTitle.clear();
    if (purchase.canConvert<PurchaseCourseModel>()) {
        const auto record = purchase.value<PurchaseCourseModel>();
        if (record.webinar) {
            if (record.webinar->id)
                m_courseId = QString::number(*record.webinar->id);
            m_courseTitle = record.webinar->title.value_or(QString());
        }
    }
    emit purchaseChanged();
}

void DCourseVideosScreenState::setWebOrigin(const QString &origin)
{
    if (origin == m_webOrigin)
        return;
    m_webOrigin = origin;
    emit webOriginChanged();
}

void DCourseVideosScreenState::start()
{
    if (m_started || !m_controller)
        return;
    // Set before the request, so that a reset arriving during the call already counts as content
    // this screen asked for.
    m_started = true;
    m_controller->requestCourseContent(m_courseId);
}

// Takes a variant because the itemId role is empty for a record without an id. An empty or
// non-numeric value starts at 0.
double DCourseVideosScreenState::startPositionFor(const QVariant &lessonId) const
{
    bool numeric = false;
    const qint64 id = lessonId.toLongLong(&numeric);
    if (lessonId.isNull() || !numeric)
        return 0;
    return m_positions.startFor(id);
}

// Selects one lesson and opens the chapter and groups above it. It returns false and changes
// nothing when there is no playable video. If lessons 7 and 4 were kept, in that order, and the
// tree has videos 9 and 4, then 7 is passed over and 4 is chosen, even if 9 stands earlier.
bool DCourseVideosScreenState::chooseFirstVideo(bool notify)
{
    if (!m_controller)
        return false;
    QList<ContentModel> &chapters = m_controller->chapterRecords();
    // The lesson watched last that is still a video of this course; else the first video.
    std::optional<qint64> wanted;
    const QList<LessonPositions::Kept> kept = m_positions.keptInCourse(m_courseId);
    if (!kept.isEmpty()) {
        // The order of the kept lessons decides, not the order of the tree, so the ids of the
        // whole tree are gathered before one is picked.
        QSet<qint64> videos;
        const auto collect = [&videos](const auto &self, const QList<ContentItem> &items) -> void {
            for (const ContentItem &item : items) {
                if (item.isPlayableVideo() && item.id)
                    videos.insert(*item.id);
                self(self, item.subLessons);
            }
        };
        for (const ContentModel &chapter : std::as_const(chapters))
            collect(collect, chapter.items);
        for (const LessonPositions::Kept &lesson : kept) {
            if (videos.contains(lesson.itemId)) {
                wanted = lesson.itemId;
                break;
            }
        }
    }
    // Depth first, each item before its sub-items, into the sub-items of every item.
    QList<ContentItem *> trail;
    const auto find = [&trail, wanted](const auto &self, QList<ContentItem> &items) -> ContentItem * {
        for (ContentItem &item : items) {
            // With nothing wanted the first playable video wins, even one without an id. With a
            // wanted id, an item without one cannot match, because an empty optional never equals
            // a filled one.
            if (item.isPlayableVideo() && (!wanted || item.id == wanted))
                return &item;
            // trail holds the ancestors of the item being looked at. An item is added before its
            // sub-items are searched and taken off when they hold no match; on success it stays. A
            // video in group B inside group A leaves A, B.
            trail.append(&item);
            if (ContentItem *found = self(self, item.subLessons))
                return found;
            trail.removeLast();
        }
        return nullptr;
    };
    for (ContentModel &chapter : chapters) {
        trail.clear();
        ContentItem *video = find(find, chapter.items);
        if (!video)
            continue;
        m_controller->selectLesson(*video);
        // computeRows enters only open tiles, so the chapter and each ancestor have to be open for
        // the chosen video to get a row.
        chapter.isExpanded = true;
        for (ContentItem *ancestor : std::as_const(trail))
            ancestor->isOpen = true;
        if (notify)
            m_controller->notifyObservers();
        return true;
    }
    return false;
}

// chapterAt is null for item rows and itemAt is null for chapter rows, so at most one branch finds
// a record. A lesson or a row out of range changes nothing and notifies nobody.
void DCourseVideosScreenState::setExpanded(int row, bool expanded)
{
    if (ContentModel *chapter = m_rows->chapterAt(row)) {
        chapter->isExpanded = expanded;
    } else if (ContentItem *item = m_rows->itemAt(row); item && item->isGroup()) {
        item->isOpen = expanded;
    } else {
        return;
    }
    // m_controller is set here, since both lookups return null without it.
    m_controller->notifyObservers();
}

void DCourseVideosScreenState::activate(int row)
{
    if (row < 0 || row >= m_rows->rowCount())
        return;
    // Copied as a value, because the calls below can change the rows.
    const ContentRowsModel::Kind kind = m_rows->rows().at(row).kind;
    if (kind == ContentRowsModel::Chapter) {
        if (const ContentModel *chapter = m_rows->chapterAt(row))
            setExpanded(row, !chapter->isExpanded);
        return;
    }
    ContentItem *item = m_rows->itemAt(row);
    if (!item)
        return;
    if (kind == ContentRowsModel::Group) {
        setExpanded(row, !item->isOpen);
        return;
    }
    // Chapters and groups, handled above, still open and close during a download. The flag stays
    // set after the file is saved or has failed, until finishDownload or cancelDownload clears it,
    // and lesson taps are ignored until then.
    if (m_downloading)
        return;
    if (item->isPdf()) {
        // The two parts are joined as they are, so the slash between them has to come from one of
        // them.
        downloadPdf(QUrl(m_webOrigin + item->videoUrl), item->title);
        return;
    }
    m_controller->selectLesson(*item);
    m_controller->notifyObservers();
}

void DCourseVideosScreenState::toggleRead(int row)
{
    if (row < 0 || row >= m_rows->rowCount() || m_rows->rows().at(row).kind != ContentRowsModel::Lesson)
        return;
    ContentItem *item = m_rows->itemAt(row);
    if (!item)
        return;
    // The mark flips on the screen first and is sent afterwards, so the student does not wait for
    // the server.
    const bool read = !item->authHasRead;
    item->authHasRead = read;
    // The id and the key are copied before the observers run, so the pointer into the records is
    // not needed afterwards.
    const std::optional<qint64> id = item->id;
    const QString kindKey = item->isTextLesson()             ? QStringLiteral("text_lesson_id")
        : item->type && *item->type == QLatin1String("file") ? QStringLiteral("file_id")
                                                             : QStringLiteral("session_id");
    m_controller->notifyObservers();
    // Without a course or an item id the mark stays on this screen only.
    if (m_courseId.isEmpty() || !id)
        return;
    sendReadMark(m_courseId, kindKey, *id, read);
}

// The arguments are taken by value because toggleRead does not wait and the coroutine outlives
// that call. No member is used, so the answer may arrive after the screen is gone.
QCoro::Task<> DCourseVideosScreenState::sendReadMark(QString courseId, QString kindKey, qint64 itemId, bool read)
{
    nlohmann::ordered_json body;
    body["item"] = kindKey.toStdString();
    // The id travels as text while the status is a JSON boolean.
    body["item_id"] = QString::number(itemId).toStdString();
    body["status"] = read;
    // The answer is not looked at: the mark shown stays the one the student chose.
    try {
        co_await RestApiService::shared().post(Endpoints::courseToggle(courseId), std::move(body));
    } catch (const std::exception &error) {
        qCDebug(lcUi) << "The read mark was not saved:" << error.what();
    }
}

void DCourseVideosScreenState::downloadPdf(const QUrl &url, const std::optional<QString> &title)
{
    logger().debug(url.toString());
    // The title is handed to the download's start, so a PDF without one is not fetched.
    if (!title || m_downloading)
        return;
    // The bytes of a download whose retry was not taken go.
    discardDownload();
    m_received = 0;
    m_total = -1;
    m_downloadNote.clear();
    // m_download is null at this point: finishDownload does not clear the flag while a transfer
    // runs, so the discard above meets only a stopped one.
    m_download = new PdfDownload(this);
    m_download->setPolicy(m_downloadPolicy);
    connect(m_download, &PdfDownload::progress, this, [this](qint64 received, qint64 total) {
        m_received = received;
        m_total = total;
        // Bytes are arriving again, so a note about resuming or waiting no longer applies.
        m_downloadNote.clear();
        emit downloadProgressChanged();
    });
    connect(m_download, &PdfDownload::retrying, this, [this] {
        m_downloadNote = QStringLiteral("downloadResuming");
        emit downloadProgressChanged();
    });
    connect(m_download, &PdfDownload::waitingForConnection, this, [this] {
        m_downloadNote = QStringLiteral("downloadWaitingForConnection");
        emit downloadProgressChanged();
    });
    connect(m_download, &PdfDownload::saved, this, [this](const QString &path) {
        endDownload();
        emit downloadSaved(path);
    });
    connect(m_download, &PdfDownload::failed, this, [this](const QString &error) {
        // Read before endDownload, which sets m_download to null. A download that can resume is
        // kept for retryDownload.
        const bool canRetry = m_download->canResume();
        m_downloadNote.clear();
        if (canRetry)
            emit downloadProgressChanged(); // kept for a retry, no longer running
        else
            endDownload();
        emit downloadFailed(QStringLiteral("Failed to download PDF: ") + error, canRetry);
    });
    const QString directory = m_downloadDirectory.isEmpty() ? PdfDownload::documentsDirectory() : m_downloadDirectory;
    // The request leaves first; the screen gives way to the progress while it travels. Every
    // result comes through the event queue, after the flag is set.
    m_download->start(url, directory, *title);
    setDownloading(true);
    emit downloadProgressChanged();
}

void DCourseVideosScreenState::endDownload()
{
    if (m_download) {
        // saved and failed are sent by this very object, so deleting it at once would destroy it
        // inside its own signal. The pointer is cleared right away, so later calls see no
        // download.
        m_download->deleteLater();
        m_download = nullptr;
    }
    m_downloadNote.clear();
    emit downloadProgressChanged();
}

// Stops the transfer in whatever state it is and clears the flag; without a download only the flag
// changes. cancel has to come before endDownload, which gives up the pointer.
void DCourseVideosScreenState::cancelDownload()
{
    if (m_download) {
        m_download->cancel();
        endDownload();
    }
    setDownloading(false);
}

// Ends the downloading state after a result, since neither saved nor failed clears the flag. While
// the transfer runs the call is ignored.
void DCourseVideosScreenState::finishDownload()
{
    if (m_download && m_download->isRunning())
        return;
    setDownloading(false);
}

// Goes on with a failed download that was kept. finishDownload has to be called first, because the
// flag is still set after a failure and blocks this.
void DCourseVideosScreenState::retryDownload()
{
    if (!m_download || !m_download->canResume() || m_downloading)
        return;
    m_download->resume();
    setDownloading(true);
    emit downloadProgressChanged();
}

// Unlike cancelDownload, this leaves a running transfer alone and does not touch the flag.
void DCourseVideosScreenState::discardDownload()
{
    if (!m_download || m_download->isRunning())
        return;
    m_download->cancel(); // removes the bytes kept
    endDownload();
}

void DCourseVideosScreenState::openFile(const QString &path)
{
    // The path is captured by value so that it is still there when the outcome is reported.
    // Outcomes other than Opened end in fileNotOpened, whose second argument is true only for a
    // missing file.
    FileOpener::open(path, this, [this, path](FileOpener::Outcome outcome) {
        if (outcome == FileOpener::Opened)
            emit fileOpened(path);
        else
            emit fileNotOpened(path, outcome == FileOpener::Missing);
    });
}

// Signals only a real change, so finishDownload and cancelDownload can be called repeatedly
// without extra signals.
void DCourseVideosScreenState::setDownloading(bool downloading)
{
    if (m_downloading == downloading)
        return;
    m_downloading = downloading;
    emit isDownloadingChanged();
}
