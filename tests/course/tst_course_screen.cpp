#include "app/startup.h"
#include "core/appconfig.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/catalogue/sharedcoursescontroller.h"
#include "features/course/dcoursevideosscreenstate.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
#include "features/home/dhomecontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "player/mpvvideoitem.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/httpserver.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {
constexpr qint64 kDeepVideoCourse = 2901;
constexpr qint64 kNoVideoCourse = 2902;
constexpr qint64 kStringIdCourse = 2903;
constexpr qint64 kBulkCourse = 2904;
constexpr qint64 kDownloadsCourse = 2905;
constexpr qint64 kLargeHandoutBytes = 3 * 1024 * 1024;
} // namespace

// The course content screen in the real shell against the local platform server, signed
// in as the student who bought the fixture courses: opening a course from "دوراتي", the
// first video and the way to it, lesson switches, read marks and PDF downloads.
class TestCourseScreen : public TestSupport::ShellTest {
    Q_OBJECT
    ServerProcess m_server;
    QQmlApplicationEngine *m_engine = nullptr;
    DHomeController *m_home = nullptr;
    QTemporaryDir m_media;
    QTemporaryDir m_tools;
    QString m_documents;

    qint64 lastSeq() { return m_server.lastSeq(); }
    void fault(const json &rule) { QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200); }

    DCourseVideosScreenState *screenState()
    {
        QQuickItem *page = item("DCourseVideosListScreen");
        return page ? page->property("screenState").value<DCourseVideosScreenState *>() : nullptr;
    }
    DPurchasedCourseVideosController *controller() { return registry().find<DPurchasedCourseVideosController>(); }
    QQuickItem *list() { return item("lessonList"); }
    // An item of the course page (the pages below it on the stack have their own).
    QQuickItem *onPage(const QString &name) { return find(item("DCourseVideosListScreen"), name); }
    // The delegate of a row of the side column, scrolled into view.
    QQuickItem *rowItem(int row)
    {
        QQuickItem *view = list();
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* Beginning */));
        QMetaObject::invokeMethod(view, "forceLayout");
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, row));
        return found;
    }
    // Opens every chapter, last first so the rows above keep their places.
    void expandAll()
    {
        const ContentRowsModel *rows = screenState()->rows();
        for (int r = rows->rowCount() - 1; r >= 0; --r) {
            if (rows->get(r).value("kind").toInt() == ContentRowsModel::Chapter
                && !rows->get(r).value("expanded").toBool())
                screenState()->setExpanded(r, true);
        }
    }
    // The first row whose title is the text.
    int rowTitled(const QString &title)
    {
        expandAll();
        const ContentRowsModel *rows = screenState()->rows();
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (rows->get(r).value("title").toString() == title)
                return r;
        }
        return -1;
    }
    int firstRow(const std::function<bool(const QVariantMap &)> &matches)
    {
        expandAll();
        const ContentRowsModel *rows = screenState()->rows();
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (matches(rows->get(r)))
                return r;
        }
        return -1;
    }
    void clickRow(int row)
    {
        QQuickItem *delegate = rowItem(row);
        QVERIFY2(delegate, qPrintable(QString::number(row)));
        // On the title: the chip beside it is a button of its own. Rows just added place
        // their title on the next polish: do it now.
        if (QQuickItem *flow = find(delegate, QStringLiteral("titleAndChip")))
            flow->ensurePolished();
        QQuickItem *title = find(delegate, QStringLiteral("rowTitle"));
        QVERIFY(title);
        // The middle of the title's text, not of its line, where the chip may sit.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, textBox(title).center().toPoint(), 450);
    }
    // Where a row's title draws its text: the title runs across its line and its text takes
    // the line's start.
    static QRectF textBox(QQuickItem *title)
    {
        const QRectF line = sceneBox(title);
        const qreal width = qMin(title->property("contentWidth").toReal(), line.width());
        const bool fromRight = title->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight;
        return QRectF(fromRight ? line.right() - width : line.left(), line.top(), width, line.height());
    }

    // Opens a bought course from the "دوراتي" grid, as a student does.
    void openBought(qint64 courseId)
    {
        click(item("continueButton"));
        QTRY_VERIFY(shown("DesktopAllCoursesScreen"));
        settle();
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("DesktopCourseScreen"));
        settle();
        int index = -1;
        const QList<PurchaseCourseModel> &purchases = m_home->purchasedCourses();
        for (int i = 0; i < purchases.size(); ++i) {
            if (purchases.at(i).webinar && purchases.at(i).webinar->id == courseId)
                index = i;
        }
        QVERIFY(index >= 0);
        QTRY_VERIFY(shown("courseCard" + QString::number(index)));
        click(item("courseCard" + QString::number(index)));
        QTRY_VERIFY(shown("DCourseVideosListScreen"));
        settle();
        QTRY_VERIFY(controller() && !controller()->isContentLoading());
    }
    QStringList openedFiles()
    {
        QFile record(m_tools.filePath("opened.txt"));
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList documents() { return QDir(m_documents).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Short HLS lessons, the PDF files and the pictures the demo names.
    bool prepareMedia()
    {
        if (!writeDemoPictures(m_media.path()))
            return false;
        QProcess manifest;
        manifest.start(QStringLiteral(LUMENO_SERVER), {QStringLiteral("--media-manifest")});
        if (!manifest.waitForFinished(10000))
            return false;
        QDir(m_media.path()).mkpath("pdf");
        for (const QByteArray &line : manifest.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 2)
                continue;
            if (fields[0] == "pdf") {
                QFile pdf(m_media.filePath("pdf/" + QString::fromUtf8(fields[1])));
                if (!pdf.open(QIODevice::WriteOnly))
                    return false;
                pdf.write("%PDF-1.4\n% " + fields[1] + "\n%%EOF\n");
            } else if (fields[0] == "hls") {
                const QString dir = m_media.filePath("hls/" + QString::fromUtf8(fields[1]));
                QDir().mkpath(dir);
                if (!TestSupport::runFfmpeg(QStringList{"-f",
                                                        "lavfi",
                                                        "-i",
                                                        "testsrc2=size=320x180:rate=25",
                                                        "-t",
                                                        "20",
                                                        "-c:v",
                                                        "libx264",
                                                        "-preset",
                                                        "ultrafast",
                                                        "-pix_fmt",
                                                        "yuv420p",
                                                        "-g",
                                                        "50",
                                                        "-f",
                                                        "hls",
                                                        "-hls_time",
                                                        "2",
                                                        "-hls_playlist_type",
                                                        "vod",
                                                        "-hls_segment_filename",
                                                        dir + "/segment%03d.ts",
                                                        dir + "/index.m3u8"}))
                    return false;
            }
        }
        QFile large(m_media.filePath("pdf/large-handout.pdf"));
        if (!large.open(QIODevice::WriteOnly))
            return false;
        QByteArray block(64 * 1024, 'x');
        block.prepend("%PDF-1.4\n");
        block.truncate(64 * 1024);
        for (qint64 written = 0; written < kLargeHandoutBytes; written += block.size())
            large.write(block);
        return true;
    }

    // A desktop entry of this session opens PDF files by writing their path to a file.
    bool installRecordingViewer(const QString &home)
    {
        const QString script = m_tools.filePath("record-open");
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_tools.filePath("opened.txt").toUtf8() + "'\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString applications = home + "/.local/share/applications";
        QDir().mkpath(applications);
        QFile entry(applications + "/lumeno-test-viewer.desktop");
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write("[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" + script.toUtf8()
                    + " %f\nMimeType=application/pdf;\n");
        QDir().mkpath(home + "/.config");
        QFile defaults(home + "/.config/mimeapps.list");
        if (!defaults.open(QIODevice::WriteOnly))
            return false;
        defaults.write("[Default Applications]\napplication/pdf=lumeno-test-viewer.desktop\n");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
        return true;
    }

    // The lesson's player (its MpvVideoItem) once it plays past the given second.
    QObject *playingVideo(double past)
    {
        QQuickItem *player = nullptr;
        if (!QTest::qWaitFor([&] { return (player = shown("HlsVideoPlayer")); }, 10000))
            return nullptr;
        QObject *video = player->property("player").value<QObject *>();
        if (!QTest::qWaitFor([&] { return video->property("position").toDouble() > past; }, 15000))
            return nullptr;
        return video;
    }
    // A desktop entry of this session that opens folders by writing their path where the
    // viewer writes; returns where it lies.
    QString installFolderOpener()
    {
        const QString entry =
            QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/applications/lumeno-test-files.desktop";
        QFile file(entry);
        if (file.open(QIODevice::WriteOnly))
            file.write("[Desktop Entry]\nType=Application\nName=Test files\nExec="
                       + m_tools.filePath("record-open").toUtf8() + " %f\nMimeType=inode/directory;\n");
        return entry;
    }
    // Takes the session's PDF viewer away, and the host's applications with it (a host may
    // have a viewer of its own), until the returned guard goes.
    auto removePdfViewer()
    {
        const QString entry =
            QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/applications/lumeno-test-viewer.desktop";
        QFile::rename(entry, entry + ".off");
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
        // The host's data directories without their applications: their MIME databases only.
        QStringList mimeOnly;
        const QStringList dataDirs_ = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (int i = 0; i < dataDirs_.size(); ++i) {
            const QString dir = m_tools.filePath("data-without-applications/" + QString::number(i));
            QDir().mkpath(dir);
            if (QFileInfo(dataDirs_.at(i) + "/mime").isDir()
                && (QFile::exists(dir + "/mime") || QFile::link(dataDirs_.at(i) + "/mime", dir + "/mime")))
                mimeOnly << dir;
        }
        qputenv("XDG_DATA_DIRS", mimeOnly.join(':').toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_tools.filePath("no-configuration").toUtf8());
        return qScopeGuard([entry, dataDirs, configDirs] {
            QFile::rename(entry + ".off", entry);
            const auto put = [](const char *name, const QByteArray &value) {
                if (value.isNull())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            };
            put("XDG_DATA_DIRS", dataDirs);
            put("XDG_CONFIG_DIRS", configDirs);
        });
    }

    // Starts a PDF download by a click on its row and waits for the progress view.
    void clickPdf(const QString &title)
    {
        const int row = rowTitled(title);
        QVERIFY2(row >= 0, qPrintable(title));
        clickRow(row);
    }

    // Every chapter and group open, so each lesson has its row.
    void openEverything()
    {
        const ContentRowsModel *rows = screenState()->rows();
        for (bool opened = true; opened;) {
            opened = false;
            for (int r = rows->rowCount() - 1; r >= 0; --r) {
                if (rows->get(r).value("kind").toInt() != ContentRowsModel::Lesson
                    && !rows->get(r).value("expanded").toBool()) {
                    screenState()->setExpanded(r, true);
                    opened = true;
                }
            }
        }
    }
    // The chips each chapter shows, read and all, counted on the rows the student sees.
    QList<QPoint> chipsPerChapter()
    {
        openEverything();
        QList<QPoint> counts;
        const ContentRowsModel *rows = screenState()->rows();
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QVariantMap row = rows->get(r);
            if (row.value("kind").toInt() == ContentRowsModel::Chapter)
                counts << QPoint();
            else if (row.value("showsReadMark").toBool())
                counts.last() += QPoint(row.value("authHasRead").toBool() ? 1 : 0, 1);
        }
        return counts;
    }
    static QString arabicNumber(int value) { return QLocale(QStringLiteral("ar")).toString(value); }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
        m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(m_documents.startsWith(home));
        QVERIFY(installRecordingViewer(home));
        QVERIFY(prepareMedia());
        QVERIFY(m_server.start(QStringLiteral("course-screen-key-0012"), {"--media", m_media.path()}));
        // The server is the platform: its origin prefixes the PDF paths and is the Referer of
        // the streams.
        const QString config = m_tools.filePath("client.json");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json{{"apiBaseUrl", m_server.apiBase().toStdString()},
                                                  {"apiKey", "course-screen-key-0012"},
                                                  {"webOrigin", m_server.origin().toStdString()},
                                                  {"speedTestUrl", (m_server.origin() + "/5MB.bin").toStdString()}}
                                                 .dump()));
        file.close();
        QCOMPARE(AppConfig::instance().load(config), QString());
        Startup::prepare();
        m_home = registry().find<DHomeController>();
        registry().find<HiveServices>()->setToken(TestSupport::logIn(QStringLiteral("795555555")));
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        m_home->fetchPurchasedCourses();
        QTRY_VERIFY(m_home->purchasedCourses().size() >= 5);
        QTRY_VERIFY(shown("DHomeScreen"));
        settle();
    }

    void init()
    {
        TestSupport::failOnQmlWarnings();
        ToastService::instance().dismissAll(ToastService::instance().ids());
        m_server.control("DELETE", "/control/faults");
    }
    void cleanup() { backToShell(); }

    // The course's only video lies two groups deep: its chapter and both groups open, it is
    // selected after the switch and plays in the main area; the route's services go with
    // the route.
    void openingACourse()
    {
        openBought(kDeepVideoCourse);
        for (const PurchaseCourseModel &purchase : m_home->purchasedCourses()) {
            if (purchase.webinar && purchase.webinar->id == kDeepVideoCourse)
                QCOMPARE(onPage("appBarTitle")->property("text").toString(), purchase.webinar->title.value_or("?"));
        }
        QTRY_VERIFY(!controller()->selectedVideoUrl().isEmpty());
        const QString url = controller()->selectedVideoUrl();
        QVERIFY(url.startsWith(m_server.origin() + "/media/hls/"));
        const int videoRow = firstRow([&](const QVariantMap &row) { return row.value("videoUrl") == url; });
        QVERIFY(videoRow > 0);
        QCOMPARE(screenState()->rows()->get(videoRow).value("depth").toInt(), 2);
        QQuickItem *selected = find(rowItem(videoRow), "lessonRow");
        QTRY_COMPARE(selected->property("border").value<QObject *>()->property("width").toReal(), 3.0);
        // Another lesson row has the thin border.
        const int pdfRow = firstRow([](const QVariantMap &row) { return row.value("isPdf").toBool(); });
        QVERIFY(pdfRow >= 0);
        QCOMPARE(find(rowItem(pdfRow), "lessonRow")->property("border").value<QObject *>()->property("width").toReal(),
                 1.5);
        // The player shows the stream.
        QQuickItem *player = nullptr;
        QTRY_VERIFY((player = shown("HlsVideoPlayer")));
        QCOMPARE(player->property("streamUrl").toString(), url);
        QVERIFY(!shown("selectAVideo"));
        // An empty text lesson makes no row; the second chapter stays closed.
        QVERIFY(screenState()->rows()->get(0).value("expanded").toBool());

        backToShell();
        QVERIFY(!registry().isRegistered<DPurchasedCourseVideosController>());
    }

    // Without a video nothing is selected and the hint stands in the player's place.
    void aCourseWithoutVideo()
    {
        openBought(kNoVideoCourse);
        QTest::qWait(300); // a selection would take effect within the switch
        QVERIFY(controller()->selectedVideoUrl().isEmpty());
        QVERIFY(shown("selectAVideo"));
        QVERIFY(!item("HlsVideoPlayer"));
        QVERIFY(screenState()->rows()->rowCount() > 0);
    }

    // A tree the client cannot read: the error toast, "No content available" and the hint.
    void aFailedFetch()
    {
        openBought(kStringIdCourse);
        QTRY_COMPARE(ToastService::instance().texts().size(), 1);
        QVERIFY(shown("noContent"));
        QVERIFY(shown("selectAVideo"));
        QCOMPARE(screenState()->rows()->rowCount(), 0);
    }

    // Two lessons clicked within the switch: only the first counts. A lesson with the
    // address already playing keeps the player it has.
    void switchingLessons()
    {
        openBought(kBulkCourse);
        QTRY_VERIFY(!controller()->selectedVideoUrl().isEmpty());
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QCOMPARE(screenState()->rows()->rowCount(), 40 + 25);
        QQuickItem *firstPlayer = nullptr;
        QTRY_VERIFY((firstPlayer = shown("HlsVideoPlayer")));
        const QString firstUrl = controller()->selectedVideoUrl();
        // Rows 1.. are the first chapter's lessons; find two with other addresses.
        QList<int> others;
        int sameAddress = -1;
        for (int r = 2; r <= 25; ++r) {
            const QString rowUrl = screenState()->rows()->get(r).value("videoUrl").toString();
            if (rowUrl != firstUrl
                && (others.isEmpty()
                    || rowUrl != screenState()->rows()->get(others.first()).value("videoUrl").toString()))
                others << r;
            else if (rowUrl == firstUrl && sameAddress < 0)
                sameAddress = r;
        }
        QVERIFY(others.size() >= 2 && sameAddress > 0);
        clickRow(others[0]);
        clickRow(others[1]);
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QCOMPARE(controller()->selectedLessonIdValue(), screenState()->rows()->get(others[0]).value("itemId"));
        QCOMPARE(controller()->selectedVideoUrl(), screenState()->rows()->get(others[0]).value("videoUrl").toString());
        QQuickItem *secondPlayer = nullptr;
        QTRY_VERIFY((secondPlayer = shown("HlsVideoPlayer"))
                    && secondPlayer->property("streamUrl") == controller()->selectedVideoUrl());

        // Back to an address that plays: a new player for it; then a lesson with the same
        // address keeps that one.
        clickRow(1);
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QQuickItem *third = nullptr;
        QTRY_VERIFY((third = shown("HlsVideoPlayer")) && third->property("streamUrl").toString() == firstUrl);
        QPointer<QQuickItem> keep(third);
        clickRow(sameAddress);
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QCOMPARE(controller()->selectedLessonIdValue(), screenState()->rows()->get(sameAddress).value("itemId"));
        QVERIFY(keep && keep == shown("HlsVideoPlayer"));
    }

    // The chip flips at once, sends its request, and does not select the row.
    void readChip()
    {
        openBought(kDeepVideoCourse);
        QTRY_VERIFY(!controller()->selectedVideoUrl().isEmpty());
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        const QVariant selectedBefore = controller()->selectedLessonIdValue();
        const int row = firstRow(
            [](const QVariantMap &r) { return r.value("showsReadMark").toBool() && r.value("isPdf").toBool(); });
        QVERIFY(row >= 0);
        const bool wasRead = screenState()->rows()->get(row).value("authHasRead").toBool();
        QQuickItem *chip = find(rowItem(row), "readChip");
        QVERIFY(chip && chip->isVisible());
        const qint64 seq = lastSeq();
        click(chip);
        QCOMPARE(chip->property("read").toBool(), !wasRead);
        QCOMPARE(chip->property("caption").toString(), wasRead ? QString("غير مقروء") : QString("مقروء"));
        QTRY_VERIFY(!m_server.apiTargetsSince(seq, "/toggle").isEmpty());
        const json last = m_server.control("GET", "/control/toggles").body.at("toggles").back();
        const QString id = screenState()->rows()->get(row).value("itemId").toString();
        QCOMPARE(
            QString::fromStdString(last.at("body").get<std::string>()),
            QStringLiteral(R"({"item":"file_id","item_id":"%1","status":%2})").arg(id, wasRead ? "false" : "true"));
        QTest::qWait(300); // a selection would take effect within the switch
        QCOMPARE(controller()->selectedLessonIdValue(), selectedBefore);
        QVERIFY(!controller()->isSwitchingLesson());
        // Opening the course again shows the mark as the server keeps it.
        backToShell();
        openBought(kDeepVideoCourse);
        QCOMPARE(screenState()->rows()->get(row).value("authHasRead").toBool(), !wasRead);
    }

    // The chapter tiles count the chips read, "٣ / ١٢", and the app bar shows the course's
    // share read; a chip moves both at once, and screen readers get both as text.
    void progressAtAGlance()
    {
        openBought(kDeepVideoCourse);
        QTRY_VERIFY(!controller()->selectedVideoUrl().isEmpty());
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        const QList<QPoint> chips = chipsPerChapter();
        QVERIFY(chips.size() >= 2);
        QVERIFY(chips.first().y() >= 2);
        const auto chapterRow = [this](int chapter) {
            const ContentRowsModel *rows = screenState()->rows();
            for (int r = 0, c = -1; r < rows->rowCount(); ++r) {
                if (rows->get(r).value("kind").toInt() == ContentRowsModel::Chapter && ++c == chapter)
                    return r;
            }
            return -1;
        };
        const auto shownCount = [&](int chapter) {
            QQuickItem *count = find(rowItem(chapterRow(chapter)), "chapterReadCount");
            return count && count->isVisible() ? count->property("text").toString() : QStringLiteral("none");
        };
        const auto expectedCount = [](const QPoint &tally) {
            return tally.y() > 0 ? arabicNumber(tally.x()) + " / " + arabicNumber(tally.y()) : QStringLiteral("none");
        };
        QPoint course;
        for (int c = 0; c < chips.size(); ++c) {
            QCOMPARE(shownCount(c), expectedCount(chips.at(c)));
            course += chips.at(c);
        }
        const auto expectedPercent = [](const QPoint &tally) {
            if (tally.x() == 0)
                return 0;
            if (tally.x() == tally.y())
                return 100;
            return qBound(1, qRound(100.0 * tally.x() / tally.y()), 99);
        };
        QQuickItem *progress = onPage("courseReadProgress");
        QVERIFY(progress && progress->isVisible());
        const auto shownPercent = [&] { return onPage("courseReadPercent")->property("text").toString(); };
        QCOMPARE(shownPercent(), arabicNumber(expectedPercent(course)) + "٪");
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(progress);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name),
                 TranslationService::instance()
                     ->text("courseReadShare")
                     .replace("%1", arabicNumber(expectedPercent(course))));

        // A chip of the first chapter, read or not: its tile and the bar change with it, before
        // any answer.
        const int chipRow = firstRow([](const QVariantMap &r) { return r.value("showsReadMark").toBool(); });
        QVERIFY(chipRow > 0 && chipRow < chapterRow(1));
        const bool wasRead = screenState()->rows()->get(chipRow).value("authHasRead").toBool();
        const QPoint step(wasRead ? -1 : 1, 0);
        click(find(rowItem(chipRow), "readChip"));
        QCOMPARE(shownCount(0), expectedCount(chips.first() + step));
        QCOMPARE(shownCount(1), expectedCount(chips.at(1)));
        QCOMPARE(shownPercent(), arabicNumber(expectedPercent(course + step)) + "٪");
        QQuickItem *tile = find(rowItem(chapterRow(0)), "chapterTile");
        QAccessibleInterface *tileNode = QAccessible::queryAccessibleInterface(tile);
        QVERIFY2(tileNode->text(QAccessible::Description)
                     .endsWith(TranslationService::instance()
                                   ->text("chapterLessonsRead")
                                   .replace("%1", arabicNumber(chips.first().x() + step.x()))
                                   .replace("%2", arabicNumber(chips.first().y()))),
                 qPrintable(tileNode->text(QAccessible::Description)));
        // The fill follows (it slides over 200 ms).
        QQuickItem *track = onPage("courseReadBar");
        QQuickItem *fill = find(track, "thinBarFill");
        QTRY_VERIFY(qAbs(fill->width() - track->width() * expectedPercent(course + step) / 100.0) < 0.5);
        const QRectF fillBox = sceneBox(fill);
        QVERIFY(qAbs(fillBox.right() - sceneBox(track).right()) < 1); // from the right in Arabic
        grab("ar-950-progress");

        // In English, with Western digits. Each switch asks for the course again.
        QSignalSpy refreshed(controller()->chaptersModel(), &QAbstractItemModel::dataChanged);
        TranslationService::instance()->setLanguage("en");
        QCOMPARE(shownPercent(), QString::number(expectedPercent(course + step)) + " %");
        QCOMPARE(shownCount(1), QString::number(chips.at(1).x()) + " / " + QString::number(chips.at(1).y()));
        QCOMPARE(QAccessible::queryAccessibleInterface(progress)->text(QAccessible::Name),
                 QString::number(expectedPercent(course + step)) + " % read");
        TranslationService::instance()->setLanguage("ar");
        // The English answer may be overtaken by the Arabic one (and dropped): at least one lands.
        QTRY_VERIFY(refreshed.count() >= 1);
        m_server.waitUntilQuiet();
        // The mark goes back as it was.
        const qint64 seq = lastSeq();
        click(find(rowItem(chipRow), "readChip"));
        QCOMPARE(shownCount(0), expectedCount(chips.first()));
        QTRY_VERIFY(!m_server.apiTargetsSince(seq, "/toggle").isEmpty());
    }

    // A language switch asks for the course again: the rows are drawn again in place in the
    // new language, the open tiles stay open at every depth (a chip clicked after it closes
    // none), and the lesson plays on in the same player.
    void aSwitchRedrawsTheTreeInPlace()
    {
        openBought(kDeepVideoCourse);
        QTRY_VERIFY(shown("HlsVideoPlayer"));
        QQuickItem *player = shown("HlsVideoPlayer");
        const ContentRowsModel *rows = screenState()->rows();
        const auto shape = [rows] {
            QList<std::pair<int, bool>> kinds;
            for (int r = 0; r < rows->rowCount(); ++r)
                kinds.append({rows->get(r).value("kind").toInt(), rows->get(r).value("expanded").toBool()});
            return kinds;
        };
        // The deep video is chosen first: its chapter and both groups around it are open.
        const int video = rowTitled(QStringLiteral("الفيديو العميق"));
        QVERIFY(video >= 0);
        const auto before = shape();
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        TranslationService::instance()->setLanguage("en");
        const auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        QTRY_COMPARE(rows->get(video).value("title").toString(), QStringLiteral("The deep video"));
        QCOMPARE(rows->get(video - 1).value("title").toString(), QStringLiteral("Inner lesson"));
        QCOMPARE(shape(), before);
        QCOMPARE(resets.count(), 0);
        QTRY_COMPARE(rowItem(video)->property("title").toString(), QStringLiteral("The deep video"));
        QCOMPARE(shown("HlsVideoPlayer"), player);
        // A chip after the switch changes its row alone.
        const qint64 seq = lastSeq();
        click(find(rowItem(video), "readChip"));
        QTRY_VERIFY(!m_server.apiTargetsSince(seq, "/toggle").isEmpty());
        QCOMPARE(rows->rowCount(), int(before.size()));
        QCOMPARE(rows->get(video - 1).value("expanded").toBool(), true);
        click(find(rowItem(video), "readChip")); // as it was
        QTRY_VERIFY(m_server.apiTargetsSince(seq, "/toggle").size() >= 2);
    }

    // A PDF: its progress, the dialog with its full path, "فتح" hands it to the desktop's
    // viewer; the lessons come back after.
    void downloadingAndOpeningAPdf()
    {
        openBought(kDownloadsCourse);
        QFile::remove(m_documents + "/Course_syllabus_copy.pdf");
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("pdfSavedTitle"));
        const QString path = m_documents + "/Course_syllabus_copy.pdf";
        QCOMPARE(item("pdfSavedTitle")->property("text").toString(), QStringLiteral("تم تحميل الملف"));
        QCOMPARE(item("pdfSavedText")->property("text").toString(),
                 TranslationService::instance()->text("pdfDownloadedTo"));
        // Left to right, its leading "/" in front, in Arabic too.
        QCOMPARE(item("pdfSavedPath")->property("text").toString(), QStringLiteral("\u200E") + path);
        QVERIFY(QFile::exists(path));
        QVERIFY(screenState()->isDownloading());
        // Rows cannot be used meanwhile: the side column is gone.
        QVERIFY(!shown("lessonList"));
        const int before = openedFiles().size();
        click(item("pdfOpenButton"));
        QTRY_VERIFY(!item("pdfSavedTitle"));
        QTRY_VERIFY_WITH_TIMEOUT(openedFiles().size() == before + 1, 10000);
        QCOMPARE(openedFiles().last(), path);
        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(!screenState()->isDownloading());

        // "الغاء" closes the dialog and opens nothing.
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("pdfSavedTitle"));
        click(item("pdfCancelButton"));
        QTRY_VERIFY(!item("pdfSavedTitle"));
        QTest::qWait(500); // a viewer would have been started by now
        QCOMPARE(openedFiles().size(), before + 1);
        QTRY_VERIFY(shown("lessonList"));
    }

    // A download keeps the lesson: the player stays and pauses while the progress takes the
    // side column's place, and plays on from where it was after a cancel and after the
    // dialog; a lesson the student had paused stays paused.
    void aDownloadKeepsTheLesson_data()
    {
        QTest::addColumn<bool>("pausedBefore");
        QTest::newRow("playing") << false;
        QTest::newRow("paused") << true;
    }
    void aDownloadKeepsTheLesson()
    {
        QFETCH(bool, pausedBefore);
        openBought(kDownloadsCourse);
        QObject *video = playingVideo(1.0);
        QVERIFY(video);
        QPointer<QQuickItem> player(shown("HlsVideoPlayer"));
        if (pausedBefore)
            video->setProperty("paused", true);
        const QRectF column = sceneBox(list());
        const int handout = firstRow([](const QVariantMap &r) {
            return r.value("isPdf").toBool() && r.value("videoUrl").toString().contains("large-handout");
        });
        QVERIFY(handout >= 0);
        fault({{"path", "large-handout"}, {"rate", 256 * 1024}, {"times", 1}});
        clickRow(handout);
        QQuickItem *progress = nullptr;
        QTRY_VERIFY((progress = shown("pdfDownloadProgress")));
        QTRY_VERIFY(screenState()->downloadReceived() > 0);
        // In the column, over its place; the rows are out of reach meanwhile.
        const QRectF box = sceneBox(progress);
        QVERIFY2(qAbs(box.left() - column.left()) <= 1 && qAbs(box.width() - column.width()) <= 1,
                 qPrintable(QStringLiteral("%1+%2 in %3+%4")
                                .arg(box.left())
                                .arg(box.width())
                                .arg(column.left())
                                .arg(column.width())));
        QVERIFY(!shown("lessonList"));
        QVERIFY(player && player == shown("HlsVideoPlayer"));
        QTRY_VERIFY(video->property("paused").toBool());
        QTest::qWait(300);
        const double held = video->property("position").toDouble();
        QVERIFY(held > 1.0);
        QTest::qWait(500);
        QVERIFY(qAbs(video->property("position").toDouble() - held) < 0.1);
        // A row still under the pointer does nothing, nor does a row asked for directly.
        const qint64 seq = lastSeq();
        screenState()->activate(handout);
        QTest::qWait(200);
        for (const json &request : m_server.requests("/store/files/"))
            QVERIFY(request["seq"].get<qint64>() <= seq);
        click(item("cancelDownload"));
        QTRY_VERIFY(shown("lessonList"));
        QTRY_VERIFY(list()->hasActiveFocus());
        QVERIFY(player && player == shown("HlsVideoPlayer"));
        QTest::qWait(500);
        QCOMPARE(video->property("paused").toBool(), pausedBefore);
        if (pausedBefore)
            QVERIFY(qAbs(video->property("position").toDouble() - held) < 0.1);
        else
            QTRY_VERIFY(video->property("position").toDouble() > held + 0.2);

        // The dialog holds it too; after it, it goes on.
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("pdfSavedTitle"));
        QVERIFY(video->property("paused").toBool());
        const double atDialog = video->property("position").toDouble();
        QVERIFY(atDialog >= held - 0.1);
        QVERIFY(!shown("lessonList"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("pdfSavedTitle"));
        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(player && player == shown("HlsVideoPlayer"));
        QTest::qWait(500);
        QCOMPARE(video->property("paused").toBool(), pausedBefore);
        QVERIFY(video->property("position").toDouble() >= atDialog - 0.1);
        if (!pausedBefore)
            QTRY_VERIFY(video->property("position").toDouble() > atDialog + 0.2);
    }

    // "فتح" without a PDF viewer: a message with the file's folder, a way to open that folder
    // (which closes it) or to copy its path; the lesson waits for it. In both languages.
    void openingWithoutAViewer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void openingWithoutAViewer()
    {
        QFETCH(QString, language);
        TranslationService *texts = TranslationService::instance();
        const QString before = texts->language();
        const auto restore = qScopeGuard([&] { texts->useForThisRun(before); });
        texts->useForThisRun(language);
        openBought(kDownloadsCourse);
        QObject *video = playingVideo(0.5);
        QVERIFY(video);
        const auto viewerBack = removePdfViewer();
        const QString folder = QDir::toNativeSeparators(QDir(m_documents).absolutePath());
        const int opened = openedFiles().size();

        const QString folderOpener = installFolderOpener();
        const auto folderOpenerGone = qScopeGuard([&] { QFile::remove(folderOpener); });
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("pdfSavedTitle"));
        click(item("pdfOpenButton"));
        QTRY_VERIFY(shown("pdfNoViewerTitle"));
        QCOMPARE(item("pdfNoViewerTitle")->property("text").toString(), texts->text("pdfNoViewerTitle"));
        QCOMPARE(item("pdfNoViewerText")->property("text").toString(),
                 texts->text("pdfNoViewerText").replace("%1", "Course_syllabus_copy.pdf"));
        QCOMPARE(item("pdfFolderPath")->property("text").toString().remove(QChar(0x200E)), folder);
        QCOMPARE(item("pdfOpenFolderButton")->property("text").toString(), texts->text("openFolder"));
        QCOMPARE(openedFiles().size(), opened);
        // The download is not over until the message is: the lesson waits, the rows too.
        QVERIFY(screenState()->isDownloading());
        QVERIFY(video->property("paused").toBool());
        QVERIFY(!shown("lessonList"));
        QTest::qWait(300);
        for (const char *name : {"pdfNoViewerTitle", "pdfNoViewerText", "pdfFolderPath"})
            checkWhole(item(name), name);
        grab("no-viewer-" + language);
        checkAccessibleTree("no viewer " + language);
        // The keyboard has "open the folder": Enter opens it, which ends the message.
        QTRY_VERIFY(item("pdfOpenFolderButton")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(openedFiles().size() == opened + 1, 10000);
        QCOMPARE(QDir::toNativeSeparators(openedFiles().last()), folder);
        QTRY_VERIFY(!item("pdfNoViewerTitle"));
        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(!screenState()->isDownloading());
        QTRY_VERIFY(!video->property("paused").toBool());

        // No application for folders either: it says so and stays; the path can be copied.
        QFile::remove(folderOpener);
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("pdfSavedTitle"));
        click(item("pdfOpenButton"));
        QTRY_VERIFY(shown("pdfNoViewerTitle"));
        click(item("pdfOpenFolderButton"));
        QTRY_VERIFY(shown("pdfNoViewerNote"));
        QCOMPARE(item("pdfNoViewerNote")->property("text").toString(), texts->text("folderOpenFailed"));
        QVERIFY(shown("pdfNoViewerTitle"));
        QGuiApplication::clipboard()->clear();
        click(item("pdfCopyPathButton"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), folder);
        QCOMPARE(item("pdfNoViewerNote")->property("text").toString(), texts->text("pathCopied"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("pdfNoViewerTitle"));
        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(!screenState()->isDownloading());
        QCOMPARE(openedFiles().size(), opened + 1);
    }

    // A slow PDF shows the bytes and the share received; cancel stops it, leaves nothing
    // and shows no message.
    void cancellingADownload()
    {
        openBought(kDownloadsCourse);
        fault({{"path", "large-handout"}, {"rate", 256 * 1024}, {"times", 1}});
        const int row = firstRow([](const QVariantMap &r) {
            return r.value("isPdf").toBool() && r.value("videoUrl").toString().contains("large-handout");
        });
        QVERIFY(row >= 0);
        const QStringList before = documents();
        clickRow(row);
        QTRY_VERIFY(shown("pdfDownloadProgress"));
        QTRY_VERIFY(screenState()->downloadReceived() > 0);
        QCOMPARE(screenState()->downloadTotal(), kLargeHandoutBytes);
        QTRY_VERIFY(item("downloadProgressText")->property("text").toString().contains(QRegularExpression("[%٪]")));
        click(item("cancelDownload"));
        QTRY_VERIFY(!shown("pdfDownloadProgress"));
        QTRY_VERIFY(shown("lessonList"));
        QCOMPARE(documents(), before);
        QTest::qWait(300); // a message would show by now
        QVERIFY(!shown("snackBar"));
        QVERIFY(!item("pdfSavedTitle"));
    }

    // Refused and cut downloads: the snack bar with the reason, an older file untouched.
    void failedDownloads_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("reason");
        QTest::newRow("500") << QByteArray(R"({"status":500,"body":{"message":"broken"}})") << "HTTP 500";
        QTest::newRow("404") << QByteArray(R"({"status":404,"body":{"message":"gone"}})") << "HTTP 404";
    }
    void failedDownloads()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, reason);
        openBought(kDownloadsCourse);
        const QString path = m_documents + "/Course_syllabus_copy.pdf";
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("an older copy");
        }
        json faultRule = json::parse(rule.toStdString());
        faultRule["path"] = "/store/files/";
        faultRule["times"] = 1;
        fault(faultRule);
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("snackBar"));
        const QString message = item("snackBar")->property("text").toString();
        QVERIFY2(message.startsWith("Failed to download PDF: " + reason), qPrintable(message));
        QVERIFY(!shown("snackBarAction")); // an answer of the server is not tried again
        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(!item("pdfSavedTitle"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an older copy"));
        for (const QString &name : documents())
            QVERIFY2(!name.endsWith(".part"), qPrintable(name));
    }

    // A download whose connection keeps breaking: once its tries are spent the snack bar
    // offers "retry", which goes on from the bytes kept; the file saved is the server's.
    void retryingABrokenDownload()
    {
        openBought(kDownloadsCourse);
        PdfDownload::Policy policy;
        policy.retries = 1;
        policy.backOff.baseDelay = std::chrono::milliseconds(10);
        screenState()->setDownloadPolicy(policy);
        const QString path = m_documents + "/Course_syllabus_copy.pdf";
        QFile::remove(path);
        fault(json::array({{{"path", "/store/files/"}, {"cut", true}, {"after_bytes", 12}, {"times", 1}},
                           {{"path", "/store/files/"}, {"reset", true}, {"times", 1}}}));
        const qint64 seq = lastSeq();
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("snackBarAction"));
        QVERIFY(item("snackBar")->property("text").toString().startsWith("Failed to download PDF: "));
        QCOMPARE(item("snackBarAction")->property("text").toString(), TranslationService::instance()->text("retry"));
        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(!QFile::exists(path));
        // The retry has the keyboard: Enter takes it.
        QTRY_VERIFY(item("snackBarAction")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown("pdfSavedTitle"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QFile served(m_media.filePath("pdf/course-syllabus.pdf"));
        QVERIFY(served.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), served.readAll());
        QList<json> files;
        for (const json &request : m_server.requests("/store/files/"))
            if (request["seq"].get<qint64>() > seq)
                files.append(request);
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.last()["status"].get<int>(), 206);
        click(item("pdfCancelButton"));
        QTRY_VERIFY(shown("lessonList"));
        QTRY_VERIFY(!shown("snackBar"));
    }

    // Behind a proxy (a real one, tinyproxy, with a log): a course's content, its lesson's
    // stream and a PDF whose connection the server breaks twice all pass through it, every
    // request the server lists; the file saved is whole and opens.
    void throughAProxy()
    {
        const QString tinyproxy = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        QVERIFY2(!tinyproxy.isEmpty(), "tinyproxy is not installed (scripts/setup.sh installs it)");
        QTemporaryDir dir;
        const quint16 port = TestHttpServer::closedPort();
        QFile config(dir.filePath("tinyproxy.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nTimeout 60\nLogFile \""
                     + dir.filePath("proxy.log").toUtf8() + "\"\nLogLevel Connect\nMaxClients 50\n");
        config.close();
        QProcess proxy;
        proxy.setProcessChannelMode(QProcess::MergedChannels);
        proxy.start(tinyproxy, {"-d", "-c", config.fileName()});
        QVERIFY(proxy.waitForStarted());
        const auto proxyLog = [&] {
            QFile log(dir.filePath("proxy.log"));
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        QTRY_VERIFY(proxyLog().contains("Reloading config file finished"));
        auto restore = qScopeGuard([&] {
            qunsetenv("http_proxy");
            proxy.terminate();
            proxy.waitForFinished(3000);
        });
        // Requests the screens before sent directly are answered and listed by then.
        QTest::qWait(1000);
        const qint64 seq = lastSeq();
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(port));
        openBought(kDeepVideoCourse);
        QTRY_VERIFY(shown("HlsVideoPlayer"));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(".ts") > 0, 10000);
        backToShell();
        openBought(kDownloadsCourse);
        const QString path = m_documents + "/Course_syllabus_copy.pdf";
        QFile::remove(path);
        PdfDownload::Policy policy;
        policy.backOff.baseDelay = std::chrono::milliseconds(10);
        screenState()->setDownloadPolicy(policy);
        fault(json::array({{{"path", "/store/files/"}, {"cut", true}, {"after_bytes", 10}, {"times", 1}},
                           {{"path", "/store/files/"}, {"cut", true}, {"after_bytes", 10}, {"times", 1}}}));
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("pdfSavedTitle"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QFile served(m_media.filePath("pdf/course-syllabus.pdf"));
        QVERIFY(served.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), served.readAll());
        const int before = openedFiles().size();
        click(item("pdfOpenButton"));
        QTRY_VERIFY_WITH_TIMEOUT(openedFiles().size() == before + 1, 10000);
        QCOMPARE(openedFiles().last(), path);
        QTRY_VERIFY(shown("lessonList"));

        QStringList served_;
        int files = 0;
        int streams = 0;
        for (const json &request : m_server.requests("/")) {
            const std::string requestPath = request["path"].get<std::string>();
            if (request["seq"].get<qint64>() <= seq || requestPath.rfind("/control/", 0) == 0)
                continue;
            files += requestPath.rfind("/store/files/", 0) == 0;
            streams += requestPath.rfind("/media/hls/", 0) == 0;
            served_.append(QString::fromStdString(request["method"].get<std::string>()) + ' ' + m_server.origin()
                           + QString::fromStdString(request["target"].get<std::string>()));
        }
        QCOMPARE(files, 3);
        QVERIFY(streams >= 2);
        for (const QString &request : std::as_const(served_))
            QTRY_VERIFY2(proxyLog().contains("): " + request + " HTTP/"), qPrintable(request + "\n" + proxyLog()));
    }

    // Odd titles all land directly in the documents directory; one without a title does
    // nothing.
    void oddTitles()
    {
        openBought(kDownloadsCourse);
        // "../../etc/passwd", "a/b\\c", "   ", "CON", 300 Arabic letters, "line one\nline two".
        for (qint64 id = 29050011; id <= 29050016; ++id) {
            const int row = firstRow([id](const QVariantMap &r) { return r.value("itemId") == QVariant(id); });
            QVERIFY2(row >= 0, qPrintable(QString::number(id)));
            const QString title = screenState()->rows()->get(row).value("title").toString();
            clickRow(row);
            QTRY_VERIFY2(shown("pdfSavedTitle"), qPrintable(title));
            const QString path = item("pdfSavedPath")->property("text").toString().remove(QChar(0x200E));
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_documents).absolutePath());
            QVERIFY(QFileInfo(path).isFile());
            click(item("pdfCancelButton"));
            QTRY_VERIFY(shown("lessonList"));
        }
        const int untitled =
            firstRow([](const QVariantMap &r) { return r.value("isPdf").toBool() && r.value("title").isNull(); });
        QVERIFY(untitled >= 0);
        clickRow(untitled);
        QTest::qWait(300); // a download would have begun by now
        QVERIFY(!screenState()->isDownloading());
        QVERIFY(!item("pdfDownloadProgress"));
    }

    // The keyboard alone: arrows through the rows, the arrow toward the line's end opens a
    // chapter, Enter plays a lesson, Tab reaches the chip and Space toggles it, Esc leaves.
    void byKeyboard()
    {
        openBought(kBulkCourse);
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QTRY_VERIFY(list()->hasActiveFocus());
        QCOMPARE(list()->property("currentIndex").toInt(), 0);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QCOMPARE(controller()->selectedLessonIdValue(), screenState()->rows()->get(2).value("itemId"));
        // The second chapter: closed; the arrow toward the end of the line opens it.
        const int second = 26;
        QCOMPARE(screenState()->rows()->get(second).value("kind").toInt(), int(ContentRowsModel::Chapter));
        for (int i = 2; i < second; ++i)
            key(Qt::Key_Down);
        QCOMPARE(list()->property("currentIndex").toInt(), second);
        const int rowsBefore = screenState()->rows()->rowCount();
        key(TranslationService::instance()->language() == "ar" ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(screenState()->rows()->rowCount(), rowsBefore + 25);
        QCOMPARE(list()->property("currentIndex").toInt(), second);
        key(Qt::Key_Return);
        QCOMPARE(screenState()->rows()->rowCount(), rowsBefore);
        // Tab to the current lesson's chip, Space toggles it.
        key(Qt::Key_Up);
        const bool wasRead = screenState()->rows()->get(second - 1).value("authHasRead").toBool();
        key(Qt::Key_Tab);
        QQuickItem *chip = find(rowItem(second - 1), "readChip");
        QTRY_VERIFY(chip->hasActiveFocus());
        key(Qt::Key_Space);
        QCOMPARE(screenState()->rows()->get(second - 1).value("authHasRead").toBool(), !wasRead);
        key(Qt::Key_Escape);
        settle();
        QVERIFY(!Navigator::instance().routes().contains(QStringLiteral("/dektop-course-videos")));
        QVERIFY(!registry().isRegistered<DPurchasedCourseVideosController>());
    }

    // F1 over a playing lesson lists the keys of this screen in the language on show, the
    // tree's arrows turned in Arabic and the player's not; Esc closes the sheet. The arrows,
    // J and L seek the same way in both languages, and M mutes.
    void keysOverAPlayingLesson_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void keysOverAPlayingLesson()
    {
        QFETCH(QString, language);
        TranslationService *texts = TranslationService::instance();
        const QString before = texts->language();
        const auto restore = qScopeGuard([&] { texts->useForThisRun(before); });
        texts->useForThisRun(language);
        const bool rtl = language == "ar";
        openBought(kDeepVideoCourse);
        QQuickItem *player = nullptr;
        QTRY_VERIFY((player = shown("HlsVideoPlayer")));
        QQuickItem *video = find(player, "videoOutput");
        QTRY_VERIFY_WITH_TIMEOUT(video->property("position").toDouble() > 0.2, 15000);

        key(Qt::Key_F1);
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = shown("keyboardSheet")));
        QHash<QString, QVariantMap> rows;
        for (const QVariant &row : sheet->property("model").toList()) {
            const QVariantMap map = row.toMap();
            if (!map.value("heading").toBool())
                rows.insert(map.value("context").toString() + "/" + map.value("action").toString(), map);
        }
        const QString right(QChar(0x2192)), left(QChar(0x2190));
        QCOMPARE(rows.value("playerFocus/forward5").value("keys").toStringList(), QStringList{right});
        QCOMPARE(rows.value("playerFocus/back5").value("keys").toStringList(), QStringList{left});
        QCOMPARE(rows.value("playerFocus/leaveFullScreen").value("keys").toStringList(), QStringList{"Esc"});
        QCOMPARE(rows.value("player/pause").value("keys").toStringList(), (QStringList{texts->text("keySpace"), "K"}));
        QVERIFY(!rows.contains("player/forward5"));
        QCOMPARE(rows.value("courseTree/activate").value("keys").toStringList(), QStringList{"Enter"});
        QCOMPARE(rows.value("player/forward10").value("text").toString(), texts->text("keysForward10"));
        QCOMPARE(rows.value("player/mute").value("keys").toStringList(), QStringList{"M"});
        QCOMPARE(rows.value("courseTree/expand").value("keys").toStringList(), QStringList{rtl ? left : right});
        QVERIFY(rows.contains("page/back") && rows.contains("sheet/close") && rows.contains("general/showKeys"));
        // The navigation bar and its language switch lie under this route.
        QVERIFY(!rows.contains("language/switchLanguage") && !rows.contains("lists/open"));
        QCOMPARE(sheet->property("sheetTitle").toString(), texts->text("keyboardKeys"));
        settle();
        grab("keyboard-sheet-" + language);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("keyboardSheet"));
        QVERIFY(Navigator::instance().routes().contains(QStringLiteral("/dektop-course-videos")));

        // The player's keys, on the picture.
        find(player, "playerSurface")->forceActiveFocus();
        key(Qt::Key_K);
        QTRY_VERIFY(video->property("paused").toBool());
        QTest::qWait(300);
        double expected = video->property("position").toDouble();
        const struct {
            int key;
            double by;
        } steps[] = {{Qt::Key_L, 10}, {Qt::Key_Right, 5}, {Qt::Key_Left, -5}, {Qt::Key_J, -10}, {Qt::Key_Right, 5}};
        for (const auto &step : steps) {
            key(step.key);
            expected += step.by;
            QTRY_VERIFY2(qAbs(video->property("position").toDouble() - expected) < 1.0,
                         qPrintable(QStringLiteral("%1 after key %2, expected %3")
                                        .arg(video->property("position").toDouble())
                                        .arg(step.key)
                                        .arg(expected)));
        }
        // M twice, faster than mpv answers, comes back to where it was; two presses of Up
        // add up.
        const bool muted = video->property("muted").toBool();
        key(Qt::Key_M);
        QCOMPARE(video->property("muted").toBool(), !muted);
        key(Qt::Key_M);
        QCOMPARE(video->property("muted").toBool(), muted);
        QTest::qWait(300);
        QCOMPARE(video->property("muted").toBool(), muted);
        auto *mpv = qobject_cast<MpvVideoItem *>(video);
        const double volume = mpv->mpvProperty("volume").toDouble();
        QVERIFY(volume >= 10);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        QTRY_COMPARE(mpv->mpvProperty("volume").toDouble(), volume - 10);
        QCOMPARE(mpv->volume(), volume - 10);
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        QTRY_COMPARE(mpv->mpvProperty("volume").toDouble(), volume);
    }

    // At the smallest window the F1 sheet over a lesson fits the window and scrolls to the
    // player's keys with Page Up/Down, Home/End and the arrows.
    void theKeysSheetScrolls_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void theKeysSheetScrolls()
    {
        QFETCH(QString, language);
        TranslationService *texts = TranslationService::instance();
        const QString before = texts->language();
        const auto restore = qScopeGuard([&] { texts->useForThisRun(before); });
        texts->useForThisRun(language);
        resize(950, 750);
        openBought(kDeepVideoCourse);
        QTRY_VERIFY(shown("HlsVideoPlayer"));
        key(Qt::Key_F1);
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = shown("keyboardSheet")));
        settle();
        const QRectF box = sceneBox(sheet);
        QVERIFY2(box.top() >= 0 && box.bottom() <= m_window->height() + 1, "the sheet is taller than the window");
        QVERIFY(sheet->property("contentHeight").toDouble() > sheet->height());
        const auto contentY = [&] { return sheet->property("contentY").toDouble(); };
        const double end = sheet->property("contentHeight").toDouble() - sheet->height();
        // The player's last key lies below the sheet's edge until End.
        QQuickItem *last = find(sheet, "keysRow_playerFocus_leaveFullScreen");
        QVERIFY(last);
        const auto lastShown = [&] {
            const QRectF row = sceneBox(last);
            return row.top() >= box.top() && row.bottom() <= box.bottom() + 1;
        };
        QVERIFY(!lastShown());
        key(Qt::Key_End);
        QTRY_COMPARE(contentY(), end);
        QVERIFY(lastShown());
        key(Qt::Key_Home);
        QTRY_COMPARE(contentY(), 0.0);
        key(Qt::Key_PageDown);
        QTRY_VERIFY(contentY() > sheet->height() * 0.5);
        key(Qt::Key_PageUp);
        QTRY_COMPARE(contentY(), 0.0);
        key(Qt::Key_Down);
        QTRY_VERIFY(contentY() > 0);
        key(Qt::Key_Up);
        QTRY_COMPARE(contentY(), 0.0);
        // The mouse wheel over the sheet scrolls it, down and back up (the toasts' layer
        // above the sheet had taken the wheel).
        const QPointF middle = box.center();
        const auto wheel = [&](int steps) {
            for (int i = 0; i < std::abs(steps); ++i) {
                // One notch at a time, with the time a real wheel's events carry.
                QWheelEvent event(middle, m_window->mapToGlobal(middle), QPoint(), QPoint(0, steps > 0 ? -120 : 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                event.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
                QGuiApplication::sendEvent(m_window, &event);
                QTest::qWait(30);
            }
        };
        // A notch moves it a few lines, not to the end.
        wheel(1);
        QTRY_VERIFY(contentY() > 0);
        QTRY_VERIFY(!sheet->property("moving").toBool());
        QVERIFY(contentY() < end);
        wheel(-20);
        QTRY_COMPARE(contentY(), 0.0);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("keyboardSheet"));
    }

    // A lesson chosen from the list with the keyboard: the player's keys work from the list
    // (K and Space pause, L seeks, F goes full screen), the list keeps its arrows, the player
    // shows a ring when it has the focus, and Esc leaves full screen before the screen.
    void theLessonsKeysFromTheList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void theLessonsKeysFromTheList()
    {
        QFETCH(QString, language);
        TranslationService *texts = TranslationService::instance();
        const QString before = texts->language();
        const auto restore = qScopeGuard([&] { texts->useForThisRun(before); });
        texts->useForThisRun(language);
        openBought(kDeepVideoCourse);
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QTRY_VERIFY(list()->hasActiveFocus());
        // The video lesson the course opened with, chosen again from the list.
        const QVariant opened = controller()->selectedLessonIdValue();
        const int lesson = firstRow([&](const QVariantMap &r) { return r.value("itemId") == opened; });
        QVERIFY(lesson > 0);
        while (list()->property("currentIndex").toInt() < lesson)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        QQuickItem *player = nullptr;
        QTRY_VERIFY((player = shown("HlsVideoPlayer")));
        auto *video = qobject_cast<MpvVideoItem *>(find(player, "videoOutput"));
        QTRY_VERIFY_WITH_TIMEOUT(video->position() > 0.2 && video->playing(), 15000);
        QVERIFY(list()->hasActiveFocus());
        QVERIFY(!find(player, "playerFocusRing")->isVisible());

        key(Qt::Key_K);
        QTRY_VERIFY(video->paused());
        key(Qt::Key_K);
        QTRY_VERIFY(!video->paused());
        // Space pauses too, and folds nothing.
        const int rows = screenState()->rows()->rowCount();
        key(Qt::Key_Space);
        QTRY_VERIFY(video->paused());
        QCOMPARE(screenState()->rows()->rowCount(), rows);
        QTest::qWait(300);
        const double at = video->position();
        key(Qt::Key_L);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(video->position() - (at + 10)) < 1.0, 10000);
        // The arrows stay the list's: Down moves a row, Left and Right do not seek.
        const int current = list()->property("currentIndex").toInt();
        const double volume = video->volume();
        key(Qt::Key_Down);
        QCOMPARE(list()->property("currentIndex").toInt(), current + 1);
        QCOMPARE(video->volume(), volume);
        key(Qt::Key_Up);
        const double here = video->position();
        key(Qt::Key_Right);
        key(Qt::Key_Left);
        QTest::qWait(400);
        QVERIFY(qAbs(video->position() - here) < 0.5);
        QVERIFY(list()->hasActiveFocus());

        // The player with the focus shows it.
        find(player, "playerSurface")->forceActiveFocus();
        QTRY_VERIFY(find(player, "playerFocusRing")->isVisible());
        list()->forceActiveFocus();
        QTRY_VERIFY(!find(player, "playerFocusRing")->isVisible());

        // F from the list goes full screen; Esc leaves it, then the screen.
        key(Qt::Key_F);
        QTRY_VERIFY(player->property("fullScreen").toBool());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!player->property("fullScreen").toBool());
        QVERIFY(Navigator::instance().routes().contains(QStringLiteral("/dektop-course-videos")));
        key(Qt::Key_Escape);
        settle();
        QVERIFY(!Navigator::instance().routes().contains(QStringLiteral("/dektop-course-videos")));
    }

    // A free course opens from the free courses the same way.
    void aFreeCourse()
    {
        click(item("continueButton"));
        QTRY_VERIFY(shown("DesktopAllCoursesScreen"));
        settle();
        click(item("freeCoursesCard"));
        QTRY_VERIFY(shown("DesktopFreeCoursesScreen"));
        QTRY_VERIFY(shown("courseCard0"));
        settle();
        click(item("courseCard0"));
        QTRY_VERIFY(shown("DCourseVideosListScreen"));
        settle();
        QTRY_VERIFY(!controller()->isContentLoading());
        QVERIFY(screenState()->rows()->rowCount() > 0);
        QTRY_VERIFY(!controller()->selectedVideoUrl().isEmpty());
        QTRY_VERIFY(shown("HlsVideoPlayer"));
        const int chipRow = firstRow([](const QVariantMap &r) { return r.value("showsReadMark").toBool(); });
        QVERIFY(chipRow >= 0);
    }

    // Both languages at the smallest window and full HD: nothing cut off.
    void layouts_data() { TestSupport::addLayoutRows(); }
    void layouts()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        const QString tag = language + "-" + QString::number(size.width());
        TranslationService::instance()->setLanguage(language);
        resize(size.width(), size.height());
        openBought(kDeepVideoCourse);
        QTRY_VERIFY(shown("HlsVideoPlayer"));
        QTest::qWait(600);
        checkWhole(onPage("appBarTitle"), "title");
        // The course's share read at the bar's end, clear of the title.
        checkWhole(onPage("courseReadPercent"), "share read");
        QVERIFY2(TestSupport::overlapFault(onPage("appBarTitle"), onPage("courseReadProgress")).isEmpty(),
                 qPrintable(TestSupport::overlapFault(onPage("appBarTitle"), onPage("courseReadProgress"))));
        const QRectF shareBox = sceneBox(onPage("courseReadProgress"));
        QCOMPARE(shareBox.center().x() < size.width() / 2, language == "ar");
        QVERIFY(shareBox.left() >= 0 && shareBox.right() <= size.width());
        QQuickItem *side = list();
        const QRectF column = side->mapRectToScene(QRectF(0, 0, side->width(), side->height()));
        QVERIFY(qAbs(column.width() - size.width() / 4.0) <= 1);
        QCOMPARE(column.left() > size.width() / 2, language == "ar");
        for (int r = 0; r < screenState()->rows()->rowCount(); ++r) {
            QQuickItem *row = rowItem(r);
            QQuickItem *title = find(row, "rowTitle");
            const QRectF box = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
            // The icons keep their size beside the text, at any window.
            const qreal textSize = title->property("font").value<QFont>().pixelSize();
            QQuickItem *icon = find(row, "rowEndIcon");
            QVERIFY2(icon->height() >= textSize * 1.4 && icon->height() <= textSize * 2.2,
                     qPrintable(QStringLiteral("row %1: an icon of %2 beside a text of %3")
                                    .arg(r)
                                    .arg(icon->height())
                                    .arg(textSize)));
            QVERIFY2(box.left() >= column.left() - 0.5 && box.right() <= column.right() + 0.5,
                     qPrintable(QString::number(r)));
            // A chapter's count, whole, beside its title.
            if (QQuickItem *count = find(row, "chapterReadCount"); count && count->isVisible()) {
                checkWhole(count, "chapter count");
                QVERIFY2(TestSupport::overlapFault(count, title).isEmpty(),
                         qPrintable(TestSupport::overlapFault(count, title)));
                QVERIFY(sceneBox(count).left() >= column.left() && sceneBox(count).right() <= column.right());
            }
            // The chip, beside the title's text or under it, never over it, and inside the
            // column.
            QQuickItem *chip = find(row, "readChip");
            if (!chip || !chip->isVisible())
                continue;
            const QRectF chipBox = sceneBox(chip);
            QVERIFY2(!chipBox.adjusted(1, 1, -1, -1).intersects(textBox(title)), qPrintable(QString::number(r)));
            QVERIFY2(chipBox.left() >= column.left() && chipBox.right() <= column.right(),
                     qPrintable(QString::number(r)));
        }
        QMetaObject::invokeMethod(side, "positionViewAtBeginning");
        QTest::qWait(200);
        grab(tag + "-course");
        checkAccessibleTree(tag + " course");

        // The player's controls and menus in the house style: a look for the eye (the
        // pictures), and the menus' entries whole inside the window.
        QQuickItem *speedButton = item("speedButton");
        QTest::mouseMove(m_window, sceneBox(speedButton).center().toPoint());
        QTRY_VERIFY(shown("controlBar"));
        QTest::qWait(900);
        grab(tag + "-player-tooltip");
        click(speedButton);
        QTRY_VERIFY(shown("speedOption_1.5"));
        QTest::qWait(300);
        for (const char *option : {"speedOption_0.5", "speedOption_2.0"}) {
            const QRectF box = sceneBox(item(option));
            QVERIFY2(box.left() >= 0 && box.right() <= m_window->width() && box.top() >= 0, option);
        }
        grab(tag + "-player-speed-menu");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!shown("speedOption_1.5"));
        if (shown("qualityButton")) {
            click(item("qualityButton"));
            QTRY_VERIFY(shown("qualityOption_auto"));
            QTest::qWait(300);
            grab(tag + "-player-quality-menu");
            key(Qt::Key_Escape);
            QTRY_VERIFY(!shown("qualityOption_auto"));
        }
        QTest::mouseMove(m_window, QPoint(5, m_window->height() - 5));
        backToShell();
        openBought(kDownloadsCourse);
        fault({{"path", "large-handout"}, {"rate", 256 * 1024}, {"times", 1}});
        clickRow(
            firstRow([](const QVariantMap &r) { return r.value("videoUrl").toString().contains("large-handout"); }));
        QTRY_VERIFY(item("downloadProgressText")
                    && item("downloadProgressText")->property("text").toString().contains(QRegularExpression("[%٪]")));
        checkWhole(item("downloadProgressText"), "progress");
        // The bar fills from the line's start by the share received.
        QQuickItem *bar = item("downloadBar");
        QQuickItem *fill = item("downloadBarFill");
        const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const QRectF fillBox = fill->mapRectToScene(QRectF(0, 0, fill->width(), fill->height()));
        const double share = double(screenState()->downloadReceived()) / double(screenState()->downloadTotal());
        QVERIFY2(qAbs(fillBox.width() / barBox.width() - share) < 0.1, qPrintable(QString::number(fillBox.width())));
        if (language == "ar")
            QVERIFY(qAbs(fillBox.right() - barBox.right()) < 1);
        else
            QVERIFY(qAbs(fillBox.left() - barBox.left()) < 1);
        grab(tag + "-downloading");
        checkAccessibleTree(tag + " downloading");
        click(item("cancelDownload"));
        QTRY_VERIFY(shown("lessonList"));
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("pdfSavedTitle"));
        QTest::qWait(300);
        checkWhole(item("pdfSavedTitle"), "dialog title");
        grab(tag + "-saved");
        checkAccessibleTree(tag + " saved");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("pdfSavedTitle"));
        QTRY_VERIFY(shown("lessonList"));
        // A broken download: what it waits for under its progress, then the snack bar's retry.
        PdfDownload::Policy policy;
        policy.retries = 1;
        policy.backOff.baseDelay = std::chrono::milliseconds(1000); // two seconds' wait
        policy.backOff.randomizationFactor = 0;
        screenState()->setDownloadPolicy(policy);
        fault(json::array({{{"path", "/store/files/"}, {"cut", true}, {"after_bytes", 12}, {"times", 1}},
                           {{"path", "/store/files/"}, {"reset", true}, {"times", 1}}}));
        clickPdf("Course syllabus copy");
        QTRY_VERIFY(shown("downloadNote"));
        QTest::qWait(300);
        checkWhole(item("downloadNote"), "resuming note");
        grab(tag + "-resuming");
        checkAccessibleTree(tag + " resuming");
        QTRY_VERIFY_WITH_TIMEOUT(shown("snackBarAction"), 8000);
        QTest::qWait(300);
        checkWhole(item("snackBarAction"), "retry");
        const QRectF snack = sceneBox(item("snackBar"));
        QVERIFY(snack.left() >= 0 && snack.right() <= size.width() && snack.bottom() <= size.height());
        grab(tag + "-retry");
        checkAccessibleTree(tag + " retry");
        key(Qt::Key_Return);
        QTRY_VERIFY(shown("pdfSavedTitle"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("pdfSavedTitle"));
        TranslationService::instance()->setLanguage("ar");
        resize(950, 750);
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestCourseScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_course_screen.moc"
