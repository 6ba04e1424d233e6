/*
 * Starts the app through its own startup code, signs in to a server process, then clicks, types
 * and reads QML properties in one shared window. The tests run in the order they are declared and
 * share that window, the open route, the selected tab, the language and the server's
 * notifications, so a new test has to set or put back what it touches. A check usually goes from a
 * user action to the items found by object name, and in some tests on to the server's request log.
 * Sheets and pages take time to move, hence the repeated pair of a QTRY check and settle() before
 * the next click. main() prepares a fresh home before the application object exists, and the last
 * test replaces the session that initTestCase set up.
 */
#include "app/startup.h"
#include "core/appconfig.h"
#include "core/appcontrollers.h"
#include "core/navigator.h"
#include "core/screenutil.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/auth/dauthcontroller.h"
#include "features/home/dhomecontroller.h"
#include "features/shared/currentusercontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QAccessible>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// The navigation shell, the home page and the notification screens, drawn by the real
// shell against the local platform server.
class TestHomeScreens : public TestSupport::ShellTest {
    Q_OBJECT
    ServerProcess m_server;
    // Has this object as its parent, so it is deleted by the QObject destructor. That comes after
    // m_server, a member, is destroyed, and in main() before the QGuiApplication goes.
    QQmlApplicationEngine *m_engine = nullptr;
    // Looked up in the service registry after Startup::prepare() and null until then. This class
    // borrows both controllers and does not delete them.
    DHomeController *m_home = nullptr;
    DNavController *m_nav = nullptr;

    // Looks the key up in the language set at the moment of the call, so an expected text has to
    // be fetched after a switch, not kept from before it.
    static QString text(const char *key) { return TranslationService::instance()->text(QString::fromUtf8(key)); }
    // Null while no sheet is shown, which lets the tests wait on it for opening and for closing.
    // The contact, details and keyboard sheets are all found by this one name, so the earlier
    // sheet must be gone before waiting for the next.
    QQuickItem *sheet() { return shown("bottomSheet"); }

    static QString logIn() { return TestSupport::logIn(); }
    // The login's own start of the home data.
    void fetchHome()
    {
        // Both fetches are started first and then waited for together through their loading flags.
        // A failed check in this helper returns from the helper alone; the caller runs on, with
        // the test already marked as failed.
        m_home->fetchPurchasedCourses();
        m_home->fetchNotifications();
        QTRY_VERIFY(!m_home->isNotificationsLoading() && !m_home->isPurchasesLoading());
        // The keyboard test walks down to row 2, so at least three notifications are needed.
        QVERIFY(m_home->notificationList().size() > 2);
    }
    // Finds the first notification in the wanted state and maps its model row to the card of the
    // same number: if rows 0 and 1 are read and row 2 is unread, firstCard(true) gives
    // notificationCard2. Null when no notification is in that state, so callers check the result
    // before using it.
    QQuickItem *firstCard(bool unread)
    {
        for (int i = 0; i < m_home->notificationList().size(); ++i) {
            if (m_home->notificationList().at(i).isUnread() == unread)
                return item(QStringLiteral("notificationCard%1").arg(i));
        }
        return nullptr;
    }
    // A missing dot and a hidden one both give false. isVisible() also takes the parents into
    // account, so a card on a hidden page counts as having no dot.
    static bool dotShown(QQuickItem *card)
    {
        QQuickItem *dot = find(card, "unreadDot");
        return dot && dot->isVisible();
    }

private slots:
    void initTestCase()
    {
        // Set before the engine exists, so that warnings from the very first load count as well.
        TestSupport::failOnQmlWarnings();
        QVERIFY(m_server.start(QStringLiteral("home-screens-key-0018")));
        // load() answers with an empty string when it succeeds. The address and key are set after
        // it, because values set earlier could be replaced by those in the file.
        QCOMPARE(AppConfig::instance().load(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../config/lumeno.json")), QString());
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("home-screens-key-0018"));
        // Has to come before the registry lookups below, which expect the controllers to be there.
        Startup::prepare();
        m_home = registry().find<DHomeController>();
        m_nav = registry().find<DNavController>();
        // The token is stored before the root is loaded, and the first route is then the shell.
        // With no token the app shows the login route, as logoutAndBack sees after logging out.
        registry().find<HiveServices>()->setToken(logIn());
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        // The cast gives null if the root object is not a window. The inherited helpers and the
        // tests work on this m_window, so nothing can go on without it.
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        fetchHome();
        QTRY_VERIFY(shown("DHomeScreen"));
        settle();
    }

    void init()
    {
        // An earlier test's language switch asks the server again; its answers land first.
        m_server.waitUntilQuiet();
        // Some tests compare the toast count or the whole list of toast texts, so a toast left by
        // an earlier test, or by an earlier data row, would make them fail.
        ToastService::instance().dismissAll(ToastService::instance().ids());
    }

    void theBarSwitchesPages()
    {
        QCOMPARE(item("userName")->property("text").toString(), QStringLiteral("سارة الخطيب"));
        QVERIFY(shown("HomeScreen"));
        QVERIFY(!shown("DNotificationsWidget"));
        checkAccessibleTree("home");
        click(item("navItem1"));
        QCOMPARE(m_nav->selectedIndex(), 1);
        QVERIFY(shown("DNotificationsWidget"));
        QVERIFY(!shown("HomeScreen"));
        // The home page's buttons leave the tree with the page.
        checkAccessibleTree("notifications");
        // The highlight moves over 300 ms.
        QQuickItem *border = item("navBorder1");
        // Read once, with no retry: it has to happen while the animation is still running, so no
        // slow step may be put between the click and this line.
        QVERIFY(border->opacity() < 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(border->opacity(), 1.0, 1000);
        // Also read without a wait: once the new highlight is at full opacity, the old one must
        // already be at exactly 0.
        QCOMPARE(item("navBorder0")->opacity(), 0.0);
        click(item("navItem0"));
        QCOMPARE(m_nav->selectedIndex(), 0);
        QVERIFY(shown("HomeScreen"));
    }

    void theCardsOpenTheirScreens()
    {
        // Each card has to put one more route on top of the shell, and back() has to leave the
        // shell alone again. The route list is compared without a wait, since it changes with the
        // call and not with the animation; settle() then lets the page come to rest before the
        // next click.
        for (const char *card : {"teachersCard", "blogsCard"}) {
            click(item(card));
            QCOMPARE(Navigator::instance().routes(), (QStringList{"/dektop-nav", ""}));
            Navigator::instance().back();
            QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
            settle();
        }
        click(item("continueButton"));
        QCOMPARE(Navigator::instance().routes(), (QStringList{"/dektop-nav", ""}));
        Navigator::instance().back();
        settle();
    }

    void theContactSheet()
    {
        click(item("contactUsCard"));
        QTRY_VERIFY(sheet());
        settle();
        QQuickItem *phone = item("supportPhone");
        QVERIFY(phone);
        QCOMPARE(phone->property("value").toString(), AppConfig::instance().supportPhone());
        QCOMPARE(item("supportEmail")->property("value").toString(), AppConfig::instance().supportEmail());
        // Without this check two empty values would compare equal above, and a missing number
        // would go unnoticed.
        QVERIFY(!AppConfig::instance().supportPhone().isEmpty());
        // A click inside leaves it open; its button closes it.
        click(item("contactCard"));
        QVERIFY(sheet());
        click(item("contactUsClose"));
        QTRY_VERIFY(!sheet());
        settle();
        // A click above the panel closes it too.
        click(item("contactUsCard"));
        QTRY_VERIFY(sheet());
        settle();
        // Sent to the window at a point, not to an item: half way across and ten pixels from the
        // top, which the panel must leave free.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(m_window->width() / 2, 10));
        QTRY_VERIFY(!sheet());
        settle();
    }

    void openingAnUnreadNotification()
    {
        // Index 1 is the notifications page, the same one navItem1 opens.
        m_nav->selectItem(1);
        settle();
        QQuickItem *card = firstCard(true);
        QVERIFY(card);
        QVERIFY(dotShown(card));
        // Kept from the card before the click, to show that the sheet opened for this very
        // notification.
        const QString title = card->property("title").toString();
        click(card);
        // No retry here: the dot has to go with the click itself, before the server's answer
        // matters. aRefusedMarkBringsTheDotBack covers the other half, where the answer is a
        // refusal.
        QVERIFY(!dotShown(card));
        QTRY_VERIFY(sheet());
        settle();
        QCOMPARE(item("detailsTitle")->property("text").toString(), title);
        QVERIFY(!item("detailsDate")->property("text").toString().isEmpty());
        // The message is rendered, not shown as source.
        QQuickItem *message = item("detailsMessage");
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::RichText));
        QCOMPARE(message->property("color").value<QColor>(), QColor(Qt::black));
        QVERIFY(message->property("lineCount").toInt() >= 1);
        QTRY_COMPARE(ToastService::instance().rowCount(), 0);
        // Looked at a second time once the sheet is up, because a refused mark would have brought
        // the dot back.
        QVERIFY(!dotShown(card));
        click(item("detailsClose"));
        QTRY_VERIFY(!sheet());
        settle();
    }

    // The notifications tab carries the number of unread notifications, read with its name,
    // and follows a notification read.
    void theTabCountsTheUnread_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void theTabCountsTheUnread()
    {
        QFETCH(QString, language);
        TranslationService::instance()->setLanguage(language);
        // A failed check returns from the function at once, so a guard puts Arabic back where a
        // last line would be skipped.
        const auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        // Awaited so that the counts below are taken from a finished fetch and not from a list
        // about to be replaced.
        TestSupport::await(m_home->fetchNotifications());
        // Counts from the model on every call, independently of the number the badge shows.
        const auto unread = [this] {
            int count = 0;
            for (const NotificationModel &n : m_home->notificationList())
                count += n.isUnread() ? 1 : 0;
            return count;
        };
        const int before = unread();
        QVERIFY(before > 0);
        QQuickItem *tab = item("navItem1");
        const QLocale locale(language);
        const auto badgeText = [&] { return find(tab, "navBadgeText1")->property("text").toString(); };
        // The number is written by the row's own locale, so the digits are whichever that language
        // uses. A plain QString::number() could differ from the badge in Arabic.
        QTRY_COMPARE(badgeText(), locale.toString(before));
        QVERIFY(find(tab, "navBadge1")->isVisible());
        // The home tab has a badge item too, found here and required to be hidden. The result of
        // find() is used directly, so the item has to exist.
        QVERIFY(!find(item("navItem0"), "navBadge0")->isVisible());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(tab);
        QVERIFY(face);
        // A screen reader gets the tab's label, a comma and the unreadBadge text with its %1
        // replaced by the same localised number the badge shows.
        QCOMPARE(face->text(QAccessible::Name),
                 TranslationService::instance()->text("notifications") + ", "
                     + TranslationService::instance()->text("unreadBadge").replace("%1", locale.toString(before)));
        // One read: one fewer at once; the server's refusal (held back a while) brings it back,
        // so the demo's unread notices stay for the other tests.
        m_nav->selectItem(1);
        settle();
        QQuickItem *card = firstCard(true);
        QVERIFY(card);
        // The card's index property is its row in the model. The id is optional and is
        // dereferenced here, so the chosen notification must have one.
        const qint64 id = *m_home->notificationList().at(card->property("index").toInt()).id;
        // Makes the server answer this one mark with HTTP status 200 but success false in the
        // body, after 1.5 seconds. With 4 unread the badge goes 4, then 3 on the click, then 4
        // again when the refusal lands. The delay must be long enough for the sheet to open and
        // the lower number to be seen, and the 5 second wait below has to stay longer than the
        // delay.
        nlohmann::ordered_json rule = {{"path", QStringLiteral("notifications/%1/seen").arg(id).toStdString()},
                                       {"times", 1},
                                       {"delay_ms", 1500},
                                       {"status", 200},
                                       {"body", {{"success", false}}}};
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
        click(card);
        QTRY_VERIFY(sheet());
        QTRY_COMPARE(badgeText(), locale.toString(before - 1));
        QTRY_COMPARE_WITH_TIMEOUT(badgeText(), locale.toString(before), 5000);
        // The refusal also raises an error toast, which is cleared before the click on the sheet's
        // button.
        ToastService::instance().dismissAll(ToastService::instance().ids());
        click(item("detailsClose"));
        QTRY_VERIFY(!sheet());
        settle();
    }

    // A notice's time on its card and in its sheet is the host's, with the language's marker.
    void notificationTimesAreLocal_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void notificationTimesAreLocal()
    {
        QFETCH(QString, language);
        // The zone is the host's from the start; the texts are made again by a language change.
        qputenv("TZ", "Asia/Amman");
        // Going by way of the other language makes the second call a real change in both rows: the
        // Arabic row goes from Arabic to English and back, the English row from Arabic to English.
        // Setting the language already in use might not make the texts again.
        TranslationService::instance()->setLanguage(language == "ar" ? "en" : "ar");
        TranslationService::instance()->setLanguage(language);
        const auto restore = qScopeGuard([] {
            // Unset before the language goes back, so that the texts made again by that switch no
            // longer use the zone of this test.
            qunsetenv("TZ");
            TranslationService::instance()->setLanguage("ar");
        });
        m_nav->selectItem(1);
        settle();
        // A read notice: opening it changes nothing on the server.
        QQuickItem *card = firstCard(false);
        QVERIFY(card);
        // Seconds since the epoch, so the same moment reads differently in each zone. The expected
        // text is worked out with an explicit zone and does not lean on the TZ setting being
        // tested.
        const qint64 seconds = *m_home->notificationList().at(card->property("index").toInt()).createdAt;
        const QDateTime amman = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone("Asia/Amman"));
        // Turns the 24-hour clock into the 12-hour one: 0 and 12 both become 12, and 13 becomes 1.
        const int hour = amman.time().hour() % 12 == 0 ? 12 : amman.time().hour() % 12;
        // Hours 0 to 11 take the morning marker and 12 to 23 the afternoon one, so 00:05 is 12:05
        // AM and 12:05 is 12:05 PM.
        const QString marker =
            amman.time().hour() < 12 ? (language == "ar" ? "ص" : "AM") : (language == "ar" ? "م" : "PM");
        // The day has no leading zero, hour and minute have two digits, and two spaces part the
        // date from the time: 13:07 on the 5th ends in "01:07 PM". Plain %1 places keep Western
        // digits in both languages; the month name and the marker are what change.
        const QString expected = QStringLiteral("%1 %2 %3  %4:%5 %6")
                                     .arg(amman.date().day())
                                     .arg(QLocale(language).monthName(amman.date().month(), QLocale::ShortFormat))
                                     .arg(amman.date().year())
                                     .arg(hour, 2, 10, QLatin1Char('0'))
                                     .arg(amman.time().minute(), 2, 10, QLatin1Char('0'))
                                     .arg(marker);
        QTRY_COMPARE(find(card, "notificationDate")->property("text").toString(), expected);
        click(card);
        QTRY_VERIFY(sheet());
        settle();
        QCOMPARE(item("detailsDate")->property("text").toString(), expected);
        click(item("detailsClose"));
        QTRY_VERIFY(!sheet());
        settle();
    }

    // The bar's focus rings show on the bar itself, with no pointer over them: the pixel
    // at a ring's edge is the ring's white, not the bar's colour.
    void theBarShowsItsFocusRings()
    {
        m_nav->selectItem(0);
        settle();
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
        for (const auto &[button, ring] :
             {std::pair{"navItem1", "navItemHighlight"}, std::pair{"accountButton", "accountHighlight"}}) {
            QQuickItem *target = item(button);
            // The focus reason matters: Qt Quick Controls set visualFocus for focus that comes
            // from the keyboard, and a plain forceActiveFocus() would not raise the ring.
            target->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(target->property("visualFocus").toBool());
            QQuickItem *highlight = find(target, ring);
            QVERIFY(highlight);
            QTest::qWait(50);
            const QImage frame = m_window->grabWindow();
            const QRectF box = sceneBox(highlight);
            // One pixel inside the left edge at half height, which keeps clear of the corners.
            // Item boxes are in logical pixels and the grabbed image is in device pixels, so the
            // point is right at a device pixel ratio of 1.
            const QColor edge = frame.pixelColor(QPoint(int(box.left()) + 1, int(box.center().y())));
            // Lightness runs from 0 to 255. White is 255, and the limit of 200 leaves room for an
            // edge pixel blended with what lies under it.
            QVERIFY2(edge.lightness() > 200, qPrintable(QStringLiteral("%1: %2").arg(button, edge.name())));
        }
    }

    // The list holds the keyboard: Tab leaves it instead of walking the cards, Down moves the
    // ring, and Enter opens the card with the ring; a click moves the ring to its card.
    void theKeyboardOpensTheCardWithTheRing()
    {
        m_nav->selectItem(1);
        settle();
        QQuickItem *list = item("notificationList");
        list->setProperty("currentIndex", 0); // wherever an earlier test left the ring
        list->forceActiveFocus();
        QTRY_VERIFY(list->hasActiveFocus());
        key(Qt::Key_Tab);
        QVERIFY(!m_window->activeFocusItem()->objectName().startsWith("notificationCard"));
        // Tab has moved the focus away, so it is given back before the arrow keys. The ring is
        // still on row 0.
        list->forceActiveFocus();
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        // Two presses from row 0 go by way of row 1 to row 2.
        QCOMPARE(list->property("currentIndex").toInt(), 2);
        key(Qt::Key_Return);
        QTRY_VERIFY(sheet());
        settle();
        QCOMPARE(item("detailsTitle")->property("text").toString(),
                 item("notificationCard2")->property("title").toString());
        // A sheet is closed by the navigator's back() as well as by its own button, and the route
        // below stays.
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        settle();

        click(item("notificationCard1"));
        QTRY_VERIFY(sheet());
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        settle();
    }

    void aRefusedMarkBringsTheDotBack()
    {
        // The notifications page is still selected from the test before; this test and the next do
        // not select it themselves, so their place in the order matters. An unread notification
        // also has to be left over: openingAnUnreadNotification uses one up, while the badge test
        // gets its own back.
        QQuickItem *card = firstCard(true);
        QVERIFY(card);
        const int row = card->property("index").toInt();
        const qint64 id = *m_home->notificationList().at(row).id;
        // The same refusal as in the badge test, held back for 200 ms. That gap lets the check
        // straight after the click see the dot gone before the answer returns it.
        nlohmann::ordered_json rule = {{"path", QStringLiteral("notifications/%1/seen").arg(id).toStdString()},
                                       {"times", 1},
                                       {"delay_ms", 200},
                                       {"status", 200},
                                       {"body", {{"success", false}}}};
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
        click(card);
        QVERIFY(!dotShown(card));
        QTRY_VERIFY(sheet());
        QTRY_VERIFY(dotShown(card));
        // The whole list is compared, so exactly one toast may be showing, with the message in the
        // current language.
        QTRY_COMPARE(ToastService::instance().texts(), QStringList{text("Failed to mark notification as read")});
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        settle();
    }

    void aReadNotificationSendsNothing()
    {
        QQuickItem *card = firstCard(false);
        QVERIFY(card);
        // The server's log still holds the marks of earlier tests, so the count is compared with
        // this starting value and not with zero.
        const int marks = m_server.requestCount("/seen");
        click(card);
        QTRY_VERIFY(sheet());
        // A request that must not come can be ruled out only by giving it time to arrive.
        QTest::qWait(200);
        QCOMPARE(m_server.requestCount("/seen"), marks);
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        settle();
    }

    // The student's name as the server gives it in each language takes the room the bar has
    // at the smallest window: whole, no tooltip needed. Ends in Arabic, as it began.
    void theAccountNameIsWhole()
    {
        m_window->resize(950, 750);
        QTRY_COMPARE(m_window->size(), QSize(950, 750));
        auto *user = registry().find<CurrentUserController>();
        for (const auto &[language, name] : {std::pair{"en", "Sara Al-Khatib"}, std::pair{"ar", "سارة الخطيب"}}) {
            TranslationService::instance()->setLanguage(QString::fromLatin1(language));
            // The switch asks for the profile as well; awaiting a fetch of our own gives a
            // definite point at which the new name is in.
            TestSupport::await(user->getDesktopUser());
            QCOMPARE(user->desktopUserName(), QString::fromUtf8(name));
            Navigator::instance().offAllNamed("/dektop-nav");
            QTRY_VERIFY(shown("DHomeScreen"));
            settle();
            QCOMPARE(item("userName")->property("text").toString(), QString::fromUtf8(name));
            checkWhole(item("userName"), QStringLiteral("the name in ") + QString::fromLatin1(language));
        }
    }

    // Both languages at the smallest and a full HD window: every label whole, inside the
    // window; the sheet follows the language's direction.
    void layouts_data() { TestSupport::addLayoutRows(); }
    void layouts()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        // Goes into the picture names and messages: English at 950 wide gives "en-950".
        const QString tag = language + "-" + QString::number(size.width());
        // Language and size are not put back at the end. The later tests that depend on Arabic, or
        // on the small window, set them first.
        TranslationService::instance()->setLanguage(language);
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        m_nav->selectItem(0);
        settle();
        for (const char *name : {"navLabel0", "navLabel1", "userName", "bannerTitle"})
            checkWhole(item(name), name);
        QQuickItem *banner = item("coursesBanner");
        QQuickItem *picture = item("bannerPicture");
        QQuickItem *button = item("continueButton");
        // A control narrower than its implicit width would cut or squeeze its label. One pixel is
        // allowed for rounding, here and for the cards below.
        QVERIFY(button->width() >= button->implicitWidth() - 1);
        // The boxes are mapped to scene coordinates, because items with different parents cannot
        // be compared by their own x and y.
        const QRectF buttonBox = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QRectF pictureBox = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height()));
        QVERIFY2(!buttonBox.intersects(pictureBox), "the button runs into the picture");
        QVERIFY(banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height())).contains(buttonBox));
        // The title and the button sit at the banner's start: the left in English, the right
        // in Arabic, each as near to that edge as the other.
        const QRectF bannerBox = sceneBox(banner);
        const QRectF titleBox = sceneBox(item("bannerTitle"));
        // The distance from the edge where reading starts. With a banner from 100 to 900, a box
        // whose left is at 140 is 40 from the start in English, and one whose right is at 860 is
        // 40 from it in Arabic.
        const auto fromStart = [&](const QRectF &box) {
            return language == "ar" ? bannerBox.right() - box.right() : box.left() - bannerBox.left();
        };
        // Not outside the banner, and within a tenth of its width: for a banner 800 wide, less
        // than 80.
        QVERIFY2(fromStart(titleBox) >= 0 && fromStart(titleBox) < bannerBox.width() * 0.1,
                 qPrintable(QStringLiteral("the title lies %1 from the start").arg(fromStart(titleBox))));
        QVERIFY(std::abs(fromStart(buttonBox) - fromStart(titleBox)) < 1);
        // One comparison for both directions: the picture's centre must lie left of the banner's
        // in Arabic and must not in English, so it is opposite the title.
        QCOMPARE(pictureBox.center().x() < bannerBox.center().x(), language == "ar");
        for (const char *card : {"teachersCard", "blogsCard", "contactUsCard"}) {
            QQuickItem *c = item(card);
            QVERIFY(c->width() >= c->implicitWidth() - 1);
            QVERIFY(c->mapRectToScene(QRectF(0, 0, c->width(), c->height())).bottom() <= m_window->height());
        }
        grab(tag + "-home");
        checkAccessibleTree(tag + " home");

        click(item("contactUsCard"));
        QTRY_VERIFY(sheet());
        settle();
        // sheetFault() gives an empty string when all is well and otherwise a description, which
        // becomes the failure message. overlapFault() below is used in the same way.
        QVERIFY2(TestSupport::sheetFault(m_window).isEmpty(), qPrintable(TestSupport::sheetFault(m_window)));
        grab(tag + "-contact");
        checkAccessibleTree(tag + " contact sheet");
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());

        click(item("navItem1"));
        settle();
        QQuickItem *card = item("notificationCard0");
        checkWhole(find(card, "notificationDate"), "notification date");
        grab(tag + "-notifications");
        checkAccessibleTree(tag + " notifications");
        click(card);
        QTRY_VERIFY(sheet());
        settle();
        // Right to left in Arabic: the title starts on the right.
        QQuickItem *title = item("detailsTitle");
        // The effective alignment is the one after mirroring, so it shows the side the text is
        // really drawn on; horizontalAlignment alone would not.
        QCOMPARE(title->property("effectiveHorizontalAlignment").toInt(),
                 int(language == "ar" ? Qt::AlignRight : Qt::AlignLeft));
        QVERIFY2(TestSupport::sheetFault(m_window).isEmpty(), qPrintable(TestSupport::sheetFault(m_window)));
        checkWhole(item("detailsClose"), "the details' close button");
        // The button must stay below this width in the wide window too, and not stretch along with
        // it.
        QVERIFY(sceneBox(item("detailsClose")).width() < 720);
        grab(tag + "-details");
        checkAccessibleTree(tag + " notification details");
        // A toast over the sheet floats above its panel: the button stays visible.
        ToastUtils::showError(QStringLiteral("تعذر الاتصال بالخادم"));
        QTRY_VERIFY(shown("toastBar"));
        QTest::qWait(1100); // the toast has slid in
        QVERIFY2(TestSupport::overlapFault(item("toastBar"), item("detailsClose")).isEmpty(),
                 qPrintable(TestSupport::overlapFault(item("toastBar"), item("detailsClose"))));
        QVERIFY2(TestSupport::overlapFault(item("toastBar"), item("bottomSheetPanel")).isEmpty(),
                 qPrintable(TestSupport::overlapFault(item("toastBar"), item("bottomSheetPanel"))));
        // Keeping clear of the panel must not push the toast out through the top of the window.
        QVERIFY(sceneBox(item("toastBar")).top() >= 0);
        grab(tag + "-details-toast");
        ToastService::instance().dismissAll(ToastService::instance().ids());
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        settle();
        m_nav->selectItem(0);
        settle();

        // The keyboard sheet, over the home page.
        key(Qt::Key_F1);
        QTRY_VERIFY(sheet());
        settle();
        QVERIFY2(TestSupport::sheetFault(m_window).isEmpty(), qPrintable(TestSupport::sheetFault(m_window)));
        grab(tag + "-keys");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!sheet());
        ToastService::instance().dismissAll(ToastService::instance().ids());
    }

    void aNarrowPageWrapsTheCards()
    {
        // ScreenUtil is a single shared instance. It is given the small window's size for this
        // page, which is shown in a scene of its own, and set back to the main window's size at
        // the end.
        ScreenUtil::instance()->setSize(950, 750);
        auto scene = TestSupport::showQml("import Lumeno\nHomeScreen { width: 420; height: 700 }", 420, 700);
        QVERIFY(scene.root);
        // Searched for under the scene's root and not through item(), because the shell's own home
        // page has cards with the same names.
        QQuickItem *first = find(scene.root, "teachersCard");
        QQuickItem *last = find(scene.root, "contactUsCard");
        QVERIFY(first && last);
        // Cards on one row would share the same y; a larger one means the last card has moved to a
        // lower row.
        QVERIFY(last->y() > first->y());
        ScreenUtil::instance()->setSize(m_window->width(), m_window->height());
    }

    // The account menu's language item: the open screen turns to English at once and back,
    // the choice is saved, and the next request asks the server in English.
    void theAccountMenuSwitchesTheLanguage()
    {
        TranslationService::instance()->setLanguage("ar");
        auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        backToShell();
        m_nav->selectItem(0);
        settle();
        // Opens the settings afresh on each call, to read what was stored and not what the service
        // remembers. The organisation and application names must match those the app writes under.
        const auto saved = [] {
            return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Lumeno", "lumeno-desktop")
                .value("language")
                .toString();
        };
        // Collects the name of every node in the window's accessible tree, not just the navigation
        // labels, so comparing two such lists covers all the text a screen reader would meet.
        const auto navLabels = [this] {
            QStringList labels;
            for (const auto &node : TestSupport::accessibleTree(m_window))
                labels << node.name;
            return labels;
        };
        const QStringList arabic = navLabels();
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            click(item("accountButton"));
            QTRY_VERIFY(shown("languageItem"));
            settle();
            // The item names the language it switches to, so it reads English while the app is
            // still in Arabic.
            QCOMPARE(item("languageItem")->property("text").toString(),
                     language == "en" ? QStringLiteral("English") : QStringLiteral("العربية"));
            grab(QStringLiteral("account-menu-before-%1").arg(language));
            click(item("languageItem"));
            QTRY_VERIFY(!shown("languageItem"));
            QCOMPARE(TranslationService::instance()->language(), language);
            QCOMPARE(saved(), language);
            QCOMPARE(QGuiApplication::layoutDirection(), language == "en" ? Qt::LeftToRight : Qt::RightToLeft);
            QTRY_VERIFY(navLabels().contains(text("home")));
            if (language == "en") {
                QVERIFY(navLabels() != arabic);
                // The next request carries the new locale: the notifications come in English.
                m_home->fetchNotifications();
                QTRY_VERIFY(!m_home->isNotificationsLoading());
                // An empty list or a missing title both end up as an empty string here, which the
                // next check refuses. isSimpleText() is false for Arabic script, so a title left
                // in Arabic fails too.
                const QString title = m_home->notificationList().value(0).title.value_or(QString());
                QVERIFY2(!title.isEmpty() && title.isSimpleText(), qPrintable(title));
            } else {
                // The full list of names has to return, so one label left in English would be
                // caught. It is retried because texts written by the server arrive later than the
                // app's own.
                QTRY_COMPARE(navLabels(), arabic);
            }
        }
        // Leaves the notifications freshly fetched in Arabic for the tests that follow.
        m_home->fetchNotifications();
        QTRY_VERIFY(!m_home->isNotificationsLoading());
    }

    // A language switch asks the server again, in the new language, for what it wrote: the
    // purchases, the notifications, the profile and the catalogue, once each,
    // while the lists stay shown; the cards and the name in the bar change language.
    void aSwitchAsksTheServerAgain()
    {
        TranslationService::instance()->setLanguage("ar");
        auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        backToShell();
        m_nav->selectItem(1);
        settle();
        // The fetches of a switch back in the test before may still be on their way.
        m_server.waitUntilQuiet();
        // Matches one character of the Unicode Arabic block. Finding one is enough to call a text
        // Arabic, and an English text must have none.
        const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
        const auto cardText = [this] { return item("notificationCard0")->property("text").toString(); };
        const auto barName = [this] { return item("userName")->property("text").toString(); };
        QCOMPARE(barName(), QStringLiteral("سارة الخطيب"));
        QVERIFY2(cardText().contains(arabic), qPrintable(cardText()));
        // The keyboard's place in the list: the rows are told their new texts, the list is not
        // reset, so the ring stays where the student left it.
        QQuickItem *list = item("notificationList");
        list->forceActiveFocus();
        list->setProperty("currentIndex", 1);
        QSignalSpy resets(m_home->notificationListModel(), &QAbstractItemModel::modelReset);
        int flagChanges = 0;
        // The context object of both connections. It is declared after flagChanges and so
        // destroyed before it, which ends the connections before the counter they write to is
        // gone.
        QObject watch;
        connect(m_home, &DHomeController::isNotificationsLoadingChanged, &watch, [&] { ++flagChanges; });
        connect(m_home, &DHomeController::isPurchasesLoadingChanged, &watch, [&] { ++flagChanges; });
        const QStringList paths{"/panel/webinars/purchases",
                                "/panel/notifications",
                                "/panel/profile-setting",
                                "/featured-courses",
                                "/pakages",
                                "/courses"};
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            // Marks the place in the server's log before the switch. Requests with a higher number
            // belong to this round, so the second round does not count those of the first.
            const qint64 seq = m_server.lastSeq();
            TranslationService::instance()->setLanguage(language);
            // Gives the locale of each request made to exactly this path since the mark. The full
            // path is compared again so that a longer one is not counted along with it. A request
            // without a locale adds an empty entry, which then fails the comparison below.
            const auto asked = [&](const QString &path) {
                QStringList locales;
                for (const auto &request : m_server.requests(path)) {
                    if (request["seq"].get<qint64>() > seq
                        && request["path"].get<std::string>() == "/api/development" + path.toStdString())
                        locales << QString::fromStdString(request.value("locale", std::string()));
                }
                return locales;
            };
            // The four sorted lists and the free courses share one path.
            QTRY_COMPARE(asked("/courses").size(), 4);
            for (const QString &path : paths)
                QTRY_VERIFY2(!asked(path).isEmpty(), qPrintable(path));
            // The waits above end with the first request to each path. This pause lets a repeated
            // one turn up, so that "once each" is really checked.
            QTest::qWait(500);
            for (const QString &path : paths) {
                const QStringList locales = asked(path);
                // Compares number and language in one step: after the switch to English, /courses
                // must give four times "en" and the other paths a single "en".
                QVERIFY2(locales == QStringList(path == "/courses" ? 4 : 1, language),
                         qPrintable(path + ": " + locales.join(',')));
            }
            if (language == "en") {
                QTRY_VERIFY2(!cardText().contains(arabic), qPrintable(cardText()));
                QTRY_VERIFY2(!barName().isEmpty() && !barName().contains(arabic), qPrintable(barName()));
            } else {
                QTRY_VERIFY2(cardText().contains(arabic), qPrintable(cardText()));
                QTRY_COMPARE(barName(), QStringLiteral("سارة الخطيب"));
            }
            QVERIFY(shown("notificationCard0"));
            QCOMPARE(resets.count(), 0);
            // A list rebuilt from a reset model could lose its current row and its focus, so both
            // are checked after each switch.
            QCOMPARE(list->property("currentIndex").toInt(), 1);
            QVERIFY(list->hasActiveFocus());
        }
        // The lists had content: no loading flag blanked them.
        QCOMPARE(flagChanges, 0);
    }

    // Logging out from the account menu, then in again: the page selected before.
    void logoutAndBack()
    {
        // Layout rows and earlier switches may have left another language or size, so the test
        // sets its own.
        TranslationService::instance()->setLanguage("ar");
        m_window->resize(950, 750);
        m_nav->selectItem(1);
        settle();
        click(item("accountButton"));
        QTRY_VERIFY(shown("logoutItem"));
        settle();
        click(item("logoutItem"));
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        // Logging out has to clear both the stored token and the user held in memory, or the next
        // login could start with the old ones.
        QVERIFY(!registry().find<HiveServices>()->getToken());
        QVERIFY(!registry().find<CurrentUserController>()->hasDesktopUser());
        settle();

        auto *auth = registry().find<DAuthController>();
        // Nothing here navigates: after the login task the app has to open the shell by itself,
        // which is why the route is waited for separately.
        TestSupport::await(auth->loginTask("791111111", "lumeno2026"));
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        QTRY_VERIFY(shown("DHomeScreen"));
        settle();
        // Tab 1 was selected before the logout, and the navigation controller has to keep that
        // choice from one session to the next.
        QVERIFY(shown("DNotificationsWidget"));
        QVERIFY(!shown("HomeScreen"));
        QCOMPARE(item("userName")->property("text").toString(), QStringLiteral("سارة الخطيب"));
    }
};

int main(int argc, char *argv[])
{
    // Has to run before the application object and anything else that could look up the home or
    // its settings.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestHomeScreens test;
    // qExec() returns the number of failed tests, which becomes the exit code, so zero means that
    // all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_home_screens.moc"
