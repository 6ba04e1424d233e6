#pragma once

#include "coursecontent.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include "dpurchasedcoursevideoscontroller.h"
#include "lessonpositions.h"
#include "pdfdownload.h"

// The course content tree as the rows the side column shows, in order: a row per chapter,
// and under an open chapter its items, depth first, with a grouping item's sub-items under
// it while it is open. Text lessons without sub-items are left out. Rows read the records
// of the controller, so a redraw shows the records as they are now; a redraw that opens or
// closes a tile inserts or removes just those rows, so the list keeps its place and focus.
class ContentRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The rows come with the course screen's state")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The whole course's lessons with a read mark, and how many of them are read.
    Q_PROPERTY(int readCount READ readCount NOTIFY readTallyChanged)
    Q_PROPERTY(int markCount READ markCount NOTIFY readTallyChanged)
public:
    enum Kind { Chapter, Group, Lesson };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole, // the record's title, or null
        DepthRole, // 0 for a chapter and its items, one more per grouping level
        ExpandedRole, // a chapter's isExpanded, a group's isOpen
        ItemIdRole, // the record's id, or null
        IsPdfRole,
        ShowsReadMarkRole, // the item's can.view
        AuthHasReadRole,
        VideoUrlRole,
        LastInChapterRole, // the last row drawn on its chapter's card
        ReadCountRole, // a chapter's lessons read, among those with a read mark (0 on other rows)
        MarkCountRole, // a chapter's lessons with a read mark (0 on other rows)
    };

    struct Row {
        Kind kind = Chapter;
        int chapter = 0;
        QList<int> path; // indices from the chapter's items down to the item
        // What a redraw may change in place, as last shown.
        bool expanded = false;
        bool authHasRead = false;
        bool lastInChapter = false;
        ReadTally tally{}; // a chapter's
        bool sameRow(const Row &other) const
        {
            return kind == other.kind && chapter == other.chapter && path == other.path;
        }
        bool sameLook(const Row &other) const
        {
            return expanded == other.expanded && authHasRead == other.authHasRead
                && lastInChapter == other.lastInChapter && tally == other.tally;
        }
    };

    explicit ContentRowsModel(QObject *parent = nullptr);

    // Follows the controller: its redraws always; its new content too unless the owner
    // rebuilds the rows itself (after it has changed the new records).
    void setController(DPurchasedCourseVideosController *controller, bool followNewContent = true);
    // The rows anew from the records, in one model reset.
    void rebuild();
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row> &rows() const { return m_rows; }
    // The record behind a row (null for a chapter row or a row that does not exist).
    ContentItem *itemAt(int row);
    ContentModel *chapterAt(int row);
    // Every role of one row, by name.
    Q_INVOKABLE QVariantMap get(int row) const;
    int readCount() const { return m_tally.read; }
    int markCount() const { return m_tally.total; }

signals:
    void countChanged();
    void readTallyChanged();

private:
    void redraw();
    // The records were replaced by the same ones asked again: the rows' places as in a
    // redraw, and every row's texts told again.
    void redrawAll();
    QList<Row> computeRows() const;
    void updateTally();
    const ContentItem *item(const Row &row) const;

    QPointer<DPurchasedCourseVideosController> m_controller;
    QList<Row> m_rows;
    ReadTally m_tally; // the whole course's
};

// The course content screen's own state: which course, the rows of its side column, the
// first video chosen when the content arrives, the read marks, and PDF downloads.
class DCourseVideosScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The route's argument: a purchase record, or nothing.
    Q_PROPERTY(QVariant purchase READ purchase WRITE setPurchase NOTIFY purchaseChanged)
    Q_PROPERTY(QString courseId READ courseId NOTIFY purchaseChanged)
    // The course's title; empty when the purchase carries no course (the screen shows its key).
    Q_PROPERTY(QString courseTitle READ courseTitle NOTIFY purchaseChanged)
    // The platform's web origin, the prefix of PDF addresses.
    Q_PROPERTY(QString webOrigin READ webOrigin WRITE setWebOrigin NOTIFY webOriginChanged)
    Q_PROPERTY(DPurchasedCourseVideosController *controller READ controllerObject CONSTANT)
    Q_PROPERTY(ContentRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(qint64 downloadReceived READ downloadReceived NOTIFY downloadProgressChanged)
    Q_PROPERTY(qint64 downloadTotal READ downloadTotal NOTIFY downloadProgressChanged)
    // True while the bytes are still arriving (false once the result is shown).
    Q_PROPERTY(bool downloadRunning READ downloadRunning NOTIFY downloadProgressChanged)
    // While a broken download waits to go on: the key of what it waits for ("downloadResuming",
    // "downloadWaitingForConnection"); empty while the bytes arrive.
    Q_PROPERTY(QString downloadNote READ downloadNote NOTIFY downloadProgressChanged)
public:
    explicit DCourseVideosScreenState(QObject *parent = nullptr);
    // For a given controller (tests); the QML one finds it in the registry.
    explicit DCourseVideosScreenState(DPurchasedCourseVideosController *controller, QObject *parent = nullptr);
    ~DCourseVideosScreenState() override;

    // Shown for the first time: fetches the content and chooses the first video whenever
    // the chapters are replaced.
    Q_INVOKABLE void start();
    // A click or Enter on a row: a chapter or group opens or closes; a PDF is downloaded;
    // any other lesson is selected. Ignored while a download is shown.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void setExpanded(int row, bool expanded);
    // Flips the lesson's read mark at once and tells the server, without waiting.
    Q_INVOKABLE void toggleRead(int row);
    // Stops the download; the screen comes back without a message.
    Q_INVOKABLE void cancelDownload();
    // The result of a download has been dealt with: the lessons come back.
    Q_INVOKABLE void finishDownload();
    // After a failure that kept the bytes so far: the download goes on from them.
    Q_INVOKABLE void retryDownload();
    // The student did not take the retry: the bytes kept go.
    Q_INVOKABLE void discardDownload();
    // Opens a downloaded file with the desktop's application for its type, without waiting
    // for the answer: fileOpened(), or fileNotOpened() when there is no such application
    // or the file has gone.
    Q_INVOKABLE void openFile(const QString &path);
    // Where the lesson (an item id) opens, in seconds: a little before where the student
    // left it, or 0.
    Q_INVOKABLE double startPositionFor(const QVariant &lessonId) const;
    // Starts downloading the PDF at url into the documents directory (nothing without a title).
    void downloadPdf(const QUrl &url, const std::optional<QString> &title);

    QVariant purchase() const { return m_purchase; }
    void setPurchase(const QVariant &purchase);
    QString courseId() const { return m_courseId; }
    QString courseTitle() const { return m_courseTitle; }
    QString webOrigin() const { return m_webOrigin; }
    void setWebOrigin(const QString &origin);
    DPurchasedCourseVideosController *controllerObject() const;
    DPurchasedCourseVideosController *controller() const { return m_controller; }
    ContentRowsModel *rows() const { return m_rows; }
    bool isDownloading() const { return m_downloading; }
    qint64 downloadReceived() const { return m_received; }
    qint64 downloadTotal() const { return m_total; }
    bool downloadRunning() const { return m_download && m_download->isRunning(); }
    QString downloadNote() const { return m_downloadNote; }

    // Selects the lesson the student watched last in this course (one with a kept
    // position), else the first playable video of the tree, opening its chapter and the
    // grouping items on the way to it. False when there is none.
    bool chooseFirstVideo(bool notify = true);
    // The student's lesson positions (the signed-in user's; none without one).
    const LessonPositions &positions() const { return m_positions; }
    void setPositions(const LessonPositions &positions) { m_positions = positions; }
    // The documents directory downloads go to; the user's, unless set.
    void setDownloadDirectory(const QString &directory) { m_downloadDirectory = directory; }
    // How hard a download tries after a break; the product's, unless set.
    void setDownloadPolicy(const PdfDownload::Policy &policy) { m_downloadPolicy = policy; }

signals:
    void purchaseChanged();
    void webOriginChanged();
    void isDownloadingChanged();
    void downloadProgressChanged();
    // A PDF is saved at path: the screen asks what to do with it, then calls finishDownload().
    void downloadSaved(const QString &path);
    // A download failed: the screen shows the message, then calls finishDownload(). With
    // canRetry, the bytes so far are kept: the screen offers retryDownload(), and calls
    // discardDownload() when it is not taken.
    void downloadFailed(const QString &message, bool canRetry);
    void fileOpened(const QString &path);
    // The file at path could not be opened: no application for it (missing false), or no
    // file there any more.
    void fileNotOpened(const QString &path, bool missing);

private:
    void setDownloading(bool downloading);
    void endDownload();
    void contentReplaced();
    static QCoro::Task<> sendReadMark(QString courseId, QString kindKey, qint64 itemId, bool read);

    QPointer<DPurchasedCourseVideosController> m_controller;
    ContentRowsModel *m_rows;
    QVariant m_purchase;
    QString m_courseId;
    QString m_courseTitle;
    QString m_webOrigin;
    QString m_downloadDirectory;
    bool m_started = false;
    bool m_downloading = false;
    PdfDownload *m_download = nullptr;
    PdfDownload::Policy m_downloadPolicy;
    LessonPositions m_positions;
    QString m_downloadNote;
    qint64 m_received = 0;
    qint64 m_total = -1;
};
