/*
 * Runs the login, country-choice and password-reset controllers directly, without going through
 * the screens, against a server process that is started once and shared by the whole run. Tests
 * that need controllers first reopen the login route, then await a controller task and read the
 * outcome from toasts, the route stack, the stored token and the server's request counts. Those
 * are process-wide and outlive a test: init clears toasts and the connectivity override, while
 * request counts keep growing, so tests compare them with a value taken beforehand. A test that
 * changes the demo password has to put it back, because later logins use it.
 */
#include "app/startup.h"
#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/auth/dauthcontroller.h"
#include "features/auth/dauthremotedatasource.h"
#include "features/auth/dcountryscreenstate.h"
#include "features/auth/dresetpasswordcontroller.h"
#include "features/auth/generalvalidations.h"
#include "features/shared/currentusercontroller.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

// Sign-in and password reset against the local platform server.
class TestAuth : public QObject {
    Q_OBJECT
    ServerProcess m_server;

    // Expected messages are looked up by the same keys in the same service as the app's texts, so
    // the checks hold whichever language is active. Keys are read as Latin-1.
    static QString text(const char *key) { return TranslationService::instance()->text(QString::fromLatin1(key)); }
    static QStringList toasts() { return ToastService::instance().texts(); }
    // A fresh login route: its binding registers new controllers.
    DAuthController *openLogin()
    {
        // Replacing the whole stack drops routes left by an earlier test. The returned pointer is
        // good only while the login route is on the stack: a successful login unregisters the
        // controller.
        Navigator::instance().offAllNamed("/dektop-login");
        return registry().find<DAuthController>();
    }

private slots:
    // The order matters: the server must be running before its address can be asked for, and
    // address and key are set before Startup::prepare. Server and client get the same key. If a
    // check fails here, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(m_server.start(QStringLiteral("auth-test-key-0018")));
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("auth-test-key-0018"));
        Startup::prepare();
        Navigator::instance().initialRouteShown("/");
    }

    // Qt Test calls this before each test function and again before each data row, so checks on
    // the full toast list start from an empty one.
    void init()
    {
        ToastService::instance().dismissAll(ToastService::instance().ids());
        ConnectivityService::instance().setOverride(std::nullopt);
    }

    void validators_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("error"); // invalid QVariant: valid
        // A default QVariant is invalid, which stands for "no error expected". A QVariant holding
        // an empty string is still valid, so the two cases stay distinct.
        const QVariant valid;
        QTest::newRow("empty phone") << "isNotEmpty"
                                     << "" << QVariant(text("cantBeEmpty"));
        QTest::newRow("a phone") << "isNotEmpty"
                                 << "0790" << valid;
        QTest::newRow("no password") << "password"
                                     << "" << QVariant(text("PasswordIsRequired"));
        QTest::newRow("7 characters") << "password"
                                      << "1234567" << QVariant(text("PasswordMustbeAtLeast8Characters"));
        QTest::newRow("8 characters") << "password"
                                      << "12345678" << valid;
        QTest::newRow("an address") << "email"
                                    << "sara@demo.example" << valid;
        // The pattern may match anywhere in the text, so words around the address do not make it
        // invalid.
        QTest::newRow("not anchored") << "email"
                                      << "mail me: sara@demo.example!" << valid;
        QTest::newRow("case-sensitive") << "email"
                                        << "SARA@DEMO.EXAMPLE" << QVariant(text("invalidEmail"));
        QTest::newRow("no domain") << "email"
                                   << "sara@" << QVariant(text("invalidEmail"));
        // An empty confirmation is an error without a message: the validator must return a value,
        // and that value must be an empty string.
        QTest::newRow("empty confirmation") << "confirm"
                                            << "" << QVariant(QString());
        // The validator is given "secret1" as the password, so " secret1 " passes only because
        // outer spaces are ignored in the comparison.
        QTest::newRow("equal once trimmed") << "confirm"
                                            << " secret1 " << valid;
        QTest::newRow("different") << "confirm"
                                   << "secret2" << QVariant(text("passwordDoesntMatch"));
    }
    void validators()
    {
        QFETCH(QString, validator);
        // This local hides the static text() helper for the rest of the function, which is why the
        // translated messages are built in the data function.
        QFETCH(QString, text);
        QFETCH(QVariant, error);
        std::optional<QString> result;
        if (validator == "isNotEmpty")
            result = general_validations::isNotEmpty(text);
        else if (validator == "password")
            result = general_validations::passwordValidator(text);
        else if (validator == "email")
            result = general_validations::emailValidator(text);
        else
            result = general_validations::confirmPasswordValidator(text, "secret1");
        // Presence is compared first. QCOMPARE leaves the function on a mismatch, so the message
        // is compared only when both sides have an error.
        QCOMPARE(result.has_value(), error.isValid());
        if (result)
            QCOMPARE(*result, error.toString());
    }

    void countrySearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("isoCodes");
        QTest::newRow("ir") << "ir" << QStringList{"IQ"};
        // Both Arabic names contain these letters. The comparison covers order too: Jordan comes
        // before Iraq.
        QTest::newRow("the Arabic article") << "ال" << QStringList{"JO", "IQ"};
        QTest::newRow("capitals with spaces") << "  JORDAN " << QStringList{"JO"};
        QTest::newRow("dialling codes are not searched") << "962" << QStringList{};
        QTest::newRow("nothing matches") << "xyz" << QStringList{};
        QTest::newRow("empty keeps all") << "" << QStringList{"JO", "IQ"};
    }
    void countrySearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, isoCodes);
        QStringList found;
        for (const Country &country : DCountryScreenState::search(query))
            found << country.isoCode;
        QCOMPARE(found, isoCodes);
    }

    void countryScreenTicksAndConfirms()
    {
        auto *auth = openLogin();
        // Stands in for the country screen's own route, so that confirm() has a page to close and
        // ends on the login route.
        Navigator::instance().push("qrc:/Lumeno/PlainPage.qml");
        DCountryScreenState screen;
        // The country already chosen (Jordan at first) is ticked as the screen opens.
        QCOMPARE(screen.pendingIsoCode(), QStringLiteral("JO"));
        // Tapping the ticked row clears it, leaving no pending country. The next two taps tick
        // Jordan and then move the tick to Iraq, as one country is pending at a time.
        screen.tap("JO");
        QVERIFY(!screen.hasPendingCountry());
        screen.tap("JO");
        screen.tap("IQ");
        QCOMPARE(screen.pendingIsoCode(), QStringLiteral("IQ"));
        // A search that hides the ticked row keeps it ticked.
        screen.onSearchChanged("jor");
        // "jor" leaves Jordan as the sole match while Iraq is still pending, and confirm() then
        // takes Iraq, the hidden row.
        QVERIFY(screen.hasPendingCountry());
        QVERIFY(screen.confirm());
        QCOMPARE(auth->selectedCountry().dialCode, QStringLiteral("964"));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        // Opened again, the screen ticks Iraq.
        QCOMPARE(DCountryScreenState().pendingIsoCode(), QStringLiteral("IQ"));
        auth->updateSelectedCountry(countriesList().first());
    }

    // Enter in the search: the only row left, or the highlighted one, is ticked; Enter on
    // the ticked row confirms it; with several rows and none highlighted nothing happens.
    void enterInTheCountrySearch()
    {
        auto *auth = openLogin();
        Navigator::instance().push("qrc:/Lumeno/PlainPage.qml");
        DCountryScreenState screen;
        QVERIFY(!screen.pick(QString()));
        QCOMPARE(screen.pendingIsoCode(), QStringLiteral("JO"));
        screen.onSearchChanged("xyz");
        // Jordan is still ticked but "xyz" hides it, so naming it neither ticks nor confirms
        // anything.
        QVERIFY(!screen.pick(QStringLiteral("JO")));
        screen.onSearchChanged("");
        QVERIFY(screen.pick(QStringLiteral("IQ")));
        QCOMPARE(screen.pendingIsoCode(), QStringLiteral("IQ"));
        screen.onSearchChanged("jor");
        // With "jor" one row is left, so an empty code picks Jordan. That moves the tick from Iraq
        // and does not confirm yet, hence the two routes still on the stack; the same call again
        // confirms.
        QVERIFY(screen.pick(QString()));
        QCOMPARE(screen.pendingIsoCode(), QStringLiteral("JO"));
        QCOMPARE(Navigator::instance().routes().size(), 2);
        QVERIFY(screen.pick(QString()));
        QCOMPARE(auth->selectedCountry().isoCode, QStringLiteral("JO"));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
    }

    void aWrongPasswordShowsTheInvalidCredentialsText()
    {
        auto *auth = openLogin();
        TestSupport::await(auth->loginTask("791111111", "wrong-password"));
        QCOMPARE(toasts(), QStringList{text("Invalidcredentials,pleasecheckyourphoneNumberorpassword")});
        QVERIFY(!auth->loginLoading());
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
    }

    void withoutAConnectionNothingIsSent()
    {
        auto *auth = openLogin();
        // The count includes logins from earlier tests, so the check is that it does not move, not
        // that it is zero.
        const int logins = m_server.requestCount("/login");
        ConnectivityService::instance().setOverride(QList{ConnectivityResult::none});
        TestSupport::await(auth->loginTask("791111111", "lumeno2026"));
        QCOMPARE(toasts().last(), text("noInternet"));
        QCOMPARE(m_server.requestCount("/login"), logins);
    }

    void anAnswerWithoutAUserKeepsItsToken()
    {
        auto *auth = openLogin();
        nlohmann::ordered_json rule = {
            {"path", "/login"}, {"times", 1}, {"status", 200}, {"body", {{"data", {{"token", "token-without-user"}}}}}};
        // This 200 is the control endpoint accepting the rule, not the login's answer. The rule
        // applies once, so the login below uses it up and later tests get real answers.
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
        TestSupport::await(auth->loginTask("791111111", "lumeno2026"));
        QCOMPARE(registry().find<HiveServices>()->getToken(), std::optional<QString>("token-without-user"));
        QCOMPARE(toasts().size(), 1);
        QVERIFY(toasts().first().contains("no record"));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
    }

    void aSuccessfulLoginOpensTheShellWithIraqsCode()
    {
        auto *auth = openLogin();
        QCOMPARE(auth->selectedCountry().dialCode, QStringLiteral("962"));
        auth->updateSelectedCountryByIso("IQ");
        // Both counts are taken before the login, since opening the shell is what triggers these
        // requests.
        const int purchases = m_server.requestCount("webinars/purchases");
        const int notifications = m_server.requestCount("panel/notifications");
        TestSupport::await(auth->loginTask("7701234567", "lumeno2026"));
        QCOMPARE(toasts(), QStringList{});
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        // The home lists are asked for right away.
        QTRY_COMPARE(m_server.requestCount("webinars/purchases"), purchases + 1);
        // Polled, because the request can reach the server after the login task has finished.
        QTRY_COMPARE(m_server.requestCount("panel/notifications"), notifications + 1);
        QVERIFY(registry().find<HiveServices>()->getToken());
        QCOMPARE(registry().find<CurrentUserController>()->desktopUserName(), QStringLiteral("عمر حداد"));
        // The login route left the stack with its controllers.
        QVERIFY(!registry().isRegistered<DAuthController>());
    }

    void theWholeReset()
    {
        // The demo password is back at the end, whatever the test did to it.
        auto restore = qScopeGuard([this] {
            // The guard also runs when a failed check returns early. The console is passed as a
            // function so that output printed after this point can be read. QVERIFY here leaves
            // just the lambda, but still records the failure.
            QVERIFY(TestSupport::setPassword(QStringLiteral("7701234567"), QStringLiteral("964"),
                                             QStringLiteral("lumeno2026"), [this] { return m_server.console(); }));
        });
        openLogin();
        // The reset takes its dialling code from the login controller's country, which is why the
        // server's line below shows +964.
        registry().find<DAuthController>()->updateSelectedCountryByIso("IQ");
        auto *reset = registry().find<DResetPasswordController>();
        reset->setTickInterval(50);
        QCOMPARE(reset->countdown(), 60);

        TestSupport::await(reset->sendOtpTask("7701234567", false));
        QVERIFY(reset->showOtpView());
        QCOMPARE(reset->sentIdentifier(), std::optional<QString>("7701234567"));
        QVERIFY(reset->countdownRunning());
        const auto match = m_server.waitForLine(QRegularExpression("One-time code for \\+964 7701234567: (\\d{5})"));
        QVERIFY(match.hasMatch());
        // The wrong code tried later must differ from this one: it is 11111, or 22222 if the real
        // code happens to be 11111.
        const QString code = match.captured(1);

        // Reopening the sheet and pressing again: the code step, no new request.
        reset->disableOtpView();
        const int sends = m_server.requestCount("send-otp");
        // The spaces are deliberate: the number must still count as the one already sent, so the
        // code step opens without a request.
        TestSupport::await(reset->sendOtpTask(" 7701234567 ", false));
        QVERIFY(reset->showOtpView());
        QCOMPARE(m_server.requestCount("send-otp"), sends);

        // A wrong code: the toast, and still on the code step.
        TestSupport::await(reset->verifyOtpTask(code == "11111" ? "22222" : "11111"));
        QCOMPARE(toasts().last(), text("invalidOtpCode"));
        QVERIFY(!reset->otpVerified());
        QVERIFY(reset->showOtpView());

        TestSupport::await(reset->verifyOtpTask(code));
        QVERIFY(reset->otpVerified());
        // The new-password screen is on the stack without a route name, hence the empty entry. The
        // outer parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(Navigator::instance().routes(), (QStringList{"/dektop-login", ""}));
        TestSupport::await(reset->resetPasswordTask("a-new-secret"));
        QCOMPARE(toasts().last(), text("passwordResetSuccess"));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});

        // The next login needs the new password.
        auto *auth = registry().find<DAuthController>();
        TestSupport::await(auth->loginTask("7701234567", "lumeno2026"));
        QCOMPARE(toasts().last(), text("Invalidcredentials,pleasecheckyourphoneNumberorpassword"));
        TestSupport::await(auth->loginTask("7701234567", "a-new-secret"));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
    }

    void theCountdownAndARefusedSend()
    {
        openLogin();
        auto *reset = registry().find<DResetPasswordController>();
        // Short ticks let the full countdown finish within the default wait of QTRY_VERIFY.
        reset->setTickInterval(20);
        // The first send is refused with this message. The rule is then spent, so the second send
        // of the same number reaches the server's normal handling.
        nlohmann::ordered_json rule = {
            {"path", "send-otp"}, {"times", 1}, {"status", 422}, {"body", {{"message", "mobile.not_found"}}}};
        QCOMPARE(m_server.control("POST", "/control/faults", rule).status, 200);
        TestSupport::await(reset->sendOtpTask("791111111", false));
        // Refused: the student stays on the number and is told why.
        QVERIFY(!reset->showOtpView());
        QVERIFY(!reset->sentIdentifier());
        QCOMPARE(toasts().last(), QStringLiteral("mobile.not_found"));
        QCOMPARE(reset->countdown(), 60);

        QList<int> seen;
        // Connected after the refused send, so the list holds the changes of the successful one
        // alone.
        connect(reset, &DResetPasswordController::countdownChanged, this, [&] { seen << reset->countdown(); });
        TestSupport::await(reset->sendOtpTask("791111111", false));
        QVERIFY(reset->showOtpView());
        QCOMPARE(reset->countdown(), 60);
        // 60, 59 a tick later, down to 0, then 60 again with the timer stopped.
        QTRY_VERIFY(!reset->countdownRunning());
        QCOMPARE(reset->countdown(), 60);
        // Starting at 60 changes nothing, so the first value seen is 59. From 59 down to 0 is 60
        // values, and the return to 60 makes 61.
        QList<int> expected;
        for (int value = 59; value >= 0; --value)
            expected << value;
        expected << 60;
        QCOMPARE(seen, expected);
    }
};

int main(int argc, char *argv[])
{
    // Comes before the application object and the tests, so paths worked out from the home
    // directory later on use the fresh one.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestAuth test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auth.moc"
