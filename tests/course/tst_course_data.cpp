#include "app/bindings.h"
#include "app/startup.h"
#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/logger.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/course/coursecontent.h"
#include "features/course/dcourseremotedatasource.h"
#include "features/course/dcoursevideosscreenstate.h"
#include "features/course/dpurchasedcoursevideoscontroller.h"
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

constexpr const char *kFixtureStudent = "795555555";
// The expected request addresses and course texts below spell this id out, so a change here has to
// be made there too.
constexpr const char *kDeepVideoCourse = "2901";
constexpr const char *kNoVideoCourse = "2902";
// The server's content for this course holds an id written as text, which makes the whole fetch
// fail.
constexpr const char *kStringIdCourse = "2903";

// A chapter read from JSON text, or the decoding error's text.
std::variant<ContentModel, QString> readChapter(const QByteArray &text)
{
    // The element and object point into the parser's memory, so the parser has to live until
    // fromJson() has built the record.
    simdjson::dom::parser parser;
    simdjson::dom::element element;
    if (parser.parse(text.constData(), size_t(text.size())).get(element) != simdjson::SUCCESS)
        return QStringLiteral("not JSON");
    simdjson::dom::object object;
    if (element.get(object) != simdjson::SUCCESS)
        return QStringLiteral("not an object");
    try {
        return ContentModel::fromJson(object);
    } catch (const DecodeError &error) {
        // The decoding error becomes a value, so that a data row can name the part of the message
        // it expects.
        return QString::fromStdString(error.what());
    }
}

// For texts that are known to decode: unlike readChapter() it catches nothing, so bad JSON or a
// value of the wrong kind leaves as an exception and fails the calling test.
ContentItem readItem(const QByteArray &text)
{
    simdjson::dom::parser parser;
    simdjson::dom::object object = parser.parse(text.constData(), size_t(text.size())).get_object();
    return ContentItem::fromJson(object);
}

// The json alias is ordered_json, which keeps keys as they stood in the text, so the list shows
// the order in which they were written.
QStringList keysOf(const json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

// Chapters read from a JSON array of them.
QList<ContentModel> readChapters(const QByteArray &text)
{
    QList<ContentModel> chapters;
    simdjson::dom::parser parser;
    for (simdjson::dom::element element : parser.parse(text.constData(), size_t(text.size())).get_array())
        chapters << ContentModel::fromJson(element.get_object());
    return chapters;
}

// An item without an id gives -1 instead of being left out, so the list keeps one number per item.
QList<qint64> ids(const QList<ContentItem> &items)
{
    QList<qint64> list;
    for (const ContentItem &item : items)
        list << item.id.value_or(-1);
    return list;
}

} // namespace

// The course content records, its data source and controller, and the screen's own state,
// against the local platform server.
class TestCourseData : public QObject {
    Q_OBJECT
    ServerProcess m_server;

    static QStringList toasts() { return ToastService::instance().texts(); }
    qint64 lastSeq() { return m_server.lastSeq(); }
    // Take lastSeq() before the step and pass it here: requests of earlier steps and tests then do
    // not count.
    QStringList contentTargetsSince(qint64 seq) { return m_server.apiTargetsSince(seq, QStringLiteral("/content")); }

    // The route's services, as its binding registers them.
    DPurchasedCourseVideosController *openRoute()
    {
        // The registry keeps the first registration of a type, so the old entries go first.
        // Without this the bindings would change nothing and the test would get a used controller
        // back.
        registry().removeRouteEntries(QStringLiteral("/dektop-course-videos"));
        DCourseBindings::dependencies();
        return registry().find<DPurchasedCourseVideosController>();
    }

    QList<ContentModel> fetched(const QString &courseId)
    {
        auto *controller = openRoute();
        TestSupport::await(controller->fetchCourseContent(courseId));
        return controller->chapters();
    }

private slots:
    void initTestCase()
    {
        // The server comes first because its address is known only once it runs. It is given the
        // same key as the client.
        QVERIFY(m_server.start(QStringLiteral("course-test-key-0012")));
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("course-test-key-0012"));
        // Address, key and policy are in place before the log-in below sends its request.
        RestPolicy quick;
        quick.baseDelay = std::chrono::milliseconds(20);
        RestApiService::shared().setPolicy(quick);
        Startup::prepare();
        const QString token = TestSupport::logIn(QString::fromLatin1(kFixtureStudent));
        QVERIFY(!token.isEmpty());
        // HiveServices has to be registered by now, since find() throws for an unknown type; that
        // is why Startup::prepare() runs earlier.
        registry().find<HiveServices>()->setToken(token);
    }

    // A failed check leaves its test at once, past any tidying further down. Toasts, the
    // connectivity override and planned server faults are therefore cleared here, before each
    // test.
    void init()
    {
        ToastService::instance().dismissAll(ToastService::instance().ids());
        ConnectivityService::instance().setOverride(std::nullopt);
        m_server.control("DELETE", "/control/faults");
    }

    // Runs after a failed test too, so no controller or loaded tree is carried into the next one.
    void cleanup() { registry().removeRouteEntries(QStringLiteral("/dektop-course-videos")); }

    // How a chapter and its items are read: lists keep their object elements only, and
    // every "as sent" field fails the whole chapter when its kind is wrong.
    void readRules_data()
    {
        QTest::addColumn<QByteArray>("chapter");
        QTest::addColumn<QList<qint64>>("itemIds");
        // The ids under the first item only; sub-items of later items are not compared.
        QTest::addColumn<QList<qint64>>("firstSubIds");
        QTest::addColumn<QString>("error"); // a part of the decoding error, or empty

        using L = QList<qint64>;
        // In this row and the next three, a list that is missing, null or of another kind reads as
        // empty and is no error.
        QTest::newRow("items missing") << QByteArray(R"({"id":1})") << L{} << L{} << QString();
        QTest::newRow("items null") << QByteArray(R"({"id":1,"items":null})") << L{} << L{} << QString();
        QTest::newRow("items an object") << QByteArray(R"({"id":1,"items":{"id":5}})") << L{} << L{} << QString();
        QTest::newRow("items a text") << QByteArray(R"({"id":1,"items":"[]"})") << L{} << L{} << QString();
        // Of the six elements only the two objects count, giving 2 and 3. The inner array is not
        // searched, so id 9 does not appear.
        QTest::newRow("items mixed") << QByteArray(R"({"items":[1,{"id":2},null,"x",[{"id":9}],{"id":3}]})") << L{2, 3}
                                     << L{} << QString();
        // The number and the boolean are dropped, leaving 21 and 22. The text under item 22's own
        // sub_items reads as an empty list and does not reject the item.
        QTest::newRow("sub_items mixed") << QByteArray(
            R"({"items":[{"id":2,"sub_items":[true,{"id":21},{"id":22,"sub_items":"no"},7]}]})")
                                         << L{2} << L{21, 22} << QString();
        // The expected part includes the quotation marks, so "id" inside a longer word would not
        // match.
        QTest::newRow("chapter id as text")
            << QByteArray(R"({"id":"1","items":[]})") << L{} << L{} << QString("\"id\"");
        // A wrong id two levels down rejects the whole chapter, and the message must name the list
        // that holds the item.
        QTest::newRow("deep item id as text") << QByteArray(R"({"id":1,"items":[{"id":2,"sub_items":[{"id":"21"}]}]})")
                                              << L{} << L{} << QString("\"sub_items\"");
        // The parser types 4.0 as a floating-point number, so it is no integer even though its
        // value is whole.
        QTest::newRow("integer written 4.0")
            << QByteArray(R"({"id":1,"topics_count":4.0})") << L{} << L{} << QString("topics_count");
        QTest::newRow("title a number") << QByteArray(R"({"title":12})") << L{} << L{} << QString("title");
        QTest::newRow("can a text") << QByteArray(R"({"items":[{"id":2,"can":"yes"}]})") << L{} << L{}
                                    << QString("can");
        // The number 1 does not stand in for true: a flag has to be a JSON boolean, or null or
        // missing as the next test shows.
        QTest::newRow("auth_has_read 1") << QByteArray(R"({"items":[{"id":2,"auth_has_read":1}]})") << L{} << L{}
                                         << QString("auth_has_read");
    }
    void readRules()
    {
        QFETCH(QByteArray, chapter);
        QFETCH(QList<qint64>, itemIds);
        QFETCH(QList<qint64>, firstSubIds);
        QFETCH(QString, error);
        const auto result = readChapter(chapter);
        // Rows that expect an error end in this branch, so their two id lists are not looked at
        // and stay empty.
        if (!error.isEmpty()) {
            QVERIFY2(std::holds_alternative<QString>(result), "the chapter should not decode");
            QVERIFY2(std::get<QString>(result).contains(error), qPrintable(std::get<QString>(result)));
            return;
        }
        // The message asks for the kind first because std::get throws when the variant holds the
        // other one.
        QVERIFY2(std::holds_alternative<ContentModel>(result),
                 qPrintable(std::holds_alternative<QString>(result) ? std::get<QString>(result) : QString()));
        const ContentModel model = std::get<ContentModel>(result);
        QCOMPARE(ids(model.items), itemIds);
        // first() must not be called on an empty list, so a chapter without items counts as having
        // no sub-items.
        QCOMPARE(model.items.isEmpty() ? QList<qint64>{} : ids(model.items.first().subLessons), firstSubIds);
        QVERIFY(!model.isExpanded);
    }

    // Missing and null values: the read flag is false, the address empty, the rights absent,
    // and each is written back in its place.
    void missingValuesAndWritingBack()
    {
        const ContentItem nulls = readItem(R"({"id":7,"auth_has_read":null,"can":null,"video_link":null})");
        QVERIFY(!nulls.authHasRead);
        QVERIFY(!nulls.can);
        QCOMPARE(nulls.videoUrl, QString());
        const json written = json::parse(nulls.toJson());
        QVERIFY(written.at("auth_has_read") == json(false));
        QVERIFY(written.at("video_link") == json(""));
        // Absent rights are left out of the written text, while the missing title below is written
        // as null.
        QVERIFY(!written.contains("can"));
        QVERIFY(written.at("isOpen") == json(false));
        QVERIFY(written.at("sub_items") == json::array());
        QVERIFY(written.at("title").is_null());

        // Every key in writing order. "can" comes first so that mid(1) further down gives the list
        // for an item without rights.
        const QStringList itemKeys{"can",
                                   "can_view_error",
                                   "auth_has_read",
                                   "type",
                                   "created_at",
                                   "link",
                                   "id",
                                   "title",
                                   "file_type",
                                   "storage",
                                   "volume",
                                   "video_link",
                                   "downloadable",
                                   "time",
                                   "question_count",
                                   "date",
                                   "summary",
                                   "access_after_day",
                                   "check_previous_parts",
                                   "status",
                                   "video_link_iframe",
                                   "isOpen",
                                   "sub_items"};
        // Keys arrive in another order than they are written.
        ContentItem full =
            readItem(R"({"sub_items":[{"id":8}],"video_link_iframe":"f","status":"active","title":"T","id":7,)"
                     R"("can":{"view":true},"can_view_error":{"why":[1]},"auth_has_read":true,"type":"file",)"
                     R"("created_at":1,"link":"l","file_type":"pdf","storage":"s","volume":"v","video_link":"/a.pdf",)"
                     R"("downloadable":1,"time":2,"question_count":3,"date":4,"summary":"x","access_after_day":5,)"
                     R"("check_previous_parts":6})");
        // Set by hand, since the text above has no such key; the written form must then carry
        // true.
        full.isOpen = true;
        const json fullJson = json::parse(full.toJson());
        QCOMPARE(keysOf(fullJson), itemKeys);
        QVERIFY(fullJson.at("isOpen") == json(true));
        QVERIFY(fullJson.at("can_view_error") == json::parse(R"({"why":[1]})"));
        // Only "view" was given; the other three rights are written as null. Objects of
        // ordered_json compare in order, so the order of the four keys is checked as well.
        QVERIFY(fullJson.at("can") == json::parse(R"({"pin":null,"resolve":null,"update":null,"view":true})"));
        QCOMPARE(keysOf(fullJson.at("sub_items").at(0)), QStringList(itemKeys).mid(1)); // no "can"

        auto chapter = std::get<ContentModel>(readChapter(R"({"items":[{"id":8}],"title":"C","id":1})"));
        // Set to true and still missing from the keys below: a chapter's view flag is not written,
        // whereas an item's isOpen is.
        chapter.isExpanded = true;
        QCOMPARE(
            keysOf(json::parse(chapter.toJson())),
            (QStringList{"type", "id", "title", "topics_count", "created_at", "check_all_contents_pass", "items"}));
        // Reading what was written gives the same record (the view flags aside).
        const std::string text = fullJson.dump();
        ContentItem again = readItem(QByteArray::fromStdString(text));
        again.isOpen = true;
        QCOMPARE(again, full);
    }

    // Compares the text character for character, including the space before some commas and the
    // comma before the closing bracket. Fields without a value print null, a missing address
    // prints as nothing, and sub-lessons are printed by the same rule inside square brackets.
    void itemText()
    {
        QCOMPARE(readItem("{}").toString(),
                 QStringLiteral("ContentItem(title: null, videoUrl: , videoLinkIframe: null, "
                                "isOpen: false , subLessons: [], fileType: null, id: null, )"));
        const ContentItem nested = readItem(
            R"({"title":"A","id":1,"file_type":"video","video_link":"u","sub_items":[{"id":2},{"title":"C"}]})");
        QCOMPARE(nested.toString(),
                 QStringLiteral("ContentItem(title: A, videoUrl: u, videoLinkIframe: null, isOpen: false , subLessons: "
                                "[ContentItem(title: null, videoUrl: , videoLinkIframe: null, isOpen: false , "
                                "subLessons: [], fileType: null, id: 2, ), ContentItem(title: C, videoUrl: , "
                                "videoLinkIframe: null, isOpen: false , subLessons: [], fileType: null, id: null, )], "
                                "fileType: video, id: 1, )"));
    }

    // The content of a bought course, and the ways a fetch fails: offline nothing is sent;
    // one text id anywhere fails the whole tree; an empty course id is still asked for.
    void fetchingTheContent()
    {
        auto *controller = openRoute();
        QAbstractItemModelTester tester(controller->chaptersModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(controller->chaptersModel(), &QAbstractItemModel::modelReset);
        QSignalSpy loading(controller, &DPurchasedCourseVideosController::isContentLoadingChanged);
        qint64 seq = lastSeq();
        TestSupport::await(controller->fetchCourseContent(QString::fromLatin1(kDeepVideoCourse)));
        QCOMPARE(contentTargetsSince(seq), QStringList{QStringLiteral("courses/2901/content")});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(loading.count(), 2);
        QVERIFY(!controller->isContentLoading());
        QVERIFY(controller->chapters().size() >= 2);
        QCOMPARE(toasts(), QStringList{});
        const QList<ContentModel> good = controller->chapters();

        // A text id: an error toast and an error entry in the log, the tree kept, no reset.
        QStringList errors;
        logger().setSink([&errors](const QString &entry) {
            if (entry.contains(QStringLiteral("ERROR")))
                errors << entry;
        });
        auto restoreSink = qScopeGuard([] { logger().setSink({}); });
        seq = lastSeq();
        TestSupport::await(controller->fetchCourseContent(QString::fromLatin1(kStringIdCourse)));
        QCOMPARE(contentTargetsSince(seq).size(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(controller->chapters(), good);
        QCOMPARE(toasts().size(), 1);
        QVERIFY2(toasts().first().contains("\"id\""), qPrintable(toasts().first()));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains("\"id\""), qPrintable(errors.first()));

        // Offline: the translated message and no request.
        ToastService::instance().dismissAll(ToastService::instance().ids());
        ConnectivityService::instance().setOverride(QList<ConnectivityResult>{ConnectivityResult::none});
        seq = lastSeq();
        TestSupport::await(controller->fetchCourseContent(QString::fromLatin1(kDeepVideoCourse)));
        QCOMPARE(toasts(), QStringList{TranslationService::instance()->text(QStringLiteral("noInternet"))});
        QCOMPARE(contentTargetsSince(seq), QStringList{});
        ConnectivityService::instance().setOverride(std::nullopt);

        // No course: the request still goes out, and the server's refusal is the toast.
        ToastService::instance().dismissAll(ToastService::instance().ids());
        seq = lastSeq();
        TestSupport::await(controller->fetchCourseContent(QString()));
        QCOMPARE(contentTargetsSince(seq), QStringList{QStringLiteral("courses//content")});
        QCOMPARE(toasts().size(), 1);
        QCOMPARE(controller->chapters(), good);

        // Leaving the route empties the tree.
        controller->onClose();
        QVERIFY(controller->chapters().isEmpty());
    }

    // A selection takes effect after the switch delay; another within it is dropped.
    void selectingALesson()
    {
        auto *controller = openRoute();
        // Items made from text are enough here: selecting needs no loaded course.
        const ContentItem first = readItem(R"({"id":11,"file_type":"video","video_link":"lesson-1.m3u8"})");
        const ContentItem second = readItem(R"({"id":12,"file_type":"video","video_link":"lesson-2.m3u8"})");
        const ContentItem noVideo = readItem(R"({"id":13,"file_type":"video"})");
        // Created before the first selection, so the count of 1 below covers both calls.
        QSignalSpy urls(controller, &DPurchasedCourseVideosController::selectedVideoUrlChanged);
        QElapsedTimer clock;
        clock.start();
        controller->selectLesson(first);
        QVERIFY(controller->isSwitchingLesson());
        // Falls within the delay of the first call. Right after it neither address nor id may have
        // changed, and once the delay is over the first lesson must be the selected one.
        controller->selectLesson(second);
        QCOMPARE(controller->selectedVideoUrl(), QString());
        QVERIFY(!controller->selectedLessonId());
        QTRY_VERIFY(!controller->isSwitchingLesson());
        // A lower bound only, since the wait above polls and may end somewhat late.
        QVERIFY(clock.elapsed() >= 190);
        QCOMPARE(controller->selectedVideoUrl(), first.videoUrl);
        QCOMPARE(controller->selectedLessonId(), std::optional<qint64>(11));
        QCOMPARE(controller->selectedLessonIdValue(), QVariant(qint64(11)));
        QCOMPARE(urls.count(), 1);

        // The same address again changes nothing the player sees; an item without one
        // clears it.
        controller->selectLesson(first);
        QTRY_VERIFY(!controller->isSwitchingLesson());
        // The second selection still goes through the switching state, but an equal address sends
        // no signal, so the count stays at 1.
        QCOMPARE(urls.count(), 1);
        controller->selectLesson(noVideo);
        QTRY_VERIFY(!controller->isSwitchingLesson());
        QCOMPARE(controller->selectedVideoUrl(), QString());
        // The id moves on to 13 although the item has no address: id and address are set
        // independently.
        QCOMPARE(controller->selectedLessonId(), std::optional<qint64>(13));
    }

    // The screen's state over the real tree: the first video two levels down is chosen and
    // the way to it opened; hidden items make no rows; the rows follow open and close.
    void firstVideoAndRows()
    {
        auto *controller = openRoute();
        DCourseVideosScreenState state(controller);
        QAbstractItemModelTester tester(state.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        PurchaseCourseModel purchase;
        purchase.webinar = CourseModel{};
        // The record holds a number and the state gives the course id as text, so 2901 comes back
        // as "2901" below.
        purchase.webinar->id = QString::fromLatin1(kDeepVideoCourse).toLongLong();
        purchase.webinar->title = QStringLiteral("Deep");
        state.setPurchase(QVariant::fromValue(purchase));
        QCOMPARE(state.courseId(), QStringLiteral("2901"));
        QCOMPARE(state.courseTitle(), QStringLiteral("Deep"));
        state.start();
        // Works only because start() raises the loading flag before it returns; otherwise this
        // wait could pass at once, with nothing loaded.
        QTRY_VERIFY(!controller->isContentLoading());
        // Checked straight after loading, because the selection is pending only for the length of
        // the switch delay.
        QVERIFY(controller->isSwitchingLesson());
        QTRY_VERIFY(!controller->selectedVideoUrl().isEmpty());

        // The video sits in a group inside a group in the first chapter.
        const ContentModel &chapter = controller->chapters().first();
        QVERIFY(chapter.isExpanded);
        // This pointer and the references below lead into the chapter's tree, so they are used up
        // before setExpanded() changes it.
        const ContentItem *outer = nullptr;
        for (const ContentItem &item : chapter.items) {
            // Without a break the last group of the chapter wins, so the fixture's way to the
            // video has to run through that one.
            if (item.isGroup())
                outer = &item;
        }
        QVERIFY(outer && outer->isOpen);
        const ContentItem &inner = outer->subLessons.first();
        QVERIFY(inner.isGroup() && inner.isOpen);
        const ContentItem &video = inner.subLessons.first();
        // Only the groups on the way are opened, not the video itself.
        QVERIFY(!video.isOpen);
        QCOMPARE(controller->selectedVideoUrl(), video.videoUrl);
        QCOMPARE(controller->selectedLessonId(), video.id);
        QVERIFY(!controller->chapters().at(1).isExpanded);

        // Rows: no row for the empty text lesson; the video row two levels in.
        const auto *rows = state.rows();
        int videoRow = -1;
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (rows->get(r).value("itemId") == QVariant(*video.id))
                videoRow = r;
        }
        // Row 0 is the first chapter's own row, so a video row can only come after it; -1 would
        // mean it was not found.
        QVERIFY(videoRow > 0);
        // Outer group, inner group, video: with the chapter's own items at depth 0 the video is at
        // 2.
        QCOMPARE(rows->get(videoRow).value("depth").toInt(), 2);
        int hiddenRows = 0;
        // Counts hidden items directly under the chapter, to make sure that the fixture has at
        // least one.
        for (const ContentItem &item : chapter.items)
            hiddenRows += item.isHidden() ? 1 : 0;
        QVERIFY(hiddenRows > 0);
        const int rowsOpen = rows->rowCount();

        // Closing the first chapter removes its rows in one step; opening brings them back.
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        state.setExpanded(0, false);
        // A single signal means that all rows under the chapter went as one unbroken range, and
        // without a reset the view keeps its place.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(resets.count(), 0);
        // The other chapters were closed all along, so one row per chapter is left.
        QCOMPARE(rows->rowCount(), controller->chapters().size());
        // Activating a chapter's row opens it again. The count matches the earlier one only if the
        // groups inside kept their open flags while the chapter was closed.
        state.activate(0);
        QCOMPARE(rows->rowCount(), rowsOpen);
        // The keyboard's and the pointer's changes of view flags do not choose the first
        // video again: only new content does.
        QVERIFY(!controller->isSwitchingLesson());
    }

    // What a chapter tile and the course's bar count: the lessons that carry a read chip,
    // however deep in their groups and whether the groups are open or not; groups, hidden
    // text lessons and lessons without a chip count for nothing.
    void readCounts_data()
    {
        QTest::addColumn<QByteArray>("chapters");
        QTest::addColumn<QList<QPoint>>("perChapter"); // (read, with a chip) per chapter
        // A lesson with a chip, read (R) or not (U); one without a chip (N), read.
        const QByteArray r = R"({"type":"file","can":{"view":true},"auth_has_read":true})";
        const QByteArray u = R"({"type":"session","can":{"view":true},"auth_has_read":false})";
        const QByteArray n = R"({"type":"file","auth_has_read":true})";
        const auto group = [](const QByteArray &items) {
            return R"({"type":"text_lesson","can":{"view":true},"auth_has_read":true,"sub_items":[)" + items + "]}";
        };
        const auto chapter = [](const QByteArray &items) { return R"({"id":1,"items":[)" + items + "]}"; };
        QTest::newRow("flat") << "[" + chapter(r + "," + u + "," + u) + "]" << QList<QPoint>{{1, 3}};
        QTest::newRow("nested text lessons, closed")
            << "[" + chapter(u + "," + group(r + "," + group(r + "," + u)) + "," + group(u)) + "]"
            << QList<QPoint>{{2, 5}};
        QTest::newRow("items without a chip") << "["
                + chapter(n + "," + R"({"type":"file","can":{"view":false},"auth_has_read":true})" + ","
                          + R"({"type":"file","can":{"view":null}})" + "," + r)
                + "]" << QList<QPoint>{{1, 1}};
        QTest::newRow("an empty chapter and one of an empty text lesson") << "[" + chapter("") + ","
                + chapter(R"({"type":"text_lesson","can":{"view":true},"sub_items":[]})") + "," + chapter(r + "," + r)
                + "]" << QList<QPoint>{{0, 0}, {0, 0}, {2, 2}};
        QTest::newRow("nothing at all") << QByteArray("[]") << QList<QPoint>{};
    }
    void readCounts()
    {
        QFETCH(QByteArray, chapters);
        QFETCH(QList<QPoint>, perChapter);
        auto *controller = openRoute();
        DCourseVideosScreenState state(controller);
        QAbstractItemModelTester tester(state.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        static_cast<RecordList<ContentModel> *>(controller->chaptersModel())->replaceAll(readChapters(chapters));
        QPoint course;
        QCOMPARE(state.rows()->rowCount(), perChapter.size()); // the chapters are closed
        for (int c = 0; c < perChapter.size(); ++c) {
            const ReadTally tally = readTally(controller->chapters().at(c).items);
            QCOMPARE(QPoint(tally.read, tally.total), perChapter.at(c));
            const QVariantMap row = state.rows()->get(c);
            QCOMPARE(QPoint(row.value("readCount").toInt(), row.value("markCount").toInt()), perChapter.at(c));
            course += perChapter.at(c);
        }
        QCOMPARE(QPoint(state.rows()->readCount(), state.rows()->markCount()), course);
    }

    // A chip toggled changes its chapter's count and the course's at once, in the same
    // redraw as the chip; the other chapter's tile is not drawn again.
    void countsFollowTheChips()
    {
        auto *controller = openRoute();
        DCourseVideosScreenState state(controller);
        QAbstractItemModelTester tester(state.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QByteArray lesson = R"({"id":%1,"type":"file","can":{"view":true},"auth_has_read":false})";
        const QByteArray tree = R"([{"id":1,"items":[{"type":"text_lesson","id":9,"sub_items":[)"
            + QByteArray(lesson).replace("%1", "11") + "," + QByteArray(lesson).replace("%1", "12")
            + R"(]}]},{"id":2,"items":[)" + QByteArray(lesson).replace("%1", "21") + "]}]";
        static_cast<RecordList<ContentModel> *>(controller->chaptersModel())->replaceAll(readChapters(tree));
        state.setExpanded(1, true);
        state.setExpanded(0, true);
        state.setExpanded(1, true); // the group: chapter, group, two lessons, chapter, lesson
        QCOMPARE(state.rows()->rowCount(), 6);
        QCOMPARE(state.rows()->get(3).value("itemId").toLongLong(), 12);
        QSignalSpy changed(state.rows(), &QAbstractItemModel::dataChanged);
        QSignalSpy tally(state.rows(), &ContentRowsModel::readTallyChanged);
        state.toggleRead(3);
        QCOMPARE(state.rows()->get(0).value("readCount").toInt(), 1);
        QCOMPARE(state.rows()->get(0).value("markCount").toInt(), 2);
        QCOMPARE(state.rows()->get(4).value("readCount").toInt(), 0);
        QCOMPARE(QPoint(state.rows()->readCount(), state.rows()->markCount()), QPoint(1, 3));
        QCOMPARE(tally.count(), 1);
        QList<int> redrawn;
        for (const QList<QVariant> &args : changed)
            redrawn << args.at(0).toModelIndex().row();
        std::sort(redrawn.begin(), redrawn.end());
        QCOMPARE(redrawn, (QList<int>{0, 3}));
        // Closing the chapter keeps its count: the closed group's lessons still count.
        state.setExpanded(0, false);
        QCOMPARE(state.rows()->get(0).value("readCount").toInt(), 1);
        QCOMPARE(tally.count(), 1);
        state.toggleRead(2); // now the second chapter's lesson
        QCOMPARE(state.rows()->get(1).value("readCount").toInt(), 1);
        QCOMPARE(QPoint(state.rows()->readCount(), state.rows()->markCount()), QPoint(2, 3));
        QCOMPARE(tally.count(), 2);
    }

    // A course without a video selects nothing.
    void noVideoNoSelection()
    {
        auto *controller = openRoute();
        DCourseVideosScreenState state(controller);
        PurchaseCourseModel purchase;
        purchase.webinar = CourseModel{};
        purchase.webinar->id = QString::fromLatin1(kNoVideoCourse).toLongLong();
        state.setPurchase(QVariant::fromValue(purchase));
        state.start();
        QTRY_VERIFY(!controller->isContentLoading());
        QVERIFY(!controller->chapters().isEmpty());
        // A chosen video would still be in its switch delay at this moment, so the flag shows that
        // none was picked.
        QVERIFY(!controller->isSwitchingLesson());
        // Asked for directly, the search also reports false when it finds no video.
        QVERIFY(!state.chooseFirstVideo());
        QCOMPARE(controller->selectedVideoUrl(), QString());
        QVERIFY(!controller->selectedLessonId());
    }

    // The read chip: the mark flips at once and the request carries the kind key, the id
    // as a text and the new mark, in that order; a failing server changes nothing shown.
    void readMarks()
    {
        auto *controller = openRoute();
        DCourseVideosScreenState state(controller);
        PurchaseCourseModel purchase;
        purchase.webinar = CourseModel{};
        purchase.webinar->id = QString::fromLatin1(kDeepVideoCourse).toLongLong();
        state.setPurchase(QVariant::fromValue(purchase));
        state.start();
        QTRY_VERIFY(!controller->isContentLoading());
        // Lets the selection of the first video finish, so that only the toggles act from here on.
        QTRY_VERIFY(!controller->isSwitchingLesson());

        // The first lesson row of the open chapter that shows a chip.
        int chipRow = -1;
        // Stops at the first match. Lessons have rows here because loading opened the way to the
        // first video.
        for (int r = 0; r < state.rows()->rowCount() && chipRow < 0; ++r) {
            if (state.rows()->get(r).value("showsReadMark").toBool())
                chipRow = r;
        }
        QVERIFY(chipRow >= 0);
        // A copy, because toggling changes the item in the tree and the old mark is needed for the
        // checks below.
        const ContentItem before = *state.rows()->itemAt(chipRow);
        // Being a text lesson is asked first and so wins over the type; whatever is neither that
        // nor a file counts as a session.
        const QString kind = before.isTextLesson()  ? "text_lesson_id"
            : before.type == QStringLiteral("file") ? "file_id"
                                                    : "session_id";
        const qint64 seq = lastSeq();
        QSignalSpy changed(state.rows(), &QAbstractItemModel::dataChanged);
        state.toggleRead(chipRow);
        // Read without waiting, so the mark must flip before the server has answered.
        QCOMPARE(state.rows()->get(chipRow).value("authHasRead").toBool(), !before.authHasRead);
        QVERIFY(changed.count() >= 1);
        // The count keeps last() from being called on an empty list, and the sequence number makes
        // sure that the request belongs to this toggle.
        QTRY_VERIFY(m_server.requestCount(QStringLiteral("/toggle")) > 0
                    && m_server.requests(QStringLiteral("/toggle")).last().at("seq").get<qint64>() > seq);
        const json toggles = m_server.control("GET", "/control/toggles").body.at("toggles");
        const json last = toggles.back();
        QCOMPARE(QString::fromStdString(last.at("course").get<std::string>()), QStringLiteral("2901"));
        // Compared as text, so key order and quoting count. An unread file with id 21 would give
        // {"item":"file_id","item_id":"21","status":true}: the id in quotes, the new mark as a
        // plain boolean.
        const QString expected = QStringLiteral(R"({"item":"%1","item_id":"%2","status":%3})")
                                     .arg(kind)
                                     .arg(*before.id)
                                     .arg(before.authHasRead ? "false" : "true");
        QCOMPARE(QString::fromStdString(last.at("body").get<std::string>()), expected);
        QCOMPARE(last.at("status").get<int>(), 200);

        // A server error: the mark stays as toggled and nothing is shown.
        m_server.control("POST", "/control/faults", json{{"path", "/toggle"}, {"status", 500}, {"times", 1}});
        const qint64 seq2 = lastSeq();
        state.toggleRead(chipRow);
        // The second toggle turns the mark back to where it began.
        QCOMPARE(state.rows()->get(chipRow).value("authHasRead").toBool(), before.authHasRead);
        // The server has the request as soon as it arrives, which can be before the client has
        // dealt with the answer; hence the short wait that follows.
        QTRY_VERIFY(m_server.requests(QStringLiteral("/toggle")).last().at("seq").get<qint64>() > seq2);
        QTest::qWait(50); // the answer's handling is nothing visible: give it a moment to show none
        QCOMPARE(toasts(), QStringList{});
        // Had the failure undone the toggle, the mark would be the opposite of the first one here.
        QCOMPARE(state.rows()->get(chipRow).value("authHasRead").toBool(), before.authHasRead);

        // Without a course id the mark changes here only.
        DCourseVideosScreenState local(controller);
        const qint64 seq3 = lastSeq();
        // This state was given no purchase and so has no course id. It shares the controller's
        // tree, so the same row number meets the same lesson, and the change shows in the first
        // state's rows too.
        local.toggleRead(chipRow);
        QTest::qWait(100); // a request would be logged by now: none is expected
        QCOMPARE(m_server.apiTargetsSince(seq3, QStringLiteral("/toggle")), QStringList{});
        QCOMPARE(state.rows()->get(chipRow).value("authHasRead").toBool(), !before.authHasRead);
    }
};

int main(int argc, char **argv)
{
    // Comes before the application object and the services, so that these start out with the fresh
    // home.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestCourseData test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_course_data.moc"
