#include "app/startup.h"
#include "core/appconfig.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/blog/blogscontroller.h"
#include "features/catalogue/homedatacontroller.h"
#include "features/course/dcoursevideosscreenstate.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
#include "features/course/lessonsearch.h"
#include "features/home/dhomecontroller.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"
#include "ui/keybindings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {
constexpr qint64 kDeepVideoCourse = 2901;
constexpr qint64 kNoVideoCourse = 2902;
constexpr qint64 kBulkCourse = 2904;
} // namespace

// The search over a list, in the real shell against the local platform server, signed in
// as the student who bought the fixture courses: the course's lessons (Ctrl+F or the side
// column's button, the lessons found with their chapters, Enter, the arrows, Esc bringing
// the tree back), the teachers by name and the loaded articles by title. Every key goes
// to the window as the keyboard sends it.
class TestFind : public TestSupport::ShellTest {
    Q_OBJECT
    ServerProcess m_server;
    QQmlApplicationEngine *m_engine = nullptr;
    DHomeController *m_home = nullptr;
    QTemporaryDir m_media;

    DCourseVideosScreenState *screenState()
    {
        QQuickItem *page = item("DCourseVideosListScreen");
        return page ? page->property("screenState").value<DCourseVideosScreenState *>() : nullptr;
    }
    DPurchasedCourseVideosController *controller() { return registry().find<DPurchasedCourseVideosController>(); }
    QQuickItem *tree() { return item("lessonList"); }
    LessonSearch *search()
    {
        QQuickItem *finder = item("lessonFinder");
        return finder ? finder->property("search").value<LessonSearch *>() : nullptr;
    }
    QQuickItem *field(const QString &name)
    {
        QQuickItem *outer = item(name);
        return outer ? find(outer, "findField") : nullptr;
    }

    // Characters as a keyboard of their script sends them: a key event with the text.
    void type(const QString &text)
    {
        for (const QChar character : text)
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
    void clearField()
    {
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
    }
    void ctrlF() { QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier); }

    // The titles of the lessons found, in order.
    QStringList found()
    {
        QStringList titles;
        const LessonSearchModel *results = search()->results();
        for (int r = 0; r < results->rowCount(); ++r)
            titles << results->get(r).value("title").toString();
        return titles;
    }
    // What the tree shows: each row's kind, title and whether it is open.
    QStringList treeRows()
    {
        QStringList rows;
        const ContentRowsModel *model = screenState()->rows();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QVariantMap row = model->get(r);
            rows << QStringLiteral("%1 %2 %3")
                        .arg(row.value("kind").toInt())
                        .arg(row.value("title").toString())
                        .arg(row.value("expanded").toBool());
        }
        return rows;
    }
    int treeRowTitled(const QString &title)
    {
        const ContentRowsModel *model = screenState()->rows();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->get(r).value("title").toString() == title)
                return r;
        }
        return -1;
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
        QTRY_VERIFY(!controller()->isSwitchingLesson());
    }
    void openTeachers()
    {
        click(item("teachersCard"));
        QTRY_VERIFY(shown("DesktopAllInstructorsScreen"));
        QTRY_COMPARE(registry().find<HomeDataController>()->instructors().size(), 8);
        QTRY_VERIFY(shown("instructorTile7"));
        settle();
    }
    void openBlog()
    {
        registry().remove<BlogsController>();
        click(item("blogsCard"));
        QTRY_VERIFY(shown("BlogScreen"));
        QTRY_VERIFY(!registry().find<BlogsController>()->isBlogsLoading());
        settle();
    }
    QStringList tileNames()
    {
        QStringList names;
        QQuickItem *grid = item("instructorGrid");
        for (int i = 0; i < grid->property("count").toInt(); ++i) {
            QQuickItem *tile = item("instructorTile" + QString::number(i));
            names << (tile ? tile->property("fullName").toString() : QString());
        }
        return names;
    }

    // Short HLS lessons and the PDF files the demo names.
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
                pdf.write("%PDF-1.4\n%%EOF\n");
            } else if (fields[0] == "hls") {
                const QString dir = m_media.filePath("hls/" + QString::fromUtf8(fields[1]));
                QDir().mkpath(dir);
                if (!TestSupport::runFfmpeg({"-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc2=size=320x180:rate=25",
                                             "-t",
                                             "6",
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
        QVERIFY(m_media.isValid());
        QVERIFY(prepareMedia());
        QVERIFY(m_server.start(QStringLiteral("find-lists-key-0039"), {"--media", m_media.path()}));
        // The server is the platform: its origin prefixes the PDF paths and is the Referer of
        // the streams.
        const QString config = m_media.filePath("client.json");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json{{"apiBaseUrl", m_server.apiBase().toStdString()},
                                                  {"apiKey", "find-lists-key-0039"},
                                                  {"webOrigin", m_server.origin().toStdString()},
                                                  {"speedTestUrl", (m_server.origin() + "/5MB.bin").toStdString()}}
                                                 .dump()));
        file.close();
        QCOMPARE(AppConfig::instance().load(config), QString());
        AppConfig::instance().setBadgeIconOrigin(m_server.origin());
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
    }
    void cleanup()
    {
        backToShell();
        if (TranslationService::instance()->language() != QLatin1String("ar"))
            TranslationService::instance()->setLanguage(QStringLiteral("ar"));
    }

    // What a reader types, against the course's titles: the lessons found in the tree's
    // order (groups and chapters are not lessons), with their chapters, the words marked.
    void findingLessons_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("course");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("lessons");
        QTest::addColumn<QString>("chapter"); // the first one's

        QTest::newRow("ha for ta marbuta")
            << "ar" << kNoVideoCourse << "قائمه القراءه" << QStringList{"قائمة القراءة"} << "القراءة";
        QTest::newRow("two found, in the tree's order, one in a group")
            << "ar" << kNoVideoCourse << "ورقه" << QStringList{"ورقة الملخص", "ورقة تدريب"} << "القراءة";
        QTest::newRow("tashkeel typed; the group of the same word is no lesson")
            << "ar" << kNoVideoCourse << "تَمَارِين" << QStringList{"تمارين الوحدة"} << "التدريب";
        QTest::newRow("tatweel typed") << "ar" << kDeepVideoCourse << "الفيديـــو" << QStringList{"الفيديو العميق"}
                                       << "الفصل الأول";
        QTest::newRow("a lesson by its number in Arabic-Indic digits")
            << "ar" << kBulkCourse << "١٧.٢٥" << QStringList{"الدرس 17.25"} << "الفصل 17";
        QTest::newRow("words in any order")
            << "ar" << kBulkCourse << "25 درس 40.2" << QStringList{"الدرس 40.25"} << "الفصل 40";
        QTest::newRow("nothing found") << "ar" << kNoVideoCourse << "الفيزياء" << QStringList{} << "";
        QTest::newRow("English, another case")
            << "en" << kNoVideoCourse << "SHEET" << QStringList{"Summary sheet", "Practice sheet"} << "Reading";
    }
    void findingLessons()
    {
        QFETCH(QString, language);
        QFETCH(qint64, course);
        QFETCH(QString, query);
        QFETCH(QStringList, lessons);
        QFETCH(QString, chapter);
        TranslationService::instance()->setLanguage(language);
        openBought(course);
        QVERIFY(tree()->hasActiveFocus());
        ctrlF();
        QQuickItem *input = field("lessonFindField");
        QTRY_VERIFY(input && input->hasActiveFocus());
        type(query);
        QCOMPARE(input->property("text").toString(), query);
        QCOMPARE(found(), lessons);
        QTRY_COMPARE(tree()->isVisible(), false);
        if (lessons.isEmpty()) {
            QTRY_VERIFY(shown("noLessonsFound"));
            QVERIFY(!shown("foundLessons"));
            return;
        }
        QTRY_VERIFY(shown("foundLessons"));
        QVERIFY(!shown("noLessonsFound"));
        // The first lesson found: its title marked, its chapter's title under it.
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = shown("foundLessonRow")));
        const QVariantMap row = search()->results()->get(0);
        QVERIFY2(row.value("markedTitle").toString().contains("<span style=\"background-color:"),
                 qPrintable(row.value("markedTitle").toString()));
        QCOMPARE(find(first, "foundLessonChapter")->property("text").toString(), chapter);
        QCOMPARE(find(first, "foundLessonRing")->isVisible(), true);
        grab(QStringLiteral("find-%1").arg(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));
    }

    // Enter opens the first lesson found, or the one chosen with the arrows; the tree comes
    // back with it current and the way to it open, and the keyboard goes back to the tree.
    void enterAndTheArrows()
    {
        openBought(kBulkCourse);
        // The first chapter is open for the first video; the twelfth is closed.
        const int twelfth = treeRowTitled("الفصل 12");
        QVERIFY(twelfth > 0);
        QCOMPARE(screenState()->rows()->get(twelfth).value("expanded").toBool(), false);

        ctrlF();
        QTRY_VERIFY(field("lessonFindField")->hasActiveFocus());
        // The rows found change by runs removed and inserted as the words change: the model's
        // bookkeeping is checked all along.
        QAbstractItemModelTester tester(search()->results(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        type("الدرس ١٢.١");
        QCOMPARE(found().size(), 11); // 12.1 and 12.10 to 12.19
        QCOMPARE(found().first(), "الدرس 12.1");
        // A key taken back brings back the lessons it had left out, in their places.
        key(Qt::Key_Backspace);
        QStringList twelfthChapter;
        for (int l = 1; l <= 25; ++l)
            twelfthChapter << QStringLiteral("الدرس 12.%1").arg(l);
        QCOMPARE(found(), twelfthChapter);
        type("١");
        QCOMPARE(found().size(), 11);
        QQuickItem *results = item("foundLessons");
        QCOMPARE(results->property("currentIndex").toInt(), 0);
        // Up at the top stays there; Down moves, to the end and no further.
        key(Qt::Key_Up);
        QCOMPARE(results->property("currentIndex").toInt(), 0);
        key(Qt::Key_Down);
        QCOMPARE(results->property("currentIndex").toInt(), 1);
        for (int i = 0; i < 12; ++i)
            key(Qt::Key_Down);
        QCOMPARE(results->property("currentIndex").toInt(), 10);
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        QCOMPARE(results->property("currentIndex").toInt(), 8);
        const QVariant chosen = search()->results()->get(8).value("itemId");
        QCOMPARE(search()->results()->get(8).value("title").toString(), "الدرس 12.17");
        key(Qt::Key_Return);
        QTRY_COMPARE(controller()->selectedLessonIdValue(), chosen);
        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(!shown("lessonFindField"));
        QCOMPARE(search()->query(), QString());
        QVERIFY(tree()->hasActiveFocus());
        QCOMPARE(screenState()->rows()->get(twelfth).value("expanded").toBool(), true);
        const int row = tree()->property("currentIndex").toInt();
        QCOMPARE(screenState()->rows()->get(row).value("itemId"), chosen);
        QTRY_VERIFY(shown("HlsVideoPlayer"));

        // Without the arrows, Enter opens the first lesson found.
        QTRY_VERIFY(!controller()->isSwitchingLesson());
        ctrlF();
        QTRY_VERIFY(field("lessonFindField")->hasActiveFocus());
        type("٣٣.٢٥");
        QCOMPARE(found(), QStringList{"الدرس 33.25"});
        const QVariant first = search()->results()->get(0).value("itemId");
        key(Qt::Key_Enter);
        QTRY_COMPARE(controller()->selectedLessonIdValue(), first);
        QCOMPARE(screenState()->rows()->get(tree()->property("currentIndex").toInt()).value("itemId"), first);

        // A click on a lesson found opens it too; the way to a lesson two groups deep opens.
        backToShell();
        openBought(kDeepVideoCourse);
        const int outer = treeRowTitled("الدرس الخارجي");
        screenState()->setExpanded(outer, false);
        QCOMPARE(treeRowTitled("الفيديو العميق"), -1);
        click(item("findLessonButton"));
        QTRY_VERIFY(field("lessonFindField")->hasActiveFocus());
        type("العميق");
        QQuickItem *deep = nullptr;
        QTRY_VERIFY((deep = shown("foundLessonRow")));
        click(deep);
        QTRY_VERIFY(shown("lessonList"));
        const int video = treeRowTitled("الفيديو العميق");
        QVERIFY(video > 0);
        QCOMPARE(screenState()->rows()->get(video).value("depth").toInt(), 2);
        QCOMPARE(tree()->property("currentIndex").toInt(), video);
    }

    // Esc closes the field and brings the tree back as it was: the same tiles open, the
    // same current row and place, the same lesson selected. The keys typed in the field
    // are text, not the player's.
    void escapeBringsTheTreeBack()
    {
        openBought(kBulkCourse);
        QTRY_VERIFY(shown("HlsVideoPlayer"));
        // The student's tree: two more chapters open, a row far down current, scrolled to it.
        screenState()->setExpanded(treeRowTitled("الفصل 3"), true);
        screenState()->setExpanded(treeRowTitled("الفصل 2"), true);
        const int current = treeRowTitled("الدرس 3.7");
        tree()->setProperty("currentIndex", current);
        QMetaObject::invokeMethod(tree(), "positionViewAtIndex", Q_ARG(int, current), Q_ARG(int, 1 /* Center */));
        QTest::qWait(100);
        const QStringList rowsBefore = treeRows();
        const qreal contentY = tree()->property("contentY").toReal();
        QVERIFY(contentY > 0);
        const QVariant selected = controller()->selectedLessonIdValue();
        QVERIFY(selected.isValid());
        QObject *player = shown("HlsVideoPlayer")->property("player").value<QObject *>();

        click(item("findLessonButton"));
        QTRY_VERIFY(field("lessonFindField")->hasActiveFocus());
        QVERIFY(KeyBindings::instance()->activeContexts().contains("findField"));
        // F is full screen and M mute over the lesson, but not in the field.
        QTest::keyClick(m_window, 'f');
        QTest::keyClick(m_window, 'm');
        QCOMPARE(field("lessonFindField")->property("text").toString(), "fm");
        QVERIFY(!shown("HlsVideoPlayer")->property("fullScreen").toBool());
        QVERIFY(!player->property("muted").toBool());
        clearField();
        type("الدرس 3");
        QTRY_VERIFY(shown("foundLessons"));
        key(Qt::Key_Down);
        key(Qt::Key_Escape);

        QTRY_VERIFY(shown("lessonList"));
        QVERIFY(!shown("lessonFindField"));
        QVERIFY(!KeyBindings::instance()->activeContexts().contains("findField"));
        QVERIFY(shown("DCourseVideosListScreen")); // Esc closed the field, not the screen
        QCOMPARE(treeRows(), rowsBefore);
        QCOMPARE(tree()->property("currentIndex").toInt(), current);
        QCOMPARE(tree()->property("contentY").toReal(), contentY);
        QCOMPARE(controller()->selectedLessonIdValue(), selected);
        QVERIFY(tree()->hasActiveFocus());

        // Opened again, the field starts empty; a query of marks alone keeps the tree.
        ctrlF();
        QTRY_VERIFY(field("lessonFindField")->hasActiveFocus());
        QCOMPARE(field("lessonFindField")->property("text").toString(), QString());
        type("ً");
        QVERIFY(!search()->filtering());
        QVERIFY(shown("lessonList"));
        // The close button does what Esc does.
        click(item("findClose"));
        QTRY_VERIFY(!shown("lessonFindField"));
        QCOMPARE(treeRows(), rowsBefore);
        // The screen's Esc is back.
        key(Qt::Key_Escape);
        settle();
        QVERIFY(!Navigator::instance().routes().contains(QStringLiteral("/dektop-course-videos")));
    }

    // The teachers' grid by name, with the same matching: ى typed as ي and أ as ا; the
    // arrows and Enter open a teacher's card; Esc brings back every teacher, the current
    // one as it was.
    void teachersByName()
    {
        openTeachers();
        QQuickItem *grid = item("instructorGrid");
        const QStringList all = tileNames();
        QCOMPARE(all.size(), 8);
        grid->setProperty("currentIndex", 5);
        ctrlF();
        QQuickItem *input = field("teacherFindField");
        QTRY_VERIFY(input && input->hasActiveFocus());
        type("ليلي");
        QTRY_COMPARE(tileNames(), QStringList{"د. ليلى منصور"});
        clearField();
        type("ا. ");
        QStringList expected;
        for (const QString &name : all) {
            if (name.startsWith(QStringLiteral("أ. ")))
                expected << name;
        }
        QVERIFY(expected.size() >= 2);
        QTRY_COMPARE(tileNames(), expected);
        QCOMPARE(grid->property("currentIndex").toInt(), 0);
        key(Qt::Key_Down);
        QCOMPARE(grid->property("currentIndex").toInt(), 1);
        key(Qt::Key_Return);
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = shown("instructorDialogClose")));
        QTRY_VERIFY(shown("instructorDialogName"));
        QCOMPARE(item("instructorDialogName")->property("text").toString(), expected.at(1));
        click(close);
        QTRY_VERIFY(!shown("instructorDialogClose"));
        // The keyboard is back in the field.
        QTRY_VERIFY(input->hasActiveFocus());
        clearField();
        type("الفيزياء");
        QTRY_VERIFY(shown("noTeachersFound"));
        key(Qt::Key_Escape);
        QTRY_COMPARE(tileNames(), all);
        QVERIFY(!shown("teacherFindField"));
        QCOMPARE(grid->property("currentIndex").toInt(), 5);
        QVERIFY(grid->hasActiveFocus());
        QVERIFY(shown("DesktopAllInstructorsScreen"));
    }

    // The loaded articles by title: the search asks for no further page, Enter opens the
    // article found, and Esc brings back every article loaded.
    void articlesByTitle()
    {
        openBlog();
        BlogsController *blogs = registry().find<BlogsController>();
        const int loaded = int(blogs->blogs().size());
        QVERIFY(loaded > 0);
        QStringList wanted;
        for (const BlogModel &article : blogs->blogs()) {
            if (article.title && article.title->contains(QStringLiteral("مجانية")))
                wanted << *article.title;
        }
        QCOMPARE(wanted.size(), 1);
        click(item("findArticleButton"));
        QQuickItem *input = field("articleFindField");
        QTRY_VERIFY(input && input->hasActiveFocus());
        const qint64 seq = m_server.lastSeq();
        type("مجانيه");
        QQuickItem *list = item("blogList");
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QTRY_VERIFY(shown("blogCard0"));
        QCOMPARE(item("blogCard0")->property("article").value<QObject *>()->property("title").toString(),
                 wanted.first());
        // Scrolled to its end, the short list asks for no page.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTest::qWait(400);
        QCOMPARE(m_server.apiTargetsSince(seq, "blogs?"), QStringList());
        QCOMPARE(int(blogs->blogs().size()), loaded);
        key(Qt::Key_Return);
        QTRY_VERIFY(shown("BlogDetailsScreen"));
        settle();
        Navigator::instance().back();
        settle();
        QTRY_VERIFY(shown("BlogScreen"));
        // Back from the article: the search as it was, with the keyboard.
        QCOMPARE(list->property("count").toInt(), 1);
        QTRY_VERIFY(input->hasActiveFocus());
        // Ctrl+F again selects the words typed: the next ones replace them.
        ctrlF();
        type("لا يوجد مقال بهذا العنوان");
        QTRY_VERIFY(shown("noArticlesFound"));
        QVERIFY(!shown("blogEmptyState"));
        key(Qt::Key_Escape);
        QTRY_COMPARE(list->property("count").toInt(), loaded);
        QVERIFY(!shown("articleFindField"));
        QVERIFY(list->hasActiveFocus());
    }

    // Both languages at the smallest window and full HD: the field, the lessons found and
    // their chapters whole and inside the side column, every control named.
    void layouts_data() { TestSupport::addLayoutRows(); }
    void layouts()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        const QString tag = language + "-" + QString::number(size.width());
        TranslationService::instance()->setLanguage(language);
        resize(size.width(), size.height());
        openBought(kNoVideoCourse);
        checkWhole(item("lessonsHeading"), "heading");
        const QRectF column = sceneBox(tree()).adjusted(-0.5, -0.5, 0.5, 0.5);
        QVERIFY(column.contains(sceneBox(item("findLessonButton"))) || sceneBox(item("findLessonButton")).left() >= 0);
        grab(tag + "-find-closed");
        ctrlF();
        type(language == "ar" ? "ورقه" : "sheet");
        QTRY_VERIFY(shown("foundLessonRow"));
        QTest::qWait(300);
        const QRectF fieldBox = sceneBox(item("lessonFindField"));
        QVERIFY2(fieldBox.left() >= column.left() && fieldBox.right() <= column.right(),
                 qPrintable(QStringLiteral("%1..%2 in %3..%4")
                                .arg(fieldBox.left())
                                .arg(fieldBox.right())
                                .arg(column.left())
                                .arg(column.right())));
        checkWhole(item("foundLessonTitle"), "found title");
        checkWhole(item("foundLessonChapter"), "found chapter");
        const QRectF rowBox = sceneBox(item("foundLessonRow"));
        QVERIFY(rowBox.left() >= column.left() && rowBox.right() <= column.right());
        grab(tag + "-find-lessons");
        checkAccessibleTree(tag + " lessons found");
        clearField();
        type("zzz");
        QTRY_VERIFY(shown("noLessonsFound"));
        checkWhole(item("noLessonsFound"), "nothing found");
        grab(tag + "-find-none");
        backToShell();

        openTeachers();
        ctrlF();
        // The teachers as they were fetched (in the language of that time).
        const QString name = tileNames().first();
        type(name.section(' ', -1));
        QTRY_VERIFY(item("instructorGrid")->property("count").toInt() >= 1);
        QVERIFY(tileNames().contains(name));
        QTest::qWait(300);
        grab(tag + "-find-teachers");
        checkAccessibleTree(tag + " teachers found");
        backToShell();

        openBlog();
        ctrlF();
        QTRY_VERIFY(shown("articleFindField"));
        type(language == "ar" ? "الطالب" : "student");
        QTest::qWait(300);
        grab(tag + "-find-articles");
        checkAccessibleTree(tag + " articles found");
        backToShell();
        TranslationService::instance()->setLanguage("ar");
        resize(950, 750);
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestFind test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_find.moc"
