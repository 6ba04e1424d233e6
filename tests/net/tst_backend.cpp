#include "app/bindings.h"
#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/shared/appcontroller.h"
#include "features/shared/currentusercontroller.h"
#include "features/shared/sharedremotedatasources.h"
#include "models/records.h"
#include "net/apiresponsehandler.h"
#include "net/toastutils.h"
#include "store/hiveservices.h"
#include "support/httpserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <charconv>

namespace {
// Builds an answer without any network, so a handler can be tested with statuses and bodies chosen
// freely, such as status 600 or a body that is not JSON.
RestResponse jsonResponse(int status, const QByteArray &body)
{
    return RestResponse(status, {{"Content-Type", "application/json"}}, body);
}

// Smallest possible decoder for the handler tests. It throws when "name" is missing or is not a
// string, which lets a row check that a decoder's exception passes through the handler: {"name":1}
// ends as "raises" in outcome().
QString nameOf(const simdjson::dom::object &object)
{
    std::string_view name;
    if (object["name"].get_string().get(name) != simdjson::SUCCESS)
        throw std::runtime_error("no name");
    // The string_view points into memory owned by the simdjson parser, so the text is copied into
    // a QString before it is returned.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Gives the prefix used in the expected strings of the data tables, so changing a word here breaks
// the rows that name it.
QString kindName(Failure::Kind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. Until it is handled, such a kind yields an empty prefix, as in
    // ":message".
    switch (kind) {
    case Failure::Kind::Network: return "Network";
    case Failure::Kind::Validation: return "Validation";
    case Failure::Kind::Auth: return "Auth";
    case Failure::Kind::Server: return "Server";
    case Failure::Kind::Unknown: return "Unknown";
    case Failure::Kind::Parsing: return "Parsing";
    }
    return {};
}

// "ok:<value>", "<Kind>:<message>", or "raises".
template <typename F>
QString outcome(F &&handle)
{
    // The call and the reading of its result both sit inside the try. "raises" therefore covers
    // any std::exception, whether from parsing, from the path lookup or from the decoder, and does
    // not tell them apart.
    try {
        const auto result = handle();
        if (result.isFailure())
            return kindName(result.failure().kind()) + ":" + result.failure().message();
        // The value's type picks the form at compile time, because a list, None and a string
        // cannot share one expression. A list of "a" and "b" gives "ok:a,b"; an empty list gives
        // plain "ok:", the same as an empty string would.
        if constexpr (std::is_same_v<std::decay_t<decltype(result.value())>, QList<QString>>)
            return "ok:" + QStringList(result.value()).join(',');
        else if constexpr (std::is_same_v<std::decay_t<decltype(result.value())>, None>)
            return QStringLiteral("ok:none");
        else
            return "ok:" + result.value();
    } catch (const std::exception &) {
        return QStringLiteral("raises");
    }
}
} // namespace

class TestBackend : public QObject {
    Q_OBJECT
    QTemporaryDir m_documents;
    // Created in initTestCase() with this object as its QObject parent, which deletes it. Tests
    // read its requests list to see what the client sent.
    TestHttpServer *m_server = nullptr;
    // The same object that is put in the registry, kept here so a test can set and read stored
    // values directly.
    HiveServices *m_hive = nullptr;

private slots:
    void initTestCase()
    {
        TranslationService::instance()->init();
        m_server = new TestHttpServer(this);
        AppConfig::instance().setApiBaseUrl(QString::fromUtf8(m_server->origin()) + "/api/");
        AppConfig::instance().setApiKey(QStringLiteral("test-api-key-00018"));
        m_hive = registry().put(new HiveServices(m_documents.path()), true);
        auto *shared = registry().put(new SharedRemoteDatasources, true);
        registry().put(new CurrentUserController(m_hive, shared), true);
        Navigator::instance().setRoutes(DesktopRouter::routes());
    }

    // Qt Test calls this before each test function and, in data-driven ones, before each row.
    // Clearing the requests lets a test compare absolute counts, and dropping the override undoes
    // one left behind when a failed QCOMPARE returned early.
    void init()
    {
        m_server->requests.clear();
        ConnectivityService::instance().setOverride(std::nullopt);
    }

    // Each row pairs a status, body and path with the string outcome() must give. For example, 503
    // with {"message":"down"} becomes a Server failure holding "down", hence "Server:down".
    void singleRecordAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A null message counts as absent, so the text comes from "error". With neither usable, as
        // in the next rows, a fixed text for that kind of failure is expected.
        QTest::newRow("422, null message, error text") << 422 << QByteArray(R"({"message":null,"error":"bad"})") << ""
                                                       << "Validation:bad";
        QTest::newRow("422, empty object") << 422 << QByteArray("{}") << ""
                                           << "Validation:Validation error occurred";
        QTest::newRow("422, list body") << 422 << QByteArray("[1,2]") << ""
                                        << "Validation:Validation error occurred";
        QTest::newRow("403 without message") << 403 << QByteArray(R"({"error":"no"})") << ""
                                             << "Validation:no";
        QTest::newRow("302 with message") << 302 << QByteArray(R"({"message":"moved"})") << ""
                                          << "Unknown:moved";
        QTest::newRow("503 with message") << 503 << QByteArray(R"({"message":"down"})") << ""
                                          << "Server:down";
        QTest::newRow("500 without message") << 500 << QByteArray("{}") << ""
                                             << "Server:Server error occurred";
        QTest::newRow("600") << 600 << QByteArray("{}") << ""
                             << "Unknown:An unknown error occurred";
        // The body is parsed for failure statuses too, so an HTML error page ends in an exception
        // and not in a Server failure. Callers of the handler have to be ready for both.
        QTest::newRow("503 with an HTML body") << 503 << QByteArray("<html>down</html>") << ""
                                               << "raises";
        QTest::newRow("a message that is no text") << 422 << QByteArray(R"({"message":5})") << ""
                                                   << "raises";
        // A value of the wrong type at the end of the path is a returned Parsing failure, while a
        // missing key or a list in the middle of the path raises, as the rows below show.
        QTest::newRow("user is a list")
            << 200 << QByteArray(R"({"data":{"user":[1]}})") << "data.user"
            << "Parsing:Expected a Map<String, dynamic> but received something else or null";
        QTest::newRow("user found") << 200 << QByteArray(R"({"data":{"user":{"name":"Sara"}}})") << "data.user"
                                    << "ok:Sara";
        QTest::newRow("no user") << 200 << QByteArray(R"({"data":{}})") << "data.user"
                                 << "raises";
        QTest::newRow("path through a list") << 200 << QByteArray(R"({"data":[{"user":{"name":"x"}}]})") << "data.user"
                                             << "raises";
        // When the body itself is a list, the path is not applied to it. The list then fails the
        // check for an object, which gives the Parsing message and not an exception from looking
        // up "data".
        QTest::newRow("a list body is taken whole")
            << 200 << QByteArray("[]") << "data.user"
            << "Parsing:Expected a Map<String, dynamic> but received something else or null";
        QTest::newRow("no path") << 201 << QByteArray(R"({"name":"whole"})") << ""
                                 << "ok:whole";
        // Read as two empty keys, "." first finds {"name":"e"} and then looks for "" inside it,
        // where there is none. The row therefore expects an exception and not "ok:e".
        QTest::newRow("empty segment is the empty key") << 200 << QByteArray(R"({"":{"name":"e"}})") << "."
                                                        << "raises";
        QTest::newRow("decoder fails") << 200 << QByteArray(R"({"data":{"user":{"name":1}}})") << "data.user"
                                       << "raises";
    }
    void singleRecordAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const RestResponse response = jsonResponse(status, body);
        QCOMPARE(outcome([&] { return ApiResponseHandler::handleSingleResponse<QString>(response, nameOf, path); }),
                 expected);
    }

    // With None as the result type a success status is enough: the body may be null, and a path
    // such as "data" may lead nowhere. An error status still turns into a failure, as the 404
    // shows.
    void answersWithoutAValue()
    {
        QCOMPARE(outcome([] { return ApiResponseHandler::handleSingleResponse<None>(jsonResponse(200, "null")); }),
                 "ok:none");
        QCOMPARE(
            outcome([] { return ApiResponseHandler::handleSingleResponse<None>(jsonResponse(204, "{}"), {}, "data"); }),
            "ok:none");
        QCOMPARE(outcome([] { return ApiResponseHandler::handleSingleResponse<None>(jsonResponse(404, "{}")); }),
                 "Validation:Validation error occurred");
    }

    // Lists differ from single records where the path breaks off: meeting a list halfway returns a
    // Parsing failure here, while the same situation raises for a single record.
    void listAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The bare list is used as it stands although the path asks for "data". Joining no names
        // leaves nothing after the prefix, so the expected string is just "ok:".
        QTest::newRow("bare empty list") << 200 << QByteArray("[]") << "data"
                                         << "ok:";
        QTest::newRow("list at the path")
            << 200 << QByteArray(R"({"data":{"purchases":[{"name":"a"},{"name":"b"}]}})") << "data.purchases"
            << "ok:a,b";
        QTest::newRow("path meets a list") << 200 << QByteArray(R"({"data":[{"name":"a"}]})") << "data.purchases"
                                           << "Parsing:Expected a list but received something else";
        QTest::newRow("payload is an object") << 200 << QByteArray(R"({"data":{}})") << "data"
                                              << "Parsing:Expected a list but received something else";
        // One bad element raises for the whole answer; the good element before it is not returned
        // as a partial list.
        QTest::newRow("an element is no object") << 200 << QByteArray(R"({"data":[{"name":"a"},1]})") << "data"
                                                 << "raises";
        // The single-record handler turns this same status and message into an Auth failure and
        // logs the user out. The list handler reports it as Validation.
        QTest::newRow("401 Unauthenticated: no logout on lists")
            << 401 << QByteArray(R"({"message":"Unauthenticated."})") << "data"
            << "Validation:Unauthenticated.";
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"x"})") << "data"
                             << "Server:x";
        QTest::newRow("not JSON") << 200 << QByteArray("nope") << "data"
                                  << "raises";
    }
    void listAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const RestResponse response = jsonResponse(status, body);
        QCOMPARE(outcome([&] { return ApiResponseHandler::handleListResponse<QString>(response, nameOf, path); }),
                 expected);
        QCOMPARE(m_server->requests.size(), 0);
    }

    // A number beyond what 64-bit integers and doubles hold sinks no answer: the field's kind
    // decides. Courses read "id" as an integer and "price" as any number, as floating.
    void outOfRangeNumbers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // the prices, "decode: …" or "json: …"
        // 18446744073709551616 is one more than the largest unsigned 64-bit integer. As a price it
        // becomes the nearest double, printed in its shortest form.
        QTest::newRow("2^64 as a price") << QByteArray(R"({"data":[{"id":1,"price":18446744073709551616}]})")
                                         << "1.8446744073709552e+19";
        QTest::newRow("below -2^63 as a price")
            << QByteArray(R"({"data":[{"id":1,"price":-9223372036854775809}]})") << "-9.223372036854776e+18";
        // Beyond the range of a double the price is clamped to the largest finite value with its
        // sign kept, so no infinity reaches the course. The 1.5e308 row below still fits and has
        // to come through unchanged.
        QTest::newRow("1e400 as a price")
            << QByteArray(R"({"data":[{"id":1,"price":1e400}]})") << "1.7976931348623157e+308";
        QTest::newRow("-1e400 as a price")
            << QByteArray(R"({"data":[{"id":1,"price":-1E+400}]})") << "-1.7976931348623157e+308";
        QTest::newRow("1.5e308 as a price") << QByteArray(R"({"data":[{"id":1,"price":1.5e308}]})") << "1.5e+308";
        // An id has to be an integer that fits, so the same number that passes as a price is a
        // decoding error here. It is neither clamped nor rounded.
        QTest::newRow("2^64 as an id") << QByteArray(R"({"data":[{"id":18446744073709551616}]})")
                                       << R"(decode: "id": expected an integer)";
        QTest::newRow("below -2^63 as an id")
            << QByteArray(R"({"data":[{"id":-9223372036854775809}]})") << R"(decode: "id": expected an integer)";
        QTest::newRow("1e400 as an id") << QByteArray(R"({"data":[{"id":1e400}]})")
                                        << R"(decode: "id": expected an integer)";
        // The huge numbers sit in "views" of the second course and in "n" beside the list. Neither
        // may cost a course: the three prices 2, 3 and 4 must all come out, in order.
        QTest::newRow("an odd field of one course keeps the list") << QByteArray(
            R"({"data":[{"id":1,"price":2},{"id":2,"views":1e999,"price":3},{"id":3,"price":4}],"n":36893488147419103232})")
                                                                   << "2e+00,3e+00,4e+00";
        // Digits and brackets inside a string must not be treated as numbers or structure, even
        // when a real out-of-range number follows in the same object. The part after "|" is the
        // first course's name.
        QTest::newRow("numbers in texts stay as written")
            << QByteArray(R"({"data":[{"id":1,"name":"1e400 [18446744073709551616]","price":1e400}]})")
            << "1.7976931348623157e+308|1e400 [18446744073709551616]";
        // Tolerance for huge numbers must not make the parser lenient: the trailing comma here,
        // and the exponent without digits in the next row, still make the body invalid JSON.
        QTest::newRow("malformed beside a huge number")
            << QByteArray(R"({"data":[{"id":1,"price":1e400,}]})") << "json: The server's answer is not valid JSON";
        QTest::newRow("a malformed number")
            << QByteArray(R"({"data":[{"id":1,"price":1e}]})") << "json: The server's answer is not valid JSON";
    }
    // Turns the result into one string: the prices joined by commas, or the error text with a
    // prefix for the exception type. DecodeError and ResponseError are caught separately so a row
    // can tell a bad field from a bad body.
    void outOfRangeNumbers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QString seen;
        try {
            const auto result =
                ApiResponseHandler::handleListResponse<Datum>(jsonResponse(200, body), Datum::fromJson, "data");
            QVERIFY(result.isSuccess());
            QStringList prices;
            for (const Datum &course : result.value()) {
                // Without a precision, to_chars writes the shortest digits that read back as the
                // same double, so 2 becomes "2e+00". The longest such text,
                // "-1.7976931348623157e+308", has 24 characters and fits. No terminating zero is
                // written, hence the explicit length below.
                char buffer[40];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, course.price.value_or(0),
                                               std::chars_format::scientific)
                                     .ptr;
                prices << QString::fromLatin1(buffer, end - buffer);
            }
            seen = prices.join(',');
            // Just the first course's name is added, and only when it has one, so rows without
            // names compare prices alone.
            if (!result.value().isEmpty() && result.value().first().name)
                seen += '|' + *result.value().first().name;
        } catch (const DecodeError &error) {
            seen = QStringLiteral("decode: ") + QString::fromUtf8(error.what());
        } catch (const ResponseError &error) {
            seen = QStringLiteral("json: ") + QString::fromUtf8(error.what());
        }
        // A prefix match, so an error message may carry further detail after the expected words.
        // The text seen is printed when the match fails.
        QVERIFY2(seen.startsWith(expected), qPrintable(seen));
    }

    void unauthenticatedSingleAnswerLogsTheUserOut()
    {
        // Sets up a logged-in user on an inner route, so that the cleared token and the changed
        // route can both be observed. The notification setting is there to show that logging out
        // leaves it alone.
        m_hive->setToken(QStringLiteral("expired-token"));
        m_hive->setAllowNotificationToApp(false);
        Navigator::instance().offAllNamed("/dektop-nav");
        const RestResponse response = jsonResponse(401, R"({"message":"Unauthenticated."})");
        QCOMPARE(
            outcome([&] { return ApiResponseHandler::handleSingleResponse<QString>(response, nameOf, "data.user"); }),
            "Auth:Unauthenticated.");
        QVERIFY(!m_hive->getToken());
        QCOMPARE(m_hive->getAllowNotificationToApp(), false);
        // The whole route stack is compared: the login route has to be the one left, with nothing
        // beneath it to go back to.
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        // The logout request carries the token that was just cleared.
        QTRY_COMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests.first().target, QByteArray("/api/logout"));
        QCOMPARE(m_server->requests.first().header("Authorization"), QByteArray("Bearer expired-token"));
        QCOMPARE(m_server->requests.first().body, QByteArray("null"));
    }

    // The request goes out even when the connectivity check will fail it. Two calls, one online
    // and one offline, must therefore leave two requests on the server, although the second call
    // returns a Network failure.
    void profileRequestComesBeforeTheConnectivityCheck()
    {
        auto *shared = registry().find<SharedRemoteDatasources>();
        m_server->answer(200, R"({"data":{"user":{"id":7,"full_name":"سارة"}}})");
        auto result = TestSupport::await(shared->getUserDataDesktop());
        QVERIFY(result.isSuccess());
        QCOMPARE(result.value().fullName, std::optional<QString>(QStringLiteral("سارة")));

        ConnectivityService::instance().setOverride(QList{ConnectivityResult::none});
        result = TestSupport::await(shared->getUserDataDesktop());
        QVERIFY(result.isFailure());
        QCOMPARE(result.failure().kind(), Failure::Kind::Network);
        QCOMPARE(result.failure().message(), noInternetConnection());
        QCOMPARE(m_server->requests.size(), 2);
        // The override has to go before the next call; otherwise that call would end as a Network
        // failure again and never show the decoding error.
        ConnectivityService::instance().setOverride(std::nullopt);

        // A field of the wrong type comes back from the data source as an Unknown failure that
        // names the field, unlike in the handler tests, where a decoder's exception reaches the
        // caller.
        m_server->answer(200, R"({"data":{"user":{"id":"seven"}}})");
        result = TestSupport::await(shared->getUserDataDesktop());
        QCOMPARE(result.failure().kind(), Failure::Kind::Unknown);
        QVERIFY(result.failure().message().contains("id"));
    }

    // True is read from the boolean, the text "true" in any case, the text "1" and the integer 1.
    // The other rows, including the real 1.0, a null body and invalid JSON, read as false and
    // raise nothing.
    void reviewFlagIsReadLeniently_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reviewing");
        QTest::newRow("true") << QByteArray(R"({"data":{"is_reviewing":true}})") << true;
        QTest::newRow("false") << QByteArray(R"({"data":{"is_reviewing":false}})") << false;
        QTest::newRow("TRUE in capitals") << QByteArray(R"({"data":{"is_reviewing":"TRUE"}})") << true;
        QTest::newRow("the text 1") << QByteArray(R"({"data":{"is_reviewing":"1"}})") << true;
        QTest::newRow("the integer 1") << QByteArray(R"({"data":{"is_reviewing":1}})") << true;
        QTest::newRow("the text yes") << QByteArray(R"({"data":{"is_reviewing":"yes"}})") << false;
        QTest::newRow("the integer 2") << QByteArray(R"({"data":{"is_reviewing":2}})") << false;
        QTest::newRow("the real 1.0") << QByteArray(R"({"data":{"is_reviewing":1.0}})") << false;
        QTest::newRow("a list") << QByteArray(R"({"data":{"is_reviewing":[true]}})") << false;
        QTest::newRow("missing key") << QByteArray(R"({"data":{}})") << false;
        QTest::newRow("data null") << QByteArray(R"({"data":null})") << false;
        QTest::newRow("null body") << QByteArray("null") << false;
        QTest::newRow("list body") << QByteArray("[1]") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void reviewFlagIsReadLeniently()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reviewing);
        m_server->answer(200, body);
        // A new object for each row, so nothing held inside one instance can carry an answer over
        // to the next row.
        SharedRemoteDatasources datasources;
        QCOMPARE(TestSupport::await(datasources.isReviewing()), reviewing);
        QCOMPARE(m_server->requests.last().target, QByteArray("/api/is-in-review"));
    }

    void appControllerMirrorsTheReviewFlagAndTheCountry()
    {
        m_server->answer(200, R"({"data":{"is_reviewing":"True"}})");
        AppController controller;
        QSignalSpy codes(&controller, &AppController::countryCodeChanged);
        controller.onInit();
        // The flag arrives with the server's answer, after onInit() has returned, so the test
        // waits for it while the event loop runs.
        QTRY_VERIFY(controller.isReviewMode());
        QCOMPARE(controller.countryCode().code, QStringLiteral("+962"));
        // Jordan is already the country in use, so setting it must emit nothing. Iraq and then
        // Jordan again are two real changes, which gives the count of 2 at the end.
        controller.setCountry(CountryEnum::jordan);
        QCOMPARE(codes.count(), 0);
        controller.setCountry(CountryEnum::iraq);
        QCOMPARE(controller.countryCode().code, QStringLiteral("+964"));
        controller.setCountry(CountryEnum::jordan);
        QCOMPARE(controller.countryCode().code, QStringLiteral("+962"));
        QCOMPARE(codes.count(), 2);

        // An unreachable server reads as "not in review".
        const QString base = AppConfig::instance().apiBaseUrl();
        // Base URL and request policy belong to the whole process, not to one data source. Both
        // are put back below so that later tests do not inherit a closed port or the 1 ms delay.
        AppConfig::instance().setApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(TestHttpServer::closedPort()));
        RestApiService::shared().setPolicy(RestPolicy{.baseDelay = std::chrono::milliseconds(1)});
        SharedRemoteDatasources unreachable;
        QCOMPARE(TestSupport::await(unreachable.isReviewing()), false);
        RestApiService::shared().setPolicy(RestPolicy{});
        AppConfig::instance().setApiBaseUrl(base);
    }

    void toastsMapMessagesAndReplaceEachOther()
    {
        auto &toasts = ToastService::instance();
        // The toast list is one object for the whole process, so toasts left by earlier tests are
        // removed before texts and counts are compared.
        toasts.dismissAll(toasts.ids());
        ToastUtils::showError("auth.unauthorized");
        QCOMPARE(toasts.texts(),
                 QStringList{
                     TranslationService::instance()->text("Invalidcredentials,pleasecheckyourphoneNumberorpassword")});
        // Guards the comparison above: if the lookup handed back the key itself, both sides there
        // would be equal without any translation being loaded.
        QVERIFY(toasts.texts().first() != "Invalidcredentials,pleasecheckyourphoneNumberorpassword");
        ToastUtils::showError("device_limit_reached_please_try_again");
        QCOMPARE(toasts.texts().last(), TranslationService::instance()->text("account_exist"));
        // The earlier toasts leave on the next turn of the event loop; the newest stays.
        QCOMPARE(toasts.rowCount(), 2);
        QTRY_COMPARE(toasts.rowCount(), 1);
        ToastUtils::showSuccess("Saved as it is");
        QTRY_COMPARE(toasts.texts(), QStringList{"Saved as it is"});
        QCOMPARE(toasts.data(toasts.index(0), ToastService::ColorRole).value<QColor>().alphaF(), 0.8f);

        // A short lifetime lets the test see the toasts expire by themselves. The default is
        // restored at the end, since later tests count toasts and need them to stay up.
        toasts.setDuration(std::chrono::milliseconds(100));
        ToastUtils::showError("A plain message");
        // The newest toast is the last row; an older one may still be ahead of it until the event
        // loop runs.
        QCOMPARE(toasts.data(toasts.index(toasts.rowCount() - 1), ToastService::ColorRole).value<QColor>(),
                 QColor::fromRgbF(1, 0, 0, 0.9));
        QTRY_COMPARE(toasts.rowCount(), 0);
        toasts.setDuration(ToastService::kDuration);
    }

    void lossOfConnectionShowsOneToastOnceARouteIsShown()
    {
        auto &connectivity = ConnectivityService::instance();
        auto &toasts = ToastService::instance();
        toasts.dismissAll(toasts.ids());
        Navigator::instance().offAllNamed("/dektop-nav");
        NetworkMixin mixin;
        QVERIFY(TestSupport::await(mixin.isConnected()));
        NetworkController controller(connectivity, &ToastUtils::showError);
        controller.onInit();

        // A host that reports a link and "none" together is offline.
        connectivity.setOverride(QList{ConnectivityResult::other, ConnectivityResult::none});
        QVERIFY(!TestSupport::await(mixin.isConnected()));
        QCOMPARE(toasts.texts(), QStringList{TranslationService::instance()->text("noInternet")});

        // The second loss shows a toast of its own: the first, still up, does not count.
        connectivity.setOverride(QList{ConnectivityResult::wifi});
        QTest::qWait(20);
        QCOMPARE(toasts.rowCount(), 1);
        const auto firstLoss = toasts.ids();
        connectivity.setOverride(QList{ConnectivityResult::none});
        QTRY_VERIFY(toasts.ids() != firstLoss);
        QCOMPARE(toasts.texts().last(), TranslationService::instance()->text("noInternet"));

        // Over a pushed screen, which has no route name, the toast shows as well.
        Navigator::instance().push(QStringLiteral("qrc:/Lumeno/Pushed.qml"));
        QCOMPARE(Navigator::instance().currentRoute(), QString());
        toasts.dismissAll(toasts.ids());
        connectivity.setOverride(QList{ConnectivityResult::wifi});
        connectivity.setOverride(QList{ConnectivityResult::none});
        QTRY_COMPARE(toasts.texts(), QStringList{TranslationService::instance()->text("noInternet")});
        Navigator::instance().back();

        controller.onClose();
        toasts.dismissAll(toasts.ids());
        connectivity.setOverride(QList{ConnectivityResult::ethernet});
        connectivity.setOverride(QList{ConnectivityResult::none});
        QCOMPARE(toasts.rowCount(), 0);
    }
};

// Written out instead of using a QTEST macro because useFreshHome() has to run before the
// application object and the test object are created. The value qExec() returns is zero when the
// tests pass and becomes the exit code.
int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QCoreApplication app(argc, argv);
    TestBackend test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backend.moc"
