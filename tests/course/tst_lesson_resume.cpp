/*
 * Drives the whole desktop shell through a started server process, checking what is kept of a
 * lesson's playing position and how the next opening uses it. Startup makes the media, starts the
 * server, writes a client configuration pointing at it and loads the QML root with a token already
 * stored. A test then opens a bought course by clicking from the home screen, plays from a chosen
 * second, goes back to the shell and reads the kept position from the settings store before
 * opening the course again. The tests share one engine, window, server and store, so each must
 * begin on the home screen with no positions kept and leave the language and window size as it
 * found them.
 */
#include "app/startup.h"
#include "core/appconfig.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/auth/dauthcontroller.h"
#include "features/course/dcoursevideosscreenstate.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
#include "features/course/lessonpositions.h"
#include "features/home/dhomecontroller.h"
#include "features/shared/currentusercontroller.h"
#include "net/toastutils.h"
#include "player/mpvvideoitem.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "store/settingsstore.h"
#include "support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {
// Both ids have to be among the signed-in student's purchases, because openBought looks them up
// there and fails when an id is absent.
constexpr qint64 kDeepVideoCourse = 2901;
constexpr qint64 kBulkCourse = 2904;
// Every lesson of the test media lasts this long.
constexpr int kLessonSeconds = 60;
} // namespace

// Lesson positions in the real shell, against the local platform server, signed in as the
// student who bought the fixture courses: a lesson played to a point goes on there with its
// notice and "Start over", a finished one starts from 0:00, and a course opens at the lesson
// watched last with its chapter and groups open.
class TestLessonResume : public TestSupport::ShellTest {
    Q_OBJECT
    ServerProcess m_server;
    // Created with this object as its QObject parent, which deletes it.
    QQmlApplicationEngine *m_engine = nullptr;
    // Borrowed from the service registry, so it can be fetched only after Startup::prepare() has
    // run.
    DHomeController *m_home = nullptr;
    // Filled by prepareMedia and handed to the server as its media folder, so it has to last as
    // long as the server runs.
    QTemporaryDir m_media;
    QTemporaryDir m_tools;

    // Null while the course screen is not in the window. The state belongs to the page, so fetch
    // it again after each opening rather than keeping the pointer.
    DCourseVideosScreenState *screenState()
    {
        QQuickItem *page = item("DCourseVideosListScreen");
        return page ? page->property("screenState").value<DCourseVideosScreenState *>() : nullptr;
    }
    // Looked up at each use, and may be null before the course screen is up, which is why
    // openBought tests it before asking anything of it.
    DPurchasedCourseVideosController *controller() { return registry().find<DPurchasedCourseVideosController>(); }
    std::shared_ptr<SettingsStore> store() { return registry().find<HiveServices>()->store(); }
    // Built afresh on each call from the id of the user signed in at that moment. It dereferences
    // desktopUser(), so it must not be called while signed out.
    LessonPositions positions()
    {
        return LessonPositions(store(), registry().find<CurrentUserController>()->desktopUser()->id);
    }
    MpvVideoItem *video()
    {
        QQuickItem *player = shown("HlsVideoPlayer");
        return player ? player->property("player").value<MpvVideoItem *>() : nullptr;
    }
    QQuickItem *rowItem(int row)
    {
        QQuickItem *view = item("lessonList");
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* Beginning */));
        QMetaObject::invokeMethod(view, "forceLayout");
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, row));
        return found;
    }
    // Chapter rows are passed over, so a chapter with an equal itemId is not taken for the lesson.
    // Gives -1 when no listed row matches.
    int rowOfLesson(const QVariant &itemId)
    {
        const ContentRowsModel *rows = screenState()->rows();
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (rows->get(r).value("kind").toInt() != ContentRowsModel::Chapter
                && rows->get(r).value("itemId") == itemId)
                return r;
        }
        return -1;
    }

    // Has to start on the home screen, where continueButton is. It returns once the selected
    // lesson has its address and its first picture is showing, so callers may read the position
    // and the notice straight away.
    void openBought(qint64 courseId)
    {
        click(item("continueButton"));
        QTRY_VERIFY(shown("DesktopAllCoursesScreen"));
        settle();
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("DesktopCourseScreen"));
        settle();
        // The cards are named by their place in purchasedCourses(): a course that is third in the
        // list has index 2 and is clicked as "courseCard2". A purchase may come without a webinar,
        // hence the check before its id is read.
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
        // The content list can be loaded before a lesson is chosen. Waiting for an address and for
        // the end of the switch keeps the next check from looking at a player that is about to
        // change.
        QTRY_VERIFY(!controller()->selectedVideoUrl().isEmpty() && !controller()->isSwitchingLesson());
        QTRY_VERIFY(video() && video()->frameShown());
    }
    // Plays on from `seconds` (a seek, as the seek bar does) until a little past it.
    void playFrom(double seconds)
    {
        // For 40 the wait ends between 40.5 and 45. The lower bound shows that the video plays on
        // after the seek and has not just landed there; the upper one rejects a seek that went too
        // far.
        video()->seek(seconds);
        QTRY_VERIFY(video()->position() >= seconds + 0.5 && video()->position() < seconds + 5);
    }

    // Lessons of a minute, the PDF files and the pictures the demo names.
    bool prepareMedia()
    {
        // Gives false at the first step that fails, and initTestCase stops on it before starting
        // the server.
        if (!writeDemoPictures(m_media.path()))
            return false;
        // The server program itself lists the media its demo data refers to, so the files made
        // here follow that list without a second copy of the names.
        QProcess manifest;
        manifest.start(QStringLiteral(LUMENO_SERVER), {QStringLiteral("--media-manifest")});
        if (!manifest.waitForFinished(10000))
            return false;
        QDir(m_media.path()).mkpath("pdf");
        for (const QByteArray &line : manifest.readAllStandardOutput().split('\n')) {
            // A line holds a kind and a name with a tab between them. The empty piece after the
            // last newline splits into a single field and is skipped.
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 2)
                continue;
            if (fields[0] == "pdf") {
                QFile pdf(m_media.filePath("pdf/" + QString::fromUtf8(fields[1])));
                if (!pdf.open(QIODevice::WriteOnly))
                    return false;
                pdf.write("%PDF-1.4\n%%EOF\n");
            } else if (fields[0] == "hls") {
                const QString dir = m_media.filePath("hls/" + QString::fromUtf8(fields[1]));
                QDir().mkpath(dir);
                // At 25 pictures a second, a key frame at least every 50 pictures comes every 2
                // seconds, which matches the segment length. A minute therefore gives about 30
                // short segments, and a seek finds a key frame close by.
                if (!TestSupport::runFfmpeg({"-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc2=size=320x180:rate=25",
                                             "-t",
                                             QString::number(kLessonSeconds),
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
        return true;
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        QVERIFY(prepareMedia());
        // The key given here must equal the apiKey written to the client configuration below. The
        // server starts first because that configuration needs its addresses.
        QVERIFY(m_server.start(QStringLiteral("lesson-resume-key-0039"), {"--media", m_media.path()}));
        const QString config = m_tools.filePath("client.json");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json{{"apiBaseUrl", m_server.apiBase().toStdString()},
                                                  {"apiKey", "lesson-resume-key-0039"},
                                                  {"webOrigin", m_server.origin().toStdString()},
                                                  {"speedTestUrl", (m_server.origin() + "/5MB.bin").toStdString()}}
                                                 .dump()));
        // Closed before loading, since AppConfig opens the file by its path and buffered bytes
        // would not be in it yet.
        file.close();
        // load() answers with a text, and an empty one counts as success here; on failure the
        // comparison prints the text.
        QCOMPARE(AppConfig::instance().load(config), QString());
        Startup::prepare();
        m_home = registry().find<DHomeController>();
        // Stored before the root is loaded, so the shell comes up signed in at "/dektop-nav" and
        // not at the login route.
        registry().find<HiveServices>()->setToken(TestSupport::logIn(QStringLiteral("795555555")));
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        QTRY_VERIFY(registry().find<CurrentUserController>()->desktopUser());
        m_home->fetchPurchasedCourses();
        QTRY_VERIFY(m_home->purchasedCourses().size() >= 5);
        QTRY_VERIFY(shown("DHomeScreen"));
        settle();
    }

    // Every test starts with no position kept.
    void init()
    {
        // Also called by hand in opensTheLessonWatchedLast to drop the positions in the middle of
        // a test, so it must stay usable while the shell is running.
        TestSupport::failOnQmlWarnings();
        ToastService::instance().dismissAll(ToastService::instance().ids());
        store()->flush();
        for (const SettingsStore::Entry &entry :
             store()->entriesWithPrefix(QString::fromLatin1(LessonPositions::kKeyPrefix)))
            store()->remove(entry.key);
    }
    // Qt Test runs this after a failed test too, so the next one still finds the shell where
    // openBought begins.
    void cleanup() { backToShell(); }

    // Played to 40 s and left: it opens again near 37 s with the notice; "Start over" (the
    // Home key) goes back to 0:00, and the next opening starts there.
    void resumesWhereLeft()
    {
        openBought(kDeepVideoCourse);
        const QVariant lesson = controller()->selectedLessonIdValue();
        QCOMPARE(shown("HlsVideoPlayer")->property("startPosition").toDouble(), 0.0);
        QVERIFY(!shown("resumeNotice"));
        playFrom(40);
        backToShell();
        // Read after the screen has been left, so that it includes what was kept on closing. The
        // range checked below is the one in which playFrom stops.
        const std::optional<LessonPositions::Kept> kept = positions().kept(lesson.toLongLong());
        QVERIFY(kept);
        QVERIFY2(kept->position >= 40.5 && kept->position < 45, qPrintable(QString::number(kept->position)));
        QCOMPARE(kept->duration, double(kLessonSeconds));
        QCOMPARE(kept->courseId, QString::number(kDeepVideoCourse));

        openBought(kDeepVideoCourse);
        QCOMPARE(controller()->selectedLessonIdValue(), lesson);
        const double start = kept->position - LessonPositions::kResumeLeadSeconds;
        QCOMPARE(shown("HlsVideoPlayer")->property("startPosition").toDouble(), start);
        // The first picture is the one at the kept position, not the lesson's start.
        QVERIFY2(video()->position() >= start - 1 && video()->position() < start + 2,
                 qPrintable(QString::number(video()->position())));
        QQuickItem *notice = nullptr;
        // The assignment sits inside the retried condition, so notice holds the item from the try
        // that succeeded.
        QTRY_VERIFY((notice = shown("resumeNotice")));
        // Whole seconds, cut and not rounded, in two digits: 37.6 gives "0:37" and 5.2 gives
        // "0:05". The fixed "0:" holds because these lessons last one minute.
        const QString time = QStringLiteral("0:%1").arg(int(start), 2, 10, QLatin1Char('0'));
        QCOMPARE(find(notice, "resumeNoticeText")->property("text").toString(), "استُؤنف الدرس عند " + time);
        QVERIFY(shown("startOverButton"));
        checkAccessibleTree("the resume notice");
        key(Qt::Key_Home);
        QTRY_VERIFY(video()->position() < 3);
        QVERIFY(!shown("resumeNotice"));
        backToShell();
        // Leaving the screen a second time replaces the position near 40 s with the one reached
        // after starting over.
        QVERIFY(positions().kept(lesson.toLongLong())->position < 3);

        openBought(kDeepVideoCourse);
        QCOMPARE(shown("HlsVideoPlayer")->property("startPosition").toDouble(), 0.0);
        QTest::qWait(300); // the notice would show with the first picture
        QVERIFY(!shown("resumeNotice"));
    }

    // A lesson left in its last seconds counts as finished: it starts again from 0:00.
    void finishedStartsOver()
    {
        openBought(kDeepVideoCourse);
        const QVariant lesson = controller()->selectedLessonIdValue();
        // Seeks to 55 s, so the lesson is left somewhere from 55.5 s up to its end at 60 s.
        playFrom(kLessonSeconds - 5);
        backToShell();
        // The position near the end is still kept as it is; the lesson counts as finished when it
        // is opened, not by its entry being dropped.
        QVERIFY(positions().kept(lesson.toLongLong())->position >= kLessonSeconds - 5);

        openBought(kDeepVideoCourse);
        QCOMPARE(controller()->selectedLessonIdValue(), lesson);
        QCOMPARE(shown("HlsVideoPlayer")->property("startPosition").toDouble(), 0.0);
        QVERIFY(video()->position() < 3);
        QVERIFY(!shown("resumeNotice"));
    }

    // Signed out while a lesson plays: its position goes with the store's other entries and
    // is not written back as the screen closes; signed in again, the lesson opens at 0:00.
    void logoutWhilePlaying()
    {
        openBought(kDeepVideoCourse);
        playFrom(40);
        const QString prefix = QString::fromLatin1(LessonPositions::kKeyPrefix);
        // The entry is there while the lesson still plays, before the screen closes. Without it,
        // the count of 0 after the logout would prove nothing.
        QCOMPARE(store()->entriesWithPrefix(prefix).size(), 1);
        registry().find<CurrentUserController>()->logUserOut();
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        settle();
        // The player has to be gone before the entries are counted, so that a position written
        // back while it closes would show up.
        QVERIFY(!item("HlsVideoPlayer"));
        store()->flush();
        QCOMPARE(store()->entriesWithPrefix(prefix).size(), 0);

        TestSupport::await(registry().find<DAuthController>()->loginTask("795555555", "lumeno2026"));
        // The same waits as in initTestCase: openBought needs the purchases loaded and the home
        // screen showing.
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        QTRY_VERIFY(registry().find<CurrentUserController>()->hasDesktopUser());
        QTRY_VERIFY(m_home->purchasedCourses().size() >= 5);
        QTRY_VERIFY(shown("DHomeScreen"));
        settle();
        openBought(kDeepVideoCourse);
        QCOMPARE(shown("HlsVideoPlayer")->property("startPosition").toDouble(), 0.0);
    }

    // The notice in both languages and at both sizes: its text and button whole, inside the
    // picture, clear of the speed button.
    void noticeLayout_data() { TestSupport::addLayoutRows(); }
    void noticeLayout()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        resize(size.width(), size.height());
        TranslationService::instance()->setLanguage(language);
        // Runs on an early return from a failed check as well. Later tests look for Arabic titles,
        // so the language must not stay changed.
        auto restore = qScopeGuard([this] {
            TranslationService::instance()->setLanguage("ar");
            resize(950, 750);
        });
        openBought(kDeepVideoCourse);
        const qint64 lesson = controller()->selectedLessonIdValue().toLongLong();
        backToShell();
        // Kept only after the player is closed, since leaving it writes a position of its own. The
        // duration of 3600 puts 754 s far from the end, so the lesson does not count as finished.
        positions().keep(lesson, QString::number(kDeepVideoCourse), 754, 3600);
        openBought(kDeepVideoCourse);
        QQuickItem *notice = nullptr;
        QTRY_VERIFY((notice = shown("resumeNotice")));
        QQuickItem *text = find(notice, "resumeNoticeText");
        // 754 s is 12:34, and the notice names the point three seconds earlier, where playing
        // resumes.
        QVERIFY(text->property("text").toString().endsWith("12:31"));
        settle();
        checkWhole(text, "the notice's text");
        checkWhole(find(shown("startOverButton"), "startOverText"), "the start-over button");
        const QRectF box = sceneBox(notice);
        QVERIFY(sceneBox(shown("playerSurface")).contains(box));
        QVERIFY(!box.intersects(sceneBox(shown("speedButton"))));
        grab("resume-notice-" + language + "-" + QString::number(size.width()));
        // Clicked, the button does what Home does.
        click(shown("startOverButton"));
        QTRY_VERIFY(video()->position() < 3);
        QVERIFY(!shown("resumeNotice"));
    }

    // The course opens the lesson watched last, with its chapter open, at its position;
    // without positions, at the first video as before. In English, the notice reads so.
    void opensTheLessonWatchedLast()
    {
        openBought(kBulkCourse);
        const QVariant first = controller()->selectedLessonIdValue();
        // Row 0 is the first chapter's own row, so its first lesson is row 1.
        QCOMPARE(rowOfLesson(first), 1);
        // A lesson of the fifth chapter, then another one of the seventh, watched in turn.
        const ContentRowsModel *rows = screenState()->rows();
        // The numbers count chapters from zero: 6 is the seventh and 4 the fifth. Since seen
        // starts at -1 and grows on chapter rows only, the lesson rows of an opened chapter do not
        // shift the count.
        for (const int chapter : {6, 4}) {
            int row = 0;
            for (int seen = -1; row < rows->rowCount(); ++row) {
                if (rows->get(row).value("kind").toInt() == ContentRowsModel::Chapter && ++seen == chapter)
                    break;
            }
            screenState()->setExpanded(row, true);
        }
        QVariant watched;
        // The order matters: watched ends up holding lesson 7.2, the last one played, and that is
        // the one the course must open at.
        for (const QString &title : {QStringLiteral("الدرس 5.3"), QStringLiteral("الدرس 7.2")}) {
            int row = -1;
            for (int r = 0; r < rows->rowCount() && row < 0; ++r) {
                if (rows->get(r).value("title").toString() == title)
                    row = r;
            }
            QVERIFY2(row > 0, qPrintable(title));
            watched = rows->get(row).value("itemId");
            QTRY_VERIFY(!controller()->isSwitchingLesson());
            screenState()->activate(row);
            // The id and the picture alone are not enough, as the picture could still be the
            // previous lesson's. Comparing the player's stream with the selected address makes
            // sure the seek goes to the new lesson.
            QTRY_VERIFY(controller()->selectedLessonIdValue() == watched && video() && video()->frameShown()
                        && shown("HlsVideoPlayer")->property("streamUrl") == controller()->selectedVideoUrl());
            playFrom(20);
        }
        backToShell();
        const std::optional<LessonPositions::Kept> kept = positions().kept(watched.toLongLong());
        QVERIFY(kept);
        // Both lessons have a position by now, so this checks that the one watched last comes
        // first in the list.
        QCOMPARE(positions().keptInCourse(QString::number(kBulkCourse)).first().itemId, watched.toLongLong());

        TranslationService::instance()->setLanguage("en");
        auto arabic = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        openBought(kBulkCourse);
        QCOMPARE(controller()->selectedLessonIdValue(), watched);
        QCOMPARE(shown("HlsVideoPlayer")->property("startPosition").toDouble(),
                 kept->position - LessonPositions::kResumeLeadSeconds);
        const ContentRowsModel *reopened = screenState()->rows();
        const int row = rowOfLesson(watched);
        QVERIFY(row > 0);
        int chapterRow = row;
        // Walks up from the lesson to the nearest chapter row above it. It ends at row 0 at the
        // latest, as that is a chapter.
        while (reopened->get(chapterRow).value("kind").toInt() != ContentRowsModel::Chapter)
            --chapterRow;
        QCOMPARE(reopened->get(chapterRow).value("title").toString(), QStringLiteral("Chapter 7"));
        QVERIFY(reopened->get(chapterRow).value("expanded").toBool());
        // Opening at a lesson of the seventh chapter must leave the first one closed.
        QVERIFY(!reopened->get(0).value("expanded").toBool());
        QTRY_VERIFY(shown("resumeNotice"));
        QVERIFY(find(shown("resumeNotice"), "resumeNoticeText")->property("text").toString().startsWith("Resumed at "));
        QCOMPARE(shown("startOverButton")->property("text").toString(), QStringLiteral("Start over"));
        backToShell();

        // With the positions gone, the same course has to fall back to its first video. The
        // language is still English here, so lessons are compared by id and not by title.
        init();
        openBought(kBulkCourse);
        QCOMPARE(controller()->selectedLessonIdValue(), first);
        QCOMPARE(shown("HlsVideoPlayer")->property("startPosition").toDouble(), 0.0);
    }
};

// The test object is declared after the application, so it and the engine it owns are destroyed
// while the application still exists.
int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestLessonResume test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_lesson_resume.moc"
