#include "app/startup.h"
#include "core/appconfig.h"
#include "core/navigator.h"
#include "core/screenutil.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/catalogue/homedatacontroller.h"
#include "features/catalogue/sharedcoursescontroller.h"
#include "features/home/dhomecontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using json = nlohmann::ordered_json;

// The course chooser, the course grids and the instructors, drawn by the real shell
// against the local platform server, signed in as the demo student with seven purchases.
class TestCatalogueScreens : public TestSupport::ShellTest {
    Q_OBJECT
    ServerProcess m_server;
    QQmlApplicationEngine *m_engine = nullptr;
    DHomeController *m_home = nullptr;
    SharedCoursesController *m_catalogue = nullptr;
    // The catalogue requests the client sent on its own after start-up, in order.
    QStringList m_startupCatalogue;
    QTemporaryDir m_media;

    QPoint centreOf(QQuickItem *target)
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    qint64 lastSeq() { return m_server.lastSeq(); }
    QStringList targetsSince(qint64 seq, const QString &part) { return m_server.apiTargetsSince(seq, part); }
    void openChooser()
    {
        click(item("continueButton"));
        QTRY_VERIFY(shown("DesktopAllCoursesScreen"));
        // The pointer leaves the spot of the banner's button, where a card may now lie.
        QTest::mouseMove(m_window, QPoint(5, m_window->height() - 5));
        settle();
    }
    // The grid cells of a screen, in model order.
    QList<QQuickItem *> cells(const QString &prefix, int count)
    {
        QList<QQuickItem *> found;
        for (int i = 0; i < count; ++i)
            found << item(prefix + QString::number(i));
        return found;
    }
    void openInstructors()
    {
        click(item("teachersCard"));
        QTRY_VERIFY(shown("DesktopAllInstructorsScreen"));
        auto *home = registry().find<HomeDataController>();
        QTRY_COMPARE(home->instructors().size(), 8);
        QTRY_VERIFY(shown("instructorTile7"));
        settle();
    }
    QQuickItem *dialogCard() { return shown("instructorDialogClose"); }
    // The instructors come shuffled: a tile may lie below the window until scrolled to. Contain
    // (4) scrolls until the whole tile shows; Visible (3) leaves a tile that only peeks in.
    void showTile(int index)
    {
        QMetaObject::invokeMethod(item("instructorGrid"), "positionViewAtIndex", Q_ARG(int, index),
                                  Q_ARG(int, 4 /* GridView.Contain */));
        QQuickItem *tile = item("instructorTile" + QString::number(index));
        QTRY_VERIFY(tile && sceneBox(tile).bottom() <= m_window->height() && sceneBox(tile).top() >= 0);
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        // Every picture the demo names, as a plain coloured square: no picture fails to load.
        QVERIFY(m_media.isValid());
        QVERIFY(writeDemoPictures(m_media.path()));
        QVERIFY(m_server.start(QStringLiteral("catalogue-screens-key-0011"), {"--media", m_media.path()}));
        QCOMPARE(AppConfig::instance().load(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../config/lumeno.json")), QString());
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("catalogue-screens-key-0011"));
        Startup::prepare();
        m_home = registry().find<DHomeController>();
        m_catalogue = registry().find<SharedCoursesController>();
        registry().find<HiveServices>()->setToken(TestSupport::logIn());
        const qint64 beforeWindow = lastSeq();
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QTRY_VERIFY(m_catalogue->isCatalogueLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!m_catalogue->isCatalogueLoading(), 10000);
        for (const QString &target : targetsSince(beforeWindow, "/api/development/")) {
            if (target.startsWith("courses?") || target == "featured-courses" || target == "pakages")
                m_startupCatalogue << target;
        }
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        m_home->fetchPurchasedCourses();
        QTRY_COMPARE(m_home->purchasedCourses().size(), 7);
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

    // The client fetched the catalogue once, on its own, after the first frame.
    void theCatalogueAtStart()
    {
        // They run side by side: the server may list them in any order.
        QStringList expected{"pakages",
                             "featured-courses",
                             "courses?offset=0&limit=10&free=1",
                             "courses?offset=0&limit=10&sort=newest",
                             "courses?offset=0&limit=10&sort=best_rates",
                             "courses?offset=0&limit=10&sort=bestsellers"};
        QStringList sent = m_startupCatalogue;
        expected.sort();
        sent.sort();
        QCOMPARE(sent, expected);
        QCOMPARE(m_catalogue->freeClasses().size(), 5);
    }

    // The chooser's two looks, by the width its row of cards has.
    void chooserSizes_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<qreal>("designHeight");
        QTest::addColumn<qreal>("gap");
        // The body keeps a margin of 40 on each side.
        QTest::newRow("1300 for the cards") << 1380 << 800.0 << 48.0;
        QTest::newRow("1200 for the cards") << 1280 << 560.0 << 24.0;
        QTest::newRow("the smallest window") << 950 << 560.0 << 24.0;
    }
    void chooserSizes()
    {
        QFETCH(int, windowWidth);
        QFETCH(qreal, designHeight);
        QFETCH(qreal, gap);
        resize(windowWidth, 900);
        openChooser();
        QQuickItem *page = item("DesktopAllCoursesScreen");
        QCOMPARE(page->property("rowWidth").toReal(), windowWidth - 80.0);
        QCOMPARE(page->property("gap").toReal(), gap);
        QCOMPARE(page->property("pictureHeight").toReal(), designHeight * ScreenUtil::instance()->scaleHeight());
        QQuickItem *free = item("freeCoursesCard");
        QQuickItem *mine = item("myCoursesCard");
        QCOMPARE(free->width(), mine->width());
        const QRectF freeBox = sceneBox(free);
        const QRectF myBox = sceneBox(mine);
        QCOMPARE(std::max(freeBox.left(), myBox.left()) - std::min(freeBox.right(), myBox.right()), gap);
        // Arabic first: the free courses on the right, the start side.
        QVERIFY(freeBox.left() > myBox.left());
        // The pictures fit their cards, whole.
        for (QQuickItem *card : {free, mine}) {
            QQuickItem *picture = find(card, "courseCardPicture");
            QVERIFY(picture->height() <= page->property("pictureHeight").toReal() + 0.5);
            QVERIFY(sceneBox(card).contains(sceneBox(picture)));
            checkWhole(find(card, "courseCardTitle"), "card title");
        }
        resize(950, 750);
    }

    // The pointer over a chooser card: the border turns to the primary colour over 200 ms,
    // and back when it leaves.
    void chooserHover()
    {
        openChooser();
        QQuickItem *card = item("freeCoursesCard");
        QQuickItem *face = find(card, "courseCardFace");
        QObject *border = face->property("border").value<QObject *>();
        QVERIFY(border);
        const QColor rest = border->property("color").value<QColor>();
        QCOMPARE(border->property("width").toReal(), 1.5);
        QTest::mouseMove(m_window, centreOf(card));
        QTRY_VERIFY(card->property("isHovered").toBool());
        // Watched until it settles: it passes through widths between the two (a single look
        // at a fixed moment fails when a busy machine delays the animation's ticks).
        bool between = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const qreal width = border->property("width").toReal();
                between = between || (width > 1.5 && width < 2.5);
                return width == 2.5;
            },
            5000));
        QVERIFY(between);
        QCOMPARE(border->property("color").value<QColor>(), QColor("#762D51"));
        QTest::mouseMove(m_window, QPoint(5, m_window->height() - 5));
        QTRY_COMPARE(border->property("width").toReal(), 1.5);
        QCOMPARE(border->property("color").value<QColor>(), rest);
    }

    // "دوراتي" without purchases: an empty state that leads to the free courses, in both
    // languages.
    void myCoursesWithoutPurchases_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void myCoursesWithoutPurchases()
    {
        QFETCH(QString, language);
        auto *store = registry().find<HiveServices>();
        const QString token = store->getToken().value_or(QString());
        const auto restore = qScopeGuard([this, store, token] {
            store->setToken(token);
            TestSupport::await(m_home->fetchPurchasedCourses());
            TranslationService::instance()->setLanguage("ar");
        });
        store->setToken(TestSupport::logIn(QStringLiteral("7701234567"), QStringLiteral("964")));
        TestSupport::await(m_home->fetchPurchasedCourses());
        QCOMPARE(m_home->purchasedCourses().size(), 0);
        TranslationService::instance()->setLanguage(language);
        openChooser();
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("DesktopCourseScreen"));
        QTRY_VERIFY(shown("myCoursesEmpty"));
        settle();
        QCOMPARE(find(item("myCoursesEmpty"), "emptyStateTitle")->property("text").toString(),
                 TranslationService::instance()->text("noCoursesYet"));
        checkAccessibleTree("my courses, empty");
        click(item("browseFreeCoursesButton"));
        QTRY_VERIFY(shown("DesktopFreeCoursesScreen"));
        settle();
    }

    // "دوراتي" with the purchases loaded: the grid at once, nothing fetched; seven cards
    // fill two rows of three and one cell of a third.
    void myCoursesGrid()
    {
        openChooser();
        const qint64 before = lastSeq();
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("DesktopCourseScreen"));
        settle();
        QCOMPARE(item("appBarTitle") ? shown("DesktopCourseScreen") != nullptr : false, true);
        QCOMPARE(targetsSince(before, "purchases"), QStringList{});
        QVERIFY(!shown("courseGridLoading"));
        const QList<QQuickItem *> grid = cells("courseCell", 7);
        for (QQuickItem *cell : grid)
            QVERIFY(cell);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(grid[i]->y(), grid[i - i % 3]->y());
            QCOMPARE(grid[i]->x(), grid[i % 3]->x());
        }
        QVERIFY(grid[3]->y() > grid[0]->y() && grid[6]->y() > grid[3]->y());
        QVERIFY(!item("courseCell7"));
        QQuickItem *panel = find(grid[0], "coursePanel");
        QVERIFY(qAbs(panel->width() - 1.4 * panel->height()) < 0.5);
        const qreal columnGap =
            sceneBox(find(grid[0], "coursePanel")).left() - sceneBox(find(grid[1], "coursePanel")).right();
        const qreal rowGap =
            sceneBox(find(grid[3], "coursePanel")).top() - sceneBox(find(grid[0], "coursePanel")).bottom();
        QVERIFY2(qAbs(columnGap - rowGap) < 1.5, qPrintable(QString("%1 %2").arg(columnGap).arg(rowGap)));
        QQuickItem *bar = item("courseGridScrollBar");
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->property("policy").toInt(), 2 /* ScrollBar.AlwaysOn */);
        // A card shows its bought course.
        QCOMPARE(find(grid[0], "courseTitle")->property("text").toString(),
                 m_home->purchasedCourses().first().webinar->title.value_or(QString()));
    }

    // A card shows its course's "progress_percent" as a bar under the title, kept within 0
    // to 100, and read by screen readers; a course without the field shows none.
    void progressOnCards()
    {
        // The seven purchases as the server sent them, each course with a share of the table
        // (nothing: no key at all).
        const QList<json> shares = {40, nullptr, json(json::value_t::discarded), 150, -20, 0, 100};
        const QList<int> expected = {40, -1, -1, 100, 0, 0, 100};
        json purchases = json::array();
        const QList<PurchaseCourseModel> held = m_home->purchasedCourses();
        QCOMPARE(held.size(), shares.size());
        for (int i = 0; i < held.size(); ++i) {
            QVERIFY(held.at(i).webinar);
            json purchase = json::parse(held.at(i).toJson());
            if (shares.at(i).is_discarded())
                purchase["webinar"].erase("progress_percent");
            else
                purchase["webinar"]["progress_percent"] = shares.at(i);
            purchases.push_back(purchase);
        }
        const json answer = {{"success", true}, {"data", {{"purchases", purchases}, {"count", purchases.size()}}}};
        QCOMPARE(m_server
                     .control("POST", "/control/faults",
                              json{{"path", "purchases"}, {"status", 200}, {"body", answer}, {"times", 1}})
                     .status,
                 200);
        const auto restore = qScopeGuard([this] { TestSupport::await(m_home->fetchPurchasedCourses()); });
        TestSupport::await(m_home->fetchPurchasedCourses());
        QCOMPARE(m_home->purchasedCourses().size(), 7);
        openChooser();
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("courseCell6"));
        settle();
        for (int i = 0; i < expected.size(); ++i) {
            QQuickItem *card = item("courseCard" + QString::number(i));
            QQuickItem *bar = find(card, "courseProgressBar");
            const QString tag = QString::number(i);
            QCOMPARE(bar->isVisible(), expected.at(i) >= 0);
            const QString description = QAccessible::queryAccessibleInterface(card)->text(QAccessible::Description);
            if (expected.at(i) < 0) {
                QCOMPARE(description, QString());
                continue;
            }
            QQuickItem *fill = find(bar, "thinBarFill");
            QTRY_VERIFY2(qAbs(fill->width() - bar->width() * expected.at(i) / 100.0) < 0.5, qPrintable(tag));
            QCOMPARE(description,
                     TranslationService::instance()
                         ->text("courseReadShare")
                         .replace("%1", QLocale(QStringLiteral("ar")).toString(expected.at(i))));
            // Under the title, inside the card.
            QVERIFY2(TestSupport::overlapFault(bar, find(card, "courseTitle")).isEmpty(), qPrintable(tag));
            QVERIFY(sceneBox(card).contains(sceneBox(bar)));
            QVERIFY(sceneBox(bar).top() >= sceneBox(find(card, "courseTitle")).bottom() - 0.5);
        }
    }

    // Opening "دوراتي" with no purchases held fetches them, with the loading animation meanwhile.
    void myCoursesWhenEmpty()
    {
        auto *purchases = static_cast<RecordList<PurchaseCourseModel> *>(m_home->purchasedCoursesModel());
        purchases->replaceAll({});
        QCOMPARE(
            m_server.control("POST", "/control/faults", json{{"path", "purchases"}, {"delay_ms", 800}, {"times", 1}})
                .status,
            200);
        const qint64 before = lastSeq();
        openChooser();
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("courseGridLoading"));
        QVERIFY(!shown("courseGrid"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("courseGrid"), 5000);
        QCOMPARE(m_home->purchasedCourses().size(), 7);
        QCOMPARE(targetsSince(before, "purchases").size(), 1);
        QTRY_VERIFY(shown("courseCell6"));
    }

    // The free courses: filled already, nothing is asked; a click opens the course route
    // with the course wrapped as a purchase.
    void freeCoursesOpenLikeBoughtOnes()
    {
        openChooser();
        const qint64 before = lastSeq();
        click(item("freeCoursesCard"));
        QTRY_VERIFY(shown("DesktopFreeCoursesScreen"));
        settle();
        QCOMPARE(targetsSince(before, "/api/development/courses"), QStringList{});
        QTRY_VERIFY(shown("courseCell4"));
        QVERIFY(!item("courseCell5"));
        const CourseModel course = m_catalogue->freeClasses().at(1);
        click(item("courseCard1"));
        QTRY_COMPARE(Navigator::instance().currentRoute(), QStringLiteral("/dektop-course-videos"));
        QTRY_VERIFY(shown("DCourseVideosListScreen"));
        const QVariant argument = item("DCourseVideosListScreen")->property("routeArgument");
        QVERIFY(argument.canConvert<PurchaseCourseModel>());
        const auto purchase = argument.value<PurchaseCourseModel>();
        QCOMPARE(purchase.id, course.id);
        QCOMPARE(purchase.webinarId, course.id);
        QCOMPARE(purchase.webinar, std::optional<CourseModel>(course));
    }

    // With the free list empty the screen asks for it again.
    void freeCoursesWhenEmpty()
    {
        static_cast<RecordList<CourseModel> *>(m_catalogue->freeClassesModel())->replaceAll({});
        const qint64 before = lastSeq();
        openChooser();
        click(item("freeCoursesCard"));
        QTRY_VERIFY(shown("DesktopFreeCoursesScreen"));
        QTRY_COMPARE(m_catalogue->freeClasses().size(), 5);
        QCOMPARE(targetsSince(before, "/api/development/courses"), QStringList{"courses?offset=0&limit=10&free=1"});
        QVERIFY(!m_catalogue->isCatalogueLoading());
        QTRY_VERIFY(shown("courseCell4"));
    }

    // The pointer over a course card blurs and darkens its picture behind the play icon
    // and raises the card; leaving restores it.
    void courseCardHover()
    {
        openChooser();
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("courseCard0"));
        settle();
        QQuickItem *card = item("courseCard0");
        QCOMPARE(card->property("elevation").toReal(), 2.0);
        for (const char *name : {"coursePictureBlur", "coursePictureShade", "coursePlayIcon"})
            QVERIFY(!find(card, name)->isVisible());
        QTest::mouseMove(m_window, centreOf(card));
        QTRY_VERIFY(card->property("isHovered").toBool());
        QCOMPARE(card->property("elevation").toReal(), 8.0);
        QVERIFY(find(card, "coursePlayIcon")->isVisible());
        QCOMPARE(find(card, "coursePictureBlur")->property("deviation").toReal(), 5.0);
        QVERIFY(qAbs(find(card, "coursePictureShade")->property("color").value<QColor>().alphaF() - 0.2) < 0.01);
        QTest::mouseMove(m_window, QPoint(5, m_window->height() - 5));
        QTRY_VERIFY(!card->property("isHovered").toBool());
        QCOMPARE(card->property("elevation").toReal(), 2.0);
        QVERIFY(!find(card, "coursePlayIcon")->isVisible());
    }

    // The whole way by keyboard: the chooser's cards by arrow and Enter, the grid by arrows,
    // Enter on a card opens its course, Esc goes back.
    void byKeyboard()
    {
        // Enter on the home page's "متابعة" opens the chooser.
        item("continueButton")->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        QTRY_VERIFY(shown("DesktopAllCoursesScreen"));
        settle();
        QTRY_VERIFY(item("freeCoursesCard")->hasActiveFocus());
        // Arabic: the second card lies to the left.
        key(Qt::Key_Left);
        QVERIFY(item("myCoursesCard")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(shown("DesktopCourseScreen"));
        settle();
        QQuickItem *grid = item("courseGrid");
        QTRY_VERIFY(grid->hasActiveFocus());
        QCOMPARE(grid->property("currentIndex").toInt(), 0);
        key(Qt::Key_Down);
        QCOMPARE(grid->property("currentIndex").toInt(), 3);
        key(Qt::Key_Left);
        QCOMPARE(grid->property("currentIndex").toInt(), 4);
        QVERIFY(item("courseCard4")->property("focusRing").toBool());
        key(Qt::Key_Escape);
        settle();
        QTRY_VERIFY(shown("DesktopAllCoursesScreen"));
        key(Qt::Key_Escape);
        settle();
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});

        openChooser();
        key(Qt::Key_Return);
        QTRY_VERIFY(shown("DesktopFreeCoursesScreen"));
        settle();
        // Arabic: the next card lies to the left.
        key(Qt::Key_Left);
        QCOMPARE(item("courseGrid")->property("currentIndex").toInt(), 1);
        key(Qt::Key_Right);
        QCOMPARE(item("courseGrid")->property("currentIndex").toInt(), 0);
        key(Qt::Key_Return);
        QTRY_COMPARE(Navigator::instance().currentRoute(), QStringLiteral("/dektop-course-videos"));
        const auto purchase = item("DCourseVideosListScreen")->property("routeArgument").value<PurchaseCourseModel>();
        QCOMPARE(purchase.webinarId, m_catalogue->freeClasses().at(0).id);
    }

    // The teachers: registered by the card, fetched once; a second visit sends nothing.
    // 4 columns above 1400 pixels, 3 at 1400.
    void instructorsScreen()
    {
        resize(1401, 900);
        const qint64 before = lastSeq();
        openInstructors();
        QCOMPARE(targetsSince(before, "instructors").size(), 1);
        auto *home = registry().find<HomeDataController>();
        QCOMPARE(item("DesktopAllInstructorsScreen")->property("columns").toInt(), 4);
        // Fetched while the grid already had the keyboard: Down goes from the first card to
        // the one below it.
        QTRY_VERIFY(item("instructorGrid")->hasActiveFocus());
        QCOMPARE(item("instructorGrid")->property("currentIndex").toInt(), 0);
        key(Qt::Key_Down);
        QCOMPARE(item("instructorGrid")->property("currentIndex").toInt(), 4);
        QList<QQuickItem *> tiles = cells("instructorCell", 8);
        QCOMPARE(tiles[3]->y(), tiles[0]->y());
        QVERIFY(tiles[4]->y() > tiles[0]->y());
        QQuickItem *tile = find(tiles[0], "instructorTile0");
        QVERIFY(qAbs(tile->width() / tile->height() - 0.95) < 0.01);
        // The tiles follow the controller's order.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(find(tiles[i], "mentorName")->property("text").toString(),
                     home->instructors().at(i).fullName.value_or(QString()));
        resize(1400, 900);
        QCOMPARE(item("DesktopAllInstructorsScreen")->property("columns").toInt(), 3);
        tiles = cells("instructorCell", 8);
        QVERIFY(tiles[3]->y() > tiles[0]->y());
        QCOMPARE(tiles[3]->x(), tiles[0]->x());
        QCOMPARE(item("instructorsHeading")->property("text").toString(), QStringLiteral("تعرف على معلمينا"));

        backToShell();
        const QList<UserModel> first = home->instructors();
        const qint64 again = lastSeq();
        openInstructors();
        QCOMPARE(registry().find<HomeDataController>(), home);
        QCOMPARE(home->instructors(), first);
        QCOMPARE(targetsSince(again, "instructors"), QStringList{});
        resize(950, 750);
    }

    // A teacher's card: name and biography; it closes on the backdrop, on Esc and on its button.
    void instructorDialog()
    {
        openInstructors();
        auto *home = registry().find<HomeDataController>();
        int withoutBio = -1;
        for (int i = 0; i < home->instructors().size(); ++i) {
            if (home->instructors().at(i).bio.value_or(QString()).isEmpty())
                withoutBio = i;
        }
        QVERIFY(withoutBio >= 0);
        const int withBio = withoutBio == 0 ? 1 : 0;
        QVERIFY(!find(item("instructorCell" + QString::number(withoutBio)), "mentorBio")->isVisible());
        QVERIFY(find(item("instructorCell" + QString::number(withBio)), "mentorBio")->isVisible());

        const UserModel user = home->instructors().at(withBio);
        showTile(withBio);
        click(item("instructorTile" + QString::number(withBio)));
        QTRY_VERIFY(dialogCard());
        settle();
        QCOMPARE(item("instructorDialogName")->property("text").toString(), user.fullName.value_or(QString()));
        QCOMPARE(item("instructorDialogBio")->property("text").toString(), user.bio.value_or(QString()));
        QTRY_COMPARE(item("instructorBackdropBlur")->property("deviation").toReal(), 5.0);
        // The close button takes the keyboard once the opening transition ends.
        QTRY_VERIFY(dialogCard()->hasActiveFocus());
        // A click beside the card closes it.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(10, m_window->height() / 2));
        QTRY_VERIFY(!item("instructorDialogClose"));
        settle();

        showTile(withoutBio);
        click(item("instructorTile" + QString::number(withoutBio)));
        QTRY_VERIFY(dialogCard());
        settle();
        QCOMPARE(item("instructorDialogBio")->property("text").toString(), QString());
        // The empty line stays in the card, with no nameless text for a screen reader.
        QVERIFY(item("instructorDialogBio")->isVisible());
        checkAccessibleTree("a card without a bio");
        grab("instructor-without-bio");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("instructorDialogClose"));
        settle();
        QVERIFY(shown("DesktopAllInstructorsScreen"));

        // By keyboard: the grid, Enter, then the close button.
        QTRY_VERIFY(item("instructorGrid")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(dialogCard());
        // Enter reaches the close button once the opening transition has given it the keyboard.
        QTRY_VERIFY(dialogCard()->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(!item("instructorDialogClose"));
        settle();
        QVERIFY(shown("DesktopAllInstructorsScreen"));
    }

    // Every screen in both languages at the smallest window and at full HD: titles whole and
    // inside the window, nothing over another.
    void layouts_data() { TestSupport::addLayoutRows(); }
    void layouts()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        const QString tag = language + "-" + QString::number(size.width());
        TranslationService::instance()->setLanguage(language);
        resize(size.width(), size.height());
        openChooser();
        for (const char *card : {"freeCoursesCard", "myCoursesCard"}) {
            checkWhole(find(item(card), "courseCardTitle"), card);
            QVERIFY(sceneBox(item(card)).bottom() <= m_window->height());
        }
        const bool rtl = language == "ar";
        QCOMPARE(sceneBox(item("freeCoursesCard")).left() > sceneBox(item("myCoursesCard")).left(), rtl);
        checkWhole(item("appBarTitle"), "app bar title");
        grab(tag + "-chooser");
        checkAccessibleTree(tag + " chooser");
        click(item("myCoursesCard"));
        QTRY_VERIFY(shown("courseCell6"));
        settle();
        QCOMPARE(sceneBox(item("courseCell1")).left() < sceneBox(item("courseCell0")).left(), rtl);
        QTest::mouseMove(m_window, centreOf(item("courseCard1")));
        QTest::qWait(250);
        grab(tag + "-my-courses");
        checkAccessibleTree(tag + " my courses");
        QTest::mouseMove(m_window, QPoint(5, m_window->height() - 5));
        backToShell();
        openChooser();
        click(item("freeCoursesCard"));
        QTRY_VERIFY(shown("courseCell4"));
        settle();
        grab(tag + "-free-courses");
        checkAccessibleTree(tag + " free courses");
        backToShell();

        openInstructors();
        checkWhole(item("instructorsHeading"), "heading");
        for (int i = 0; i < 8; ++i) {
            QQuickItem *tile = item("instructorTile" + QString::number(i));
            QVERIFY(sceneBox(tile).right() <= m_window->width() && sceneBox(tile).left() >= 0);
        }
        grab(tag + "-instructors");
        checkAccessibleTree(tag + " instructors");
        click(item("instructorTile0"));
        QTRY_VERIFY(dialogCard());
        settle();
        QVERIFY(sceneBox(item("instructorCard")).right() <= m_window->width());
        checkWhole(item("instructorDialogClose"), "close button");
        // The card keeps its margin around the button.
        const QRectF card = sceneBox(item("instructorCard"));
        const QRectF button = sceneBox(item("instructorDialogClose"));
        QVERIFY2(card.adjusted(8, 8, -8, -8).contains(button), "the close button touches the card's edge");
        grab(tag + "-instructor");
        checkAccessibleTree(tag + " instructor");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("instructorDialogClose"));
        settle();
        TranslationService::instance()->setLanguage("ar");
        resize(950, 750);
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestCatalogueScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogue_screens.moc"
