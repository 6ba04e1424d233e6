#include "app/startup.h"
#include "core/appconfig.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/blog/blogmodels.h"
#include "features/blog/blogremotedatasource.h"
#include "features/blog/blogscontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {

constexpr const char *kStudent = "795555555";

template <class Record>
Record decoded(const char *text)
{
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (parser.parse(std::string(text)).get(object) != simdjson::SUCCESS)
        throw std::runtime_error("not an object");
    return Record::fromJson(object);
}

QStringList keysOf(const json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

QStringList titles(const QList<BlogModel> &articles)
{
    QStringList list;
    for (const BlogModel &article : articles)
        list << article.title.value_or(QStringLiteral("-"));
    return list;
}

} // namespace

// The blog's records, the success rule of its answers, the comment processing, and the
// data source against the local platform server.
class TestBlogData : public QObject {
    Q_OBJECT
    ServerProcess m_server;
    BlogRemoteDatasource m_source;

    static QStringList toasts() { return ToastService::instance().texts(); }
    void fault(const json &rule) { m_server.control("POST", "/control/faults", rule); }
    json postedBodies() { return m_server.control("GET", "/control/state").body.at("platform").at("blog_post_bodies"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start(QStringLiteral("blog-test-key-0013")));
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("blog-test-key-0013"));
        RestPolicy quick;
        quick.baseDelay = std::chrono::milliseconds(20);
        RestApiService::shared().setPolicy(quick);
        Startup::prepare();
        const QString token = TestSupport::logIn(QString::fromLatin1(kStudent));
        QVERIFY(!token.isEmpty());
        registry().find<HiveServices>()->setToken(token);
    }

    void init()
    {
        ToastService::instance().dismissAll(ToastService::instance().ids());
        m_server.control("DELETE", "/control/faults");
    }

    // Only an object whose "success" is true succeeds; a list stops at the first element
    // that does not decode and keeps the ones before it.
    void successRule_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("success") << QByteArray(R"({"success":true,"data":[{"title":"a"},{"title":"b"},{"title":"c"}]})")
                                 << QStringList{"a", "b", "c"};
        QTest::newRow("a bad fourth") << QByteArray(
            R"({"success":true,"data":[{"title":"a"},{"title":"b"},{"title":"c"},{"title":4},{"title":"e"}]})")
                                      << QStringList{"a", "b", "c"};
        QTest::newRow("not an object stops")
            << QByteArray(R"({"success":true,"data":[{"title":"a"},7,{"title":"c"}]})") << QStringList{"a"};
        QTest::newRow("false") << QByteArray(R"({"success":false,"data":[{"title":"a"}]})") << QStringList{};
        QTest::newRow("missing") << QByteArray(R"({"data":[{"title":"a"}]})") << QStringList{};
        QTest::newRow("as text") << QByteArray(R"({"success":"1","data":[{"title":"a"}]})") << QStringList{};
        QTest::newRow("as number") << QByteArray(R"({"success":1,"data":[{"title":"a"}]})") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << QStringList{};
        QTest::newRow("a bare list") << QByteArray(R"([{"success":true}])") << QStringList{};
        QTest::newRow("no data") << QByteArray(R"({"success":true})") << QStringList{};
        QTest::newRow("data not a list") << QByteArray(R"({"success":true,"data":{"title":"a"}})") << QStringList{};
    }
    void successRule()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, titles);
        QCOMPARE(::titles(BlogRemoteDatasource::readList<BlogModel>(body)), titles);
    }

    // Write rules: the tables' order, "written only when present", "not written", and
    // "create_at" rather than "created_at" in comments and replies.
    void records()
    {
        const auto article = decoded<BlogModel>(R"({"id":1,"title":"T","badges":[{"id":3}],
            "comments":[{"id":5,"create_at":100,"webinar":{"id":9},"replies":[{"id":6,"create_at":101}]}]})");
        const json written = json::parse(article.toJson());
        QCOMPARE(keysOf(written),
                 (QStringList{"id", "title", "image", "description", "content", "created_at", "locale", "comment_count",
                              "comments", "category"}));
        const json comment = written.at("comments").at(0);
        QCOMPARE(keysOf(comment),
                 (QStringList{"id", "status", "comment_user_type", "create_at", "comment", "replies"}));
        QVERIFY(comment.at("create_at") == 100);
        QCOMPARE(keysOf(comment.at("replies").at(0)), (QStringList{"id", "comment_user_type", "create_at", "comment"}));
        QCOMPARE(
            keysOf(json::parse(decoded<Blog>(R"({"author":{"id":2}})").toJson())),
            (QStringList{"id", "title", "image", "description", "created_at", "author", "comment_count", "category"}));
        QCOMPARE(keysOf(json::parse(decoded<BasicModel>("{}").toJson())), (QStringList{"id", "title"}));
        // The time of a comment is read from "create_at" only.
        QVERIFY(!decoded<Comments>(R"({"created_at":100})").createAt);
        // A "webinar" that is no course fails its comment; null and missing are fine.
        QVERIFY_THROWS_EXCEPTION(DecodeError, decoded<Comments>(R"({"webinar":"x"})"));
        QVERIFY(!decoded<Comments>(R"({"webinar":null})").replies);
        // Lists: null gives no list; an element that is no object fails the article.
        QVERIFY(!decoded<BlogModel>(R"({"comments":null})").comments);
        QVERIFY_THROWS_EXCEPTION(DecodeError, decoded<BlogModel>(R"({"comments":[1]})"));
    }

    // A reply also listed as a comment of its own shows once, under its comment; the copy
    // loses what toJson does not write.
    void commentProcessing()
    {
        const auto article = decoded<BlogModel>(R"({"id":1,"badges":[{"id":3}],"comments":[
            {"id":1,"comment":"A","replies":[{"id":2,"comment":"B"}]},
            {"id":2,"comment":"B"},
            {"id":3,"comment":"C"}]})");
        const BlogModel copy = blogCommentProcess(article);
        QCOMPARE(copy.comments->size(), 2);
        QCOMPARE(copy.comments->at(0).comment, QStringLiteral("A"));
        QVERIFY(copy.comments->at(0).replies->at(0).id == 2);
        QCOMPARE(copy.comments->at(1).comment, QStringLiteral("C"));
        QVERIFY(!copy.badges);
        QCOMPARE(article.comments->size(), 3); // the argument is left as it was

        // Two absent ids count as equal: a reply without id removes every comment without id.
        const auto anonymous = decoded<BlogModel>(R"({"comments":[
            {"comment":"A","replies":[{"comment":"r"}]}, {"comment":"B"}, {"id":4,"comment":"D"}]})");
        const BlogModel processed = blogCommentProcess(anonymous);
        QCOMPARE(processed.comments->size(), 1);
        QVERIFY(processed.comments->at(0).id == 4);
        // No comment list stays no comment list.
        QVERIFY(!blogCommentProcess(decoded<BlogModel>(R"({"id":1})")).comments);
    }

    // Pages of ten, the query in the path; an empty page at the end; categories.
    void pagesAndCategories()
    {
        const qint64 seq = m_server.lastSeq();
        const QList<BlogModel> first = TestSupport::await(m_source.getBlog(0));
        const QList<BlogModel> second = TestSupport::await(m_source.getBlog(10));
        const QList<BlogModel> third = TestSupport::await(m_source.getBlog(20));
        const QList<BlogModel> beyond = TestSupport::await(m_source.getBlog(30));
        QCOMPARE(first.size(), 10);
        QCOMPARE(second.size(), 10);
        QCOMPARE(third.size(), 3);
        QVERIFY(beyond.isEmpty());
        QVERIFY(first.first().id != second.first().id);
        // The server numbers a request when it logs it, after its answer went out, so the
        // next page's request can be numbered first; each page asked once is what counts.
        QStringList targets = m_server.apiTargetsSince(seq, QStringLiteral("/blogs"));
        targets.sort();
        QCOMPARE(targets,
                 (QStringList{"blogs?offset=0&limit=10", "blogs?offset=10&limit=10", "blogs?offset=20&limit=10",
                              "blogs?offset=30&limit=10"}));
        QCOMPARE(TestSupport::await(m_source.categories()).size(), 5);
        QVERIFY(toasts().isEmpty());
    }

    // Failures are an empty list and nothing shown.
    void failedPages()
    {
        fault({{"path", "/blogs"},
               {"status", 200},
               {"body", {{"success", false}, {"data", json::array()}}},
               {"times", 1}});
        QVERIFY(TestSupport::await(m_source.getBlog(0)).isEmpty());
        // The fourth article's title a number: the first three.
        QList<BlogModel> real = TestSupport::await(m_source.getBlog(0));
        QCOMPARE(real.size(), 10);
        json broken = {{"success", true}, {"data", json::array()}};
        for (const BlogModel &article : real)
            broken["data"].push_back(json::parse(article.toJson()));
        broken["data"][3]["title"] = 42;
        fault({{"path", "/blogs"}, {"status", 200}, {"body", broken}, {"times", 1}});
        const QList<BlogModel> three = TestSupport::await(m_source.getBlog(0));
        QCOMPARE(titles(three), titles(real.mid(0, 3)));
        fault({{"path", "/blogs"}, {"status", 500}, {"times", 8}});
        QVERIFY(TestSupport::await(m_source.getBlog(0)).isEmpty());
        QVERIFY(toasts().isEmpty());
    }

    // A comment, a reply and a report: the exact bodies, the server's words as a success
    // toast; a refused post is a plain no with nothing shown.
    void postingAndReporting()
    {
        const QList<BlogModel> page = TestSupport::await(m_source.getBlog(0));
        QVERIFY(!page.isEmpty() && page.first().id);
        const qint64 article = *page.first().id;
        const std::size_t before = postedBodies().size();

        QVERIFY(TestSupport::await(m_source.saveComments(article, std::nullopt, QStringLiteral("مقال مفيد"))));
        QCOMPARE(toasts(), QStringList{QStringLiteral("تم نشر تعليقك")});
        json bodies = postedBodies();
        QCOMPARE(bodies.size(), before + 1);
        QCOMPARE(
            QString::fromStdString(bodies.at(before).get<std::string>()),
            QStringLiteral(R"({"item_id":%1,"item_name":"blog","comment":"مقال مفيد","reply_id":null})").arg(article));

        // The new comment comes back with the article; a reply to it names it.
        const QList<BlogModel> again = TestSupport::await(m_source.getBlog(0));
        qint64 commentId = -1;
        for (const Comments &comment : again.first().comments.value_or(QList<Comments>()))
            if (comment.comment == QStringLiteral("مقال مفيد"))
                commentId = comment.id.value_or(-1);
        QVERIFY(commentId > 0);
        QVERIFY(TestSupport::await(m_source.saveComments(article, commentId, QStringLiteral("شكراً"))));
        bodies = postedBodies();
        QCOMPARE(QString::fromStdString(bodies.at(before + 1).get<std::string>()),
                 QStringLiteral(R"({"item_id":%1,"item_name":"blog","comment":"شكراً","reply_id":%2})")
                     .arg(article)
                     .arg(commentId));

        ToastService::instance().dismissAll(ToastService::instance().ids());
        QVERIFY(TestSupport::await(m_source.reportComments(commentId, QStringLiteral("spam"))));
        QCOMPARE(QString::fromStdString(postedBodies().at(before + 2).get<std::string>()),
                 QStringLiteral(R"({"message":"spam"})"));
        QCOMPARE(toasts().size(), 1);

        // Refused (a blank comment, 422): no, and nothing shown.
        ToastService::instance().dismissAll(ToastService::instance().ids());
        QVERIFY(!TestSupport::await(m_source.saveComments(article, std::nullopt, QStringLiteral("   "))));
        QVERIFY(!TestSupport::await(m_source.reportComments(999999, QStringLiteral("x"))));
        QVERIFY(toasts().isEmpty());
        // Success without a message: yes, and an empty success toast.
        fault({{"path", "/panel/comments"}, {"status", 200}, {"body", {{"success", true}}}, {"times", 1}});
        QVERIFY(TestSupport::await(m_source.saveComments(article, std::nullopt, QStringLiteral("x"))));
        QCOMPARE(toasts(), QStringList{QString()});
    }

    // The controller: categories and the first page when ready; the next page when the
    // list is scrolled to less than 200 pixels from its end, once per load; pages only
    // append, and an empty page asks the same offset again next time.
    void controllerPages()
    {
        BlogsController controller;
        QAbstractItemModelTester tester(controller.blogsModel());
        ScrollTracker *tracker = controller.scrollController();
        const qint64 seq = m_server.lastSeq();
        const auto pageTargets = [&] {
            QStringList pages = m_server.apiTargetsSince(seq, QStringLiteral("/blogs"));
            pages.removeIf([](const QString &target) { return target.startsWith(QLatin1String("blogs/categories")); });
            return pages;
        };
        // Not ready yet: scrolling asks for nothing.
        tracker->setMaxPosition(1000);
        tracker->setPosition(950);
        QTest::qWait(50);
        QCOMPARE(pageTargets(), QStringList{});

        controller.onReady();
        QVERIFY(controller.isBlogsLoading());
        QTRY_COMPARE(controller.blogs().size(), 10);
        QVERIFY(!controller.isBlogsLoading());
        QTRY_COMPARE(controller.blogCategories().size(), 5);

        QSignalSpy inserted(controller.blogsModel(), &QAbstractItemModel::rowsInserted);
        tracker->setPosition(100); // far from the end
        QTest::qWait(50);
        QCOMPARE(pageTargets().size(), 1);
        tracker->setMaxPosition(2000);
        tracker->setPosition(1850); // 150 from the end
        QVERIFY(controller.isBlogsLoading());
        tracker->setPosition(1900); // during the load: nothing more
        tracker->setPosition(1990);
        QTRY_COMPARE(controller.blogs().size(), 20);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(controller.blogs().at(10).id, TestSupport::await(m_source.getBlog(10)).first().id);

        for (const qreal max : {3000.0, 4000.0, 5000.0}) {
            tracker->setMaxPosition(max);
            tracker->setPosition(max - 10);
            QTRY_VERIFY(!controller.isBlogsLoading());
        }
        QCOMPARE(controller.blogs().size(), 23);
        // The short third page is the end: the scrolls after it ask nothing.
        QCOMPARE(pageTargets(),
                 (QStringList{"blogs?offset=0&limit=10", "blogs?offset=10&limit=10",
                              "blogs?offset=10&limit=10", // the test's own request
                              "blogs?offset=20&limit=10"}));
        // A language switch asks again for the pages loaded. A failed first page keeps the
        // list as it was, and the next scroll tries the reload again (not the next page, which
        // would mix the languages); the short third page ends it again.
        // Two refusals: the switch asks for the categories too, on a path the rule also matches,
        // and the two requests reach the server in either order.
        fault({{"path", "/blogs"}, {"status", 200}, {"body", {{"success", false}}}, {"times", 2}});
        TranslationService::instance()->setLanguage(QStringLiteral("en"));
        const auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage(QStringLiteral("ar")); });
        QTRY_COMPARE(pageTargets().size(), 5);
        QTRY_VERIFY(!controller.isBlogsLoading());
        QCOMPARE(controller.blogs().size(), 23);
        QSignalSpy reloaded(&controller, &BlogsController::articlesReloaded);
        tracker->setMaxPosition(6000);
        tracker->setPosition(5900);
        QTRY_COMPARE(reloaded.count(), 1);
        QCOMPARE(pageTargets().mid(5),
                 (QStringList{"blogs?offset=0&limit=10", "blogs?offset=10&limit=10", "blogs?offset=20&limit=10"}));
        QCOMPARE(controller.blogs().size(), 23);
        tracker->setPosition(5950);
        tracker->setPosition(5990);
        QTest::qWait(100);
        QCOMPARE(pageTargets().size(), 8);
        controller.onClose();
        QVERIFY(!controller.scrollController());
    }
};

int main(int argc, char **argv)
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestBlogData test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_blog_data.moc"
