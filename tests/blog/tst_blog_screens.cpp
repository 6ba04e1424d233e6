#include "app/startup.h"
#include "core/appconfig.h"
#include "core/navigator.h"
#include "core/screenutil.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/auth/dauthcontroller.h"
#include "features/blog/blogdetailsstate.h"
#include "features/blog/blogremotedatasource.h"
#include "features/blog/blogscontroller.h"
#include "features/shared/currentusercontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QThread>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

// The blog's screens, drawn by the real shell against the local platform server: the
// article list page by page, the article page with its comments, and the three sheets.
class TestBlogScreens : public TestSupport::ShellTest {
    Q_OBJECT
    ServerProcess m_server;
    QQmlApplicationEngine *m_engine = nullptr;

    static QString text(const char *key) { return TranslationService::instance()->text(QString::fromUtf8(key)); }
    static QStringList toasts() { return ToastService::instance().texts(); }
    void fault(const json &rule) { m_server.control("POST", "/control/faults", rule); }
    json postedBodies() { return m_server.control("GET", "/control/state").body.at("platform").at("blog_post_bodies"); }
    QString postedBody(std::size_t at) { return QString::fromStdString(postedBodies().at(at).get<std::string>()); }
    BlogsController *blogs() { return registry().find<BlogsController>(); }
    int cardCount() { return int(blogs()->blogs().size()); }
    QQuickItem *list() { return item("blogList"); }
    QQuickItem *sheet() { return shown("bottomSheet"); }

    // The list from the home page's card, with a controller of its own.
    void openList()
    {
        registry().remove<BlogsController>();
        click(item("blogsCard"));
        QTRY_VERIFY(shown("BlogScreen"));
        QTRY_VERIFY(!blogs()->isBlogsLoading());
        settle();
    }
    // The list scrolled to its end, as a reader would drag it.
    void scrollToEnd()
    {
        QQuickItem *view = list();
        const qreal end = view->property("originY").toReal() + view->property("contentHeight").toReal()
            + view->property("bottomMargin").toReal() - view->height();
        view->setProperty("contentY", end);
    }
    // The first article of the first page whose comments have replies, opened from the list.
    int openArticleWithReplies()
    {
        openList();
        int row = -1;
        for (int i = 0; i < cardCount() && row < 0; ++i)
            for (const Comments &c : blogs()->blogs().at(i).comments.value_or(QList<Comments>()))
                if (c.replies && !c.replies->isEmpty())
                    row = i;
        if (row < 0)
            return -1;
        list()->forceActiveFocus();
        list()->setProperty("currentIndex", row);
        key(Qt::Key_Return);
        if (!QTest::qWaitFor([this] { return shown("BlogDetailsScreen") != nullptr; }))
            return -1;
        auto *state = details();
        if (!QTest::qWaitFor([state] { return state->processingThread() != nullptr; }))
            return -1;
        settle();
        return row;
    }
    BlogDetailsState *details()
    {
        return item("BlogDetailsScreen")->property("detailsState").value<BlogDetailsState *>();
    }
    QQuickItem *comment(int row) { return item(QStringLiteral("comment%1").arg(row)); }
    int rowWithReplies()
    {
        auto *rows = details()->comments();
        for (int i = 0; i < rows->count(); ++i)
            if (!rows->get(i).value("replies").toList().isEmpty())
                return i;
        return -1;
    }
    QQuickItem *input() { return item("descriptionInput"); }
    // Scrolls the article page so that the item is in the middle of the window.
    void bringIntoView(QQuickItem *target)
    {
        QVERIFY(target);
        const qreal offset = sceneBox(target).center().y() - m_window->height() / 2.0;
        QQuickItem *page = item("blogDetailsList");
        page->setProperty("contentY", page->property("contentY").toReal() + offset);
        settle();
    }
    void type(const QString &words)
    {
        input()->forceActiveFocus();
        for (const QChar c : words) {
            const int key = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                : c == u' '                                   ? Qt::Key_Space
                                                              : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key(key), QString(c), Qt::NoModifier);
        }
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        QVERIFY(m_server.start(QStringLiteral("blog-screens-key-0013")));
        QCOMPARE(AppConfig::instance().load(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../config/lumeno.json")), QString());
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("blog-screens-key-0013"));
        AppConfig::instance().setBadgeIconOrigin(m_server.origin());
        Startup::prepare();
        registry().find<HiveServices>()->setToken(TestSupport::logIn());
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        QTRY_VERIFY(registry().find<CurrentUserController>()->hasDesktopUser());
        QTRY_VERIFY(shown("HomeScreen"));
        settle();
    }

    void init()
    {
        m_server.control("DELETE", "/control/faults");
        backToShell();
        TranslationService::instance()->setLanguage("ar");
        ToastService::instance().dismissAll(ToastService::instance().ids());
    }

    // Three placeholders while the first page loads, then the cards; the end of the list
    // asks for the next page (offset = articles held) while the cards stay and no
    // placeholder shows; the keyboard gets there too. The controller outlives the list.
    void pageByPage()
    {
        registry().remove<BlogsController>();
        // "/blogs" hits the categories too, asked for at the same moment.
        // Long enough for the placeholders to be seen on a busy machine.
        fault({{"path", "/blogs"}, {"delay_ms", 2000}, {"times", 2}});
        click(item("blogsCard"));
        QTRY_VERIFY(shown("blogShimmer2"));
        QVERIFY(shown("blogShimmer0") && shown("blogShimmer1"));
        QVERIFY(!shown("blogEmptyState"));
        // The placeholders' shapes in the placeholder grey.
        QCOMPARE(find(item("blogShimmer0"), "shimmerShape")->property("color").value<QColor>(), QColor("#2F3133"));
        grab("blog-placeholders");
        QTRY_COMPARE(cardCount(), 10);
        QTRY_VERIFY(!shown("blogShimmer0"));
        QTRY_VERIFY(shown("blogCard0"));

        const qint64 seq = m_server.lastSeq();
        fault({{"path", "/blogs"}, {"delay_ms", 1500}, {"times", 1}});
        scrollToEnd();
        QTRY_VERIFY(blogs()->isBlogsLoading());
        QVERIFY(!shown("blogShimmer0"));
        QVERIFY(item("blogCard9"));
        QTRY_COMPARE(cardCount(), 20);
        QCOMPARE(m_server.apiTargetsSince(seq, "/blogs"), QStringList{"blogs?offset=10&limit=10"});

        // The keyboard: End reaches the end and loads the last page.
        settle();
        list()->forceActiveFocus();
        key(Qt::Key_End);
        QTRY_COMPARE(cardCount(), 23);
        QCOMPARE(list()->property("currentIndex").toInt(), 19);
        key(Qt::Key_PageUp);
        QVERIFY(list()->property("currentIndex").toInt() < 19);

        // Leaving and coming back shows the articles held.
        Navigator::instance().back();
        settle();
        click(item("blogsCard"));
        QTRY_VERIFY(shown("BlogScreen"));
        QCOMPARE(cardCount(), 23);
        QTRY_VERIFY(item("blogCard22"));
    }

    // No articles and nothing loading: the empty state. An empty later page keeps the list
    // and the next scroll asks the same offset again.
    void emptyAnswers()
    {
        fault({{"path", "/blogs"},
               {"status", 200},
               {"body", {{"success", true}, {"data", json::array()}}},
               {"times", 2}});
        openList();
        QVERIFY(shown("blogEmptyState"));
        QCOMPARE(find(item("blogEmptyState"), "emptyStateTitle")->property("text").toString(),
                 QStringLiteral("لا توجد مقالات"));
        QVERIFY(!shown("blogList"));
        grab("blog-empty");

        Navigator::instance().back();
        settle();
        openList();
        QCOMPARE(cardCount(), 10);
        const qint64 seq = m_server.lastSeq();
        fault({{"path", "/blogs"}, {"status", 200}, {"body", {{"success", false}}}, {"times", 1}});
        scrollToEnd();
        QTRY_VERIFY(m_server.apiTargetsSince(seq, "/blogs").size() == 1);
        QTRY_VERIFY(!blogs()->isBlogsLoading());
        QCOMPARE(cardCount(), 10);
        QVERIFY(shown("blogCard0"));
        list()->setProperty("contentY", list()->property("contentY").toReal() - 50);
        QTest::qWait(50);
        scrollToEnd();
        QTRY_COMPARE(cardCount(), 20);
        QCOMPARE(m_server.apiTargetsSince(seq, "/blogs"),
                 (QStringList{"blogs?offset=10&limit=10", "blogs?offset=10&limit=10"}));
    }

    // A report of a comment without a usable id stays open, sends nothing, and says why.
    void aCommentWithoutAnIdIsNotReported_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void aCommentWithoutAnIdIsNotReported()
    {
        QFETCH(QString, language);
        QVERIFY(openArticleWithReplies() >= 0);
        TranslationService::instance()->setLanguage(language);
        // The report sheet as the comment options open it, for a comment with no id.
        QQmlComponent opener(m_engine);
        opener.setData("import QtQuick\nimport Lumeno\nQtObject { function open(host) { "
                       "BlogWidget.showReportDialog(null, host) } }",
                       QUrl());
        std::unique_ptr<QObject> helper(opener.create());
        QVERIFY2(helper, qPrintable(opener.errorString()));
        QVERIFY(QMetaObject::invokeMethod(helper.get(), "open",
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(item("BlogDetailsScreen")))));
        QTRY_VERIFY(shown("reportSheet"));
        settle();
        const qint64 seq = m_server.lastSeq();
        type("spam");
        click(item("submitReportButton"));
        QTRY_VERIFY(shown("reportUnavailable"));
        QCOMPARE(item("reportUnavailable")->property("text").toString(),
                 TranslationService::instance()->text("reportNoCommentId"));
        QVERIFY(shown("reportSheet"));
        QTest::qWait(200);
        QCOMPARE(m_server.apiTargetsSince(seq, "/report"), QStringList{});
        key(Qt::Key_Escape);
        QTRY_VERIFY(!shown("reportSheet"));
    }

    // A short page, or an empty one, is the end: however often the reader scrolls there, the
    // list asks no more while it is shown; a language switch, or the blog opened again, asks
    // again.
    void theEndIsAskedOnce()
    {
        openList();
        QCOMPARE(cardCount(), 10);
        const auto scrollAbout = [this] {
            for (int i = 0; i < 40; ++i) {
                scrollToEnd();
                QTest::qWait(10);
                list()->setProperty("contentY", list()->property("contentY").toReal() - 20);
                QTest::qWait(10);
            }
            scrollToEnd();
            QTRY_VERIFY(!blogs()->isBlogsLoading());
        };
        const auto pages = [this](qint64 since) {
            return m_server.apiTargetsSince(since, "/blogs").filter(QRegularExpression("^blogs\\?offset="));
        };
        qint64 seq = m_server.lastSeq();
        scrollToEnd();
        QTRY_COMPARE(cardCount(), 20);
        settle();
        scrollToEnd();
        QTRY_COMPARE(cardCount(), 23);
        settle();
        scrollAbout();
        QTest::qWait(300);
        QCOMPARE(pages(seq), (QStringList{"blogs?offset=10&limit=10", "blogs?offset=20&limit=10"}));

        // A language switch asks again for the pages shown, once each, in the new language;
        // the short last one is the end again.
        seq = m_server.lastSeq();
        TranslationService::instance()->setLanguage("en");
        QTRY_COMPARE(pages(seq).size(), 3);
        QTRY_VERIFY(!blogs()->isBlogsLoading());
        scrollAbout();
        QTest::qWait(300);
        QCOMPARE(pages(seq),
                 (QStringList{"blogs?offset=0&limit=10", "blogs?offset=10&limit=10", "blogs?offset=20&limit=10"}));
        QCOMPARE(cardCount(), 23);
        TranslationService::instance()->setLanguage("ar");
        QTRY_COMPARE(pages(seq).size(), 6);
        QTRY_VERIFY(!blogs()->isBlogsLoading());

        // An empty page, opened again.
        Navigator::instance().back();
        settle();
        openList();
        seq = m_server.lastSeq();
        fault({{"path", "/blogs"},
               {"status", 200},
               {"body", {{"success", true}, {"data", json::array()}}},
               {"times", 1}});
        scrollAbout();
        QTest::qWait(300);
        QCOMPARE(pages(seq), QStringList{"blogs?offset=10&limit=10"});
        QCOMPARE(cardCount(), 10);
    }

    // Enter opens the current card; the page prepares its comments off the interface thread
    // and shows a reply once, under its comment; the comment bar slides in for a student.
    void theArticlePage()
    {
        const int row = openArticleWithReplies();
        QVERIFY(row >= 0);
        BlogDetailsState *state = details();
        QVERIFY(state->processingThread() != QThread::currentThread());
        const BlogModel &sent = blogs()->blogs().at(row);
        QCOMPARE(state->blog().value("title").toString(), *sent.title);
        QCOMPARE(item("blogTitle")->property("text").toString(), *sent.title);
        checkWhole(item("blogDate"), "date");
        QVERIFY(shown("blogAuthor"));
        QVERIFY(!shown("commentsEmptyState"));

        // Every reply shows once: under its comment, never again at the top.
        QSet<qint64> replyIds;
        for (const Comments &c : sent.comments.value_or(QList<Comments>()))
            for (const Replies &r : c.replies.value_or(QList<Replies>()))
                replyIds.insert(r.id.value_or(-1));
        QVERIFY(!replyIds.isEmpty());
        auto *rows = state->comments();
        QCOMPARE(rows->count(), int(sent.comments->size() - replyIds.size()));
        for (int i = 0; i < rows->count(); ++i)
            QVERIFY(!replyIds.contains(rows->get(i).value("id").toLongLong()));
        const int withReplies = rowWithReplies();
        QVERIFY(withReplies >= 0);
        QTRY_VERIFY(comment(withReplies));
        QVERIFY(find(comment(withReplies), "reply0")->isVisible());

        // The signed-in student's comment bar sits at the bottom edge.
        QQuickItem *bar = shown("commentBar");
        QVERIFY(bar);
        QCOMPARE(sceneBox(bar).bottom(), qreal(m_window->height()));

        // The keyboard: Tab makes the first comment current, Enter opens its options, Esc
        // closes them and then the page.
        QVERIFY(item("blogDetailsList")->hasActiveFocus());
        key(Qt::Key_Tab);
        QTRY_VERIFY(comment(0) && comment(0)->property("focusRing").toBool());
        key(Qt::Key_Return);
        QTRY_VERIFY(shown("commentOptionsSheet"));
        settle();
        key(Qt::Key_Escape);
        QTRY_VERIFY(!sheet());
        settle();
        key(Qt::Key_Escape);
        QTRY_VERIFY(shown("BlogScreen"));
    }

    // An open article follows a language switch: the list's reload brings it in the new
    // language, with its comments prepared again; the page stays open.
    void anOpenArticleFollowsTheLanguage()
    {
        const int row = openArticleWithReplies();
        QVERIFY(row >= 0);
        BlogDetailsState *state = details();
        const qint64 id = state->blog().value("id").toLongLong();
        const QString arabic = item("blogTitle")->property("text").toString();
        const int comments = state->comments()->count();
        const qint64 seq = m_server.lastSeq();
        TranslationService::instance()->setLanguage("en");
        const auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        QTRY_VERIFY(item("blogTitle")->property("text").toString() != arabic);
        QCOMPARE(state->blog().value("id").toLongLong(), id);
        QCOMPARE(item("blogTitle")->property("text").toString(), *blogs()->blogs().at(row).title);
        QVERIFY(!item("blogTitle")
                     ->property("text")
                     .toString()
                     .contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))));
        QTRY_VERIFY(state->commentsReady());
        QCOMPARE(state->comments()->count(), comments);
        QVERIFY(shown("BlogDetailsScreen"));
        // Asked once, in English.
        int pages = 0;
        for (const auto &request : m_server.requests("/blogs")) {
            if (request["seq"].get<qint64>() > seq
                && request["target"].get<std::string>().rfind("/api/development/blogs?offset=0&", 0) == 0) {
                ++pages;
                QCOMPARE(request.value("locale", std::string()), std::string("en"));
            }
        }
        QCOMPARE(pages, 1);
    }

    // An article without comments shows the empty state with its two keys.
    void anArticleWithoutComments()
    {
        openList();
        int row = -1;
        for (int i = 0; i < cardCount() && row < 0; ++i)
            if (blogs()->blogs().at(i).comments.value_or(QList<Comments>()).isEmpty())
                row = i;
        QVERIFY2(row >= 0, "the demo data holds an article without comments");
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* Center */));
        settle();
        click(item(QStringLiteral("blogCard%1").arg(row)));
        QTRY_VERIFY(shown("BlogDetailsScreen"));
        QTRY_VERIFY(details()->processingThread());
        QTRY_VERIFY(shown("commentsEmptyState"));
        QCOMPARE(find(item("commentsEmptyState"), "emptyStateTitle")->property("text").toString(), text("noComments"));
        QCOMPARE(find(item("commentsEmptyState"), "emptyStateSubtitle")->property("text").toString(),
                 text("noCommentsDesc"));
    }

    // The comment sheet: blanks send nothing; a text is sent once however often the button
    // is clicked, in the body order the server expects; the sheet closes with the answer
    // and the server's words show; the page keeps the comments it had.
    void commenting()
    {
        QVERIFY(openArticleWithReplies() >= 0);
        const qint64 article = details()->blog().value("id").toLongLong();
        const int shownComments = details()->comments()->count();
        click(item("leaveACommentButton"));
        QTRY_VERIFY(shown("commentSheet"));
        settle();
        QCOMPARE(item("commentSheetTitle")->property("text").toString(), text("comments"));
        QVERIFY(input()->hasActiveFocus());

        const std::size_t before = postedBodies().size();
        type("   ");
        click(item("submitCommentButton"));
        QTest::qWait(200);
        QVERIFY(shown("commentSheet"));
        QCOMPARE(postedBodies().size(), before);

        fault({{"path", "/panel/comments"}, {"method", "POST"}, {"delay_ms", 800}, {"times", 1}});
        type(QStringLiteral(" مقال رائع "));
        click(item("submitCommentButton"));
        QTRY_VERIFY(shown("commentSending"));
        click(item("submitCommentButton"));
        QVERIFY(shown("commentSheet"));
        QTRY_VERIFY(!sheet());
        QCOMPARE(postedBodies().size(), before + 1);
        QCOMPARE(
            postedBody(before),
            QStringLiteral(R"({"item_id":%1,"item_name":"blog","comment":"مقال رائع","reply_id":null})").arg(article));
        QCOMPARE(toasts(), QStringList{QStringLiteral("تم نشر تعليقك")});
        QCOMPARE(details()->comments()->count(), shownComments);
    }

    // A reply's three dots open its comment's options: a report (sent from the keyboard)
    // goes against the comment and its sheet closes before the answer; "reply" opens the reply sheet for it.
    void optionsOfAReply()
    {
        QVERIFY(openArticleWithReplies() >= 0);
        const int row = rowWithReplies();
        const qint64 commentId = details()->comments()->get(row).value("id").toLongLong();
        const qint64 article = details()->blog().value("id").toLongLong();
        QMetaObject::invokeMethod(item("blogDetailsList"), "positionViewAtIndex", Q_ARG(int, row),
                                  Q_ARG(int, 0 /* Beginning */));
        QTRY_VERIFY(comment(row));
        bringIntoView(find(comment(row), "replyOptions"));
        click(find(comment(row), "replyOptions"));
        QTRY_VERIFY(shown("commentOptionsSheet"));
        settle();
        QVERIFY(shown("replyChoice"));
        click(item("reportChoice"));
        QTRY_VERIFY(shown("reportSheet"));
        settle();

        const std::size_t before = postedBodies().size();
        const qint64 seq = m_server.lastSeq();
        fault({{"path", "/report"}, {"delay_ms", 800}, {"times", 1}});
        type("spam");
        // From the keyboard: one Enter on the button sends one report.
        key(Qt::Key_Tab);
        QVERIFY(item("submitReportButton")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(!shown("reportSheet"));
        QVERIFY(toasts().isEmpty());
        QTRY_COMPARE(toasts().size(), 1);
        QTest::qWait(1000); // past the delayed answer
        QCOMPARE(toasts().size(), 1);
        QCOMPARE(postedBodies().size(), before + 1);
        QCOMPARE(postedBody(before), QStringLiteral(R"({"message":"spam"})"));
        QCOMPARE(m_server.apiTargetsSince(seq, "/report"),
                 QStringList{QStringLiteral("panel/comments/%1/report").arg(commentId)});
        settle();

        // Reply, from the comment's own dots and the keyboard.
        bringIntoView(find(comment(row), "commentOptions"));
        click(find(comment(row), "commentOptions"));
        QTRY_VERIFY(shown("commentOptionsSheet"));
        settle();
        QVERIFY(item("replyChoice")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(shown("commentSheet"));
        settle();
        QCOMPARE(item("commentSheetTitle")->property("text").toString(), text("replyToComment"));
        type(QStringLiteral("شكرا"));
        // The report's toast covers the button: the keyboard sends it.
        key(Qt::Key_Tab);
        QVERIFY(item("submitCommentButton")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(!sheet());
        QCOMPARE(postedBody(before + 1),
                 QStringLiteral(R"({"item_id":%1,"item_name":"blog","comment":"شكرا","reply_id":%2})")
                     .arg(article)
                     .arg(commentId));
    }

    // Badge colours: #RRGGBB on a colour the helpers read; anything unreadable falls back to
    // the primary colour on a light tint. The icon comes from the badge icons' origin.
    void badges()
    {
        const auto article = [](int id, json badge) {
            json a = {
                {"id", id}, {"title", "مقال " + std::to_string(id)}, {"created_at", 1700000000}, {"comment_count", 2}};
            if (!badge.is_null())
                a["badges"] = json::array({{{"id", 1}, {"badge", badge}}});
            return a;
        };
        json data = json::array({article(1,
                                         {{"title", "مميز"},
                                          {"color", "#FF0000"},
                                          {"background", "rgb(0, 128, 0)"},
                                          {"icon", "/store/badges/star.svg"}}),
                                 article(2, {{"title", "جديد"}, {"color", "red"}, {"background", "rgb(0, 128, 0)"}}),
                                 article(3, {{"title", "عرض"}, {"color", "#000000"}, {"background", "green"}}),
                                 article(4, nullptr)});
        data[3].erase("comment_count");
        fault({{"path", "/blogs"}, {"status", 200}, {"body", {{"success", true}, {"data", data}}}, {"times", 2}});
        openList();
        QCOMPARE(cardCount(), 4);
        const auto badgeOf = [this](int row) {
            return find(item(QStringLiteral("blogCard%1").arg(row)), "blogCardBadge");
        };
        const auto titleColor = [this](int row) {
            return find(item(QStringLiteral("blogCard%1").arg(row)), "blogCardBadgeTitle")
                ->property("color")
                .value<QColor>();
        };
        QCOMPARE(titleColor(0), QColor(255, 0, 0));
        QCOMPARE(badgeOf(0)->property("color").value<QColor>(), QColor(0, 128, 0));
        QCOMPARE(find(badgeOf(0), "blogCardBadgeIcon")->property("source").toUrl(),
                 QUrl(AppConfig::instance().badgeIconOrigin() + "/store/badges/star.svg"));
        for (int row : {1, 2}) {
            QCOMPARE(titleColor(row), QColor(0x76, 0x2D, 0x51));
            QCOMPARE(badgeOf(row)->property("color").value<QColor>(), QColor(0xF3, 0xE6, 0xEC));
            QVERIFY(badgeOf(row)->isVisible());
        }
        QVERIFY(!badgeOf(3)->isVisible());
        // No "comment_count": 0; the date of 1700000000 in the interface's language.
        QCOMPARE(find(item("blogCard3"), "blogCardComments")->property("text").toString(), "0 " + text("comments"));
        TranslationService::instance()->setLanguage("en");
        QCOMPARE(find(item("blogCard0"), "blogCardDate")->property("text").toString(), QStringLiteral("14 Nov 2023"));
    }

    // Signed out, the page has no comment bar and a comment's options offer only "report".
    void signedOut()
    {
        const BlogModel article = TestSupport::await(BlogRemoteDatasource().getBlog(0)).first();
        registry().find<CurrentUserController>()->logUserOut();
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        settle();
        Navigator::instance().push("qrc:/Lumeno/BlogDetailsScreen.qml", {{"article", QVariant::fromValue(article)}});
        QTRY_VERIFY(shown("BlogDetailsScreen"));
        QTRY_VERIFY(details()->processingThread());
        settle();
        QVERIFY(!details()->isLoggedIn());
        QVERIFY(!shown("commentBar"));
        QTRY_VERIFY(comment(0));
        click(find(comment(0), "commentOptions"));
        QTRY_VERIFY(shown("commentOptionsSheet"));
        QVERIFY(!shown("replyChoice"));
        QVERIFY(shown("reportChoice"));
        QVERIFY(item("reportChoice")->hasActiveFocus());
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        Navigator::instance().back();
        settle();

        TestSupport::await(registry().find<DAuthController>()->loginTask("791111111", "lumeno2026"));
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        QTRY_VERIFY(registry().find<CurrentUserController>()->hasDesktopUser());
        QTRY_VERIFY(shown("HomeScreen"));
        settle();
    }

    // Both languages at the smallest and a full HD window: the list, the article page and
    // the comment sheet, with the dates and counts whole and inside the window.
    void layouts_data() { TestSupport::addLayoutRows(); }
    void layouts()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        const QString tag = language + "-" + QString::number(size.width());
        TranslationService::instance()->setLanguage(language);
        resize(size.width(), size.height());
        QVERIFY(openArticleWithReplies() >= 0);
        checkWhole(item("blogDate"), "article date");
        checkWhole(item("commentsHeading"), "comments heading");
        grab(tag + "-article");
        checkAccessibleTree(tag + " article");
        QQuickItem *title = item("blogTitle");
        QCOMPARE(title->property("effectiveHorizontalAlignment").toInt(),
                 int(language == "ar" ? Qt::AlignRight : Qt::AlignLeft));
        // The roles under the commenters' names in the interface's language.
        QStringList roles;
        for (int row = 0; row < 3; ++row) {
            if (QQuickItem *c = comment(row)) {
                if (QQuickItem *role = find(c, "profileRole"))
                    roles << role->property("text").toString();
            }
        }
        QVERIFY(!roles.isEmpty());
        for (const QString &role : roles)
            QVERIFY2(role == text("roleUser") || role == text("roleTeacher"), qPrintable(role));
        // The buttons as the common views have them: a radius of 10, heights of 48 and 52.
        const auto checkButton = [&](const char *name, qreal designHeight) {
            QQuickItem *button = item(name);
            QVERIFY2(button, name);
            QCOMPARE(button->property("radius").toReal(), 10.0);
            QVERIFY2(qAbs(button->height() - ScreenUtil::instance()->h(designHeight)) < 0.5, name);
        };
        checkButton("leaveACommentButton", 48);
        click(item("leaveACommentButton"));
        QTRY_VERIFY(shown("commentSheet"));
        settle();
        QVERIFY2(TestSupport::sheetFault(m_window).isEmpty(), qPrintable(TestSupport::sheetFault(m_window)));
        checkButton("submitCommentButton", 52);
        grab(tag + "-comment-sheet");
        checkAccessibleTree(tag + " comment sheet");
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        settle();
        const int row = rowWithReplies();
        QMetaObject::invokeMethod(item("blogDetailsList"), "positionViewAtIndex", Q_ARG(int, row),
                                  Q_ARG(int, 0 /* Beginning */));
        QTRY_VERIFY(comment(row));
        bringIntoView(find(comment(row), "replyOptions"));
        click(find(comment(row), "replyOptions"));
        QTRY_VERIFY(shown("commentOptionsSheet"));
        settle();
        QVERIFY2(TestSupport::sheetFault(m_window).isEmpty(), qPrintable(TestSupport::sheetFault(m_window)));
        grab(tag + "-options-sheet");
        click(item("reportChoice"));
        QTRY_VERIFY(shown("reportSheet"));
        settle();
        QVERIFY2(TestSupport::sheetFault(m_window).isEmpty(), qPrintable(TestSupport::sheetFault(m_window)));
        checkButton("submitReportButton", 52);
        grab(tag + "-report-sheet");
        checkAccessibleTree(tag + " report sheet");
        Navigator::instance().back();
        QTRY_VERIFY(!sheet());
        Navigator::instance().back();
        settle();
        for (const char *name : {"blogCardDate", "blogCardComments"})
            checkWhole(find(item("blogCard0"), name), name);
        grab(tag + "-list");
        checkAccessibleTree(tag + " list");
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestBlogScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_blog_screens.moc"
