#include "app/startup.h"
#include "core/appconfig.h"
#include "core/connectivity.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "core/translationservice.h"
#include "features/auth/dauthcontroller.h"
#include "features/auth/dresetpasswordcontroller.h"
#include "features/shared/currentusercontroller.h"
#include "net/restapiservice.h"
#include "net/toastutils.h"
#include "serverprocess.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

// The sign-in screens of the real shell, driven with the mouse and the keyboard against
// the local platform server.
class TestAuthScreens : public QObject {
    Q_OBJECT
    ServerProcess m_server;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    static QString text(const char *key) { return TranslationService::instance()->text(QString::fromLatin1(key)); }
    static QStringList toasts() { return ToastService::instance().texts(); }

    // The last (topmost) visible item with this objectName, optionally inside another.
    QQuickItem *item(const QString &name, QQuickItem *inside = nullptr)
    {
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
            for (QQuickItem *child : node->childItems()) {
                if (!child->isVisible())
                    continue;
                if (child->objectName() == name)
                    found = child;
                walk(child);
            }
        };
        walk(inside ? inside : m_window->contentItem());
        return found;
    }
    QQuickItem *field(const QString &name) { return item(QStringLiteral("formField"), item(name)); }
    // The text of a shown item (empty when there is none), so a missing item fails a check
    // instead of the test.
    QString textOf(const QString &name, const QString &inside = {})
    {
        QQuickItem *parent = inside.isEmpty() ? nullptr : item(inside);
        if (!inside.isEmpty() && !parent)
            return QString();
        QQuickItem *found = item(name, parent);
        return found ? found->property("text").toString() : QString();
    }

    void click(QQuickItem *target)
    {
        QVERIFY2(target, "no such item");
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }
    // Key presses for each character, as the keyboard would send them.
    void typeText(const QString &keys)
    {
        for (const QChar c : keys) {
            const int key = c.isDigit() && c.unicode() < 128 ? Qt::Key_0 + c.digitValue()
                : c.isLetter() && c.unicode() < 128          ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                : c == u' '                                  ? Qt::Key_Space
                                                             : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key(key), QString(c), Qt::NoModifier);
        }
    }
    void type(QQuickItem *target, const QString &keys)
    {
        click(target);
        QTRY_VERIFY(target->hasActiveFocus());
        typeText(keys);
    }
    // Waits for the page transitions to end: the stack takes no clicks while it moves.
    void settle()
    {
        auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("navigator"));
        QTRY_VERIFY(stack && !stack->property("busy").toBool());
        // and for a sheet to finish sliding.
        QTest::qWait(300);
    }

    void openLogin()
    {
        Navigator::instance().offAllNamed(QStringLiteral("/dektop-login"));
        QTRY_VERIFY(item(QStringLiteral("loginButton")));
        settle();
    }
    QColor loginFill() { return item(QStringLiteral("loginButtonFill"))->property("color").value<QColor>(); }
    QString flagSource(const QString &flag)
    {
        auto *flagItem = item(flag);
        return flagItem ? TestSupport::findItem(flagItem, QStringLiteral("countryFlag"))->property("source").toString()
                        : QString();
    }

    QStringList accessibleNames()
    {
        QStringList names;
        for (const auto &node : TestSupport::accessibleTree(m_window))
            names << node.name;
        return names;
    }
    void checkTree(const QString &where) { TestSupport::checkAccessibleTree(m_window, where); }
    // The codes the server has sent to a number, oldest first.
    QStringList codesFor(const QString &mobile)
    {
        const QRegularExpression line(QStringLiteral("One-time code for \\+\\d+ %1: (\\d{5})").arg(mobile));
        QStringList found;
        for (auto it = line.globalMatch(m_server.console()); it.hasNext();)
            found << it.next().captured(1);
        return found;
    }
    // Waits for a code beyond the first `known` ones and returns it.
    QString nextCode(const QString &mobile, qsizetype known)
    {
        QElapsedTimer clock;
        clock.start();
        while (codesFor(mobile).size() <= known && clock.elapsed() < 5000)
            QTest::qWait(20);
        return codesFor(mobile).size() > known ? codesFor(mobile).last() : QString();
    }
    // Types a code into the code step and checks it.
    void enterCode(const QString &code)
    {
        click(item(QStringLiteral("otpBox0")));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText(code);
        QTest::keyClick(m_window, Qt::Key_Return);
    }
    // The names of the tree's text fields, in tree order.
    QStringList fieldNames()
    {
        QStringList names;
        for (const auto &node : TestSupport::accessibleTree(m_window)) {
            if (node.role == QAccessible::EditableText)
                names << node.name;
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnQmlWarnings();
        QVERIFY(m_server.start(QStringLiteral("screens-test-key-0018")));
        AppConfig::instance().setApiBaseUrl(m_server.apiBase());
        AppConfig::instance().setApiKey(QStringLiteral("screens-test-key-0018"));
        Startup::prepare();
        m_engine = new QQmlApplicationEngine(this);
        QVERIFY(Startup::loadRoot(*m_engine));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routes(), QStringList{"/dektop-login"}, 4000);
    }

    void init()
    {
        ConnectivityService::instance().setOverride(std::nullopt);
        ToastService::instance().dismissAll(ToastService::instance().ids());
        registry().find<HiveServices>()->vault().clear();
    }

    void theButtonFollowsTheFields_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shownPhone");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("empty phone") << ""
                                     << "lumeno2026"
                                     << "" << false << false;
        QTest::newRow("7 characters") << "791111111"
                                      << "1234567"
                                      << "791111111" << false << false;
        QTest::newRow("8 characters") << "791111111"
                                      << "12345678"
                                      << "791111111" << true << false;
        QTest::newRow("letters dropped") << "79a1-1b1 1"
                                         << "12345678"
                                         << "791111" << true << false;
        QTest::newRow("letters pasted") << "+962 79a1-1b1"
                                        << "12345678"
                                        << "96279111" << true << true;
        QTest::newRow("Arabic digits") << QStringLiteral("٠٧٩") << "12345678"
                                       << "079" << true << false;
    }
    void theButtonFollowsTheFields()
    {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        QFETCH(QString, shownPhone);
        QFETCH(bool, enabled);
        QFETCH(bool, pasted);
        openLogin();
        if (pasted) {
            QGuiApplication::clipboard()->setText(phone);
            click(field("phoneField"));
            QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
        } else if (!phone.isEmpty()) {
            type(field("phoneField"), phone);
        }
        type(field("passwordField"), password);
        QCOMPARE(textOf(QStringLiteral("formField"), QStringLiteral("phoneField")), shownPhone);
        auto *button = item(QStringLiteral("loginButton"));
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(loginFill(), enabled ? QColor("#762D51") : QColor("#E0E0E0"));
        // The pointer over the button says whether it can be pressed.
        QTest::mouseMove(m_window, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_COMPARE(m_window->cursor().shape(), enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        // A grey button sends nothing, by click or by Enter.
        if (!enabled) {
            const int logins = m_server.requestCount("/login");
            click(button);
            click(field("passwordField"));
            QTest::keyClick(m_window, Qt::Key_Return);
            QTest::qWait(100);
            QCOMPARE(m_server.requestCount("/login"), logins);
        }
    }

    // The keyboard starts in the phone field; Tab walks phone, password, the reset link, the
    // button; Enter on the link opens the reset sheet.
    void theKeyboardWalksTheForm()
    {
        openLogin();
        QTRY_VERIFY(field("phoneField")->hasActiveFocus());
        typeText("791111111");
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(item(QStringLiteral("loginFlag"))->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(field("passwordField")->hasActiveFocus());
        typeText("lumeno2026");
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(item(QStringLiteral("forgotPasswordLink"))->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(item(QStringLiteral("loginButton"))->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Backtab);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("identifierStep")));
        settle();
        QVERIFY(field("identifierField")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DForgotPasswordWidget")));
    }

    // The country screen from the keyboard alone, from the login card and from the reset
    // sheet: Enter or Space on the flag opens it with the search ready for typing, and Esc
    // goes back to where it was opened.
    void theCountryScreenFromTheKeyboard()
    {
        openLogin();
        item(QStringLiteral("loginFlag"))->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("DCountryScreen")));
        settle();
        QVERIFY(field("countrySearch")->hasActiveFocus());
        typeText("ir");
        QTRY_VERIFY(item(QStringLiteral("countryRow_IQ")));
        QVERIFY(!item(QStringLiteral("countryRow_JO")));
        // Enter ticks the only row left; Esc then leaves the country as it was.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("countryTick"), item(QStringLiteral("countryRow_IQ"))));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DCountryScreen")));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        QCOMPARE(registry().find<DAuthController>()->selectedCountry().isoCode, QStringLiteral("JO"));
        settle();
        // The keyboard is back on the flag.
        QTRY_VERIFY(item(QStringLiteral("loginFlag"))->hasActiveFocus());

        click(item(QStringLiteral("forgotPasswordLink")));
        QTRY_VERIFY(item(QStringLiteral("identifierStep")));
        settle();
        QVERIFY(field("identifierField")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(item(QStringLiteral("sheetFlag"))->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY(item(QStringLiteral("DCountryScreen")));
        settle();
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DCountryScreen")));
        settle();
        QVERIFY(item(QStringLiteral("identifierStep")));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DForgotPasswordWidget")));
        settle();

        // Enter twice in the search: Iraq ticked, then confirmed.
        item(QStringLiteral("loginFlag"))->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("DCountryScreen")));
        settle();
        typeText("ir");
        QTRY_VERIFY(!item(QStringLiteral("countryRow_JO")));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        QCOMPARE(registry().find<DAuthController>()->selectedCountry().isoCode, QStringLiteral("IQ"));
        registry().find<DAuthController>()->updateSelectedCountry(countriesList().first());
        settle();
    }

    // Esc leaves the new-password screen, as its back button does.
    void escapeLeavesTheNewPasswordScreen()
    {
        openLogin();
        Navigator::instance().push(QStringLiteral("qrc:/Lumeno/DResetPasswordScreen.qml"));
        QTRY_VERIFY(item(QStringLiteral("DResetPasswordScreen")));
        settle();
        QVERIFY(field("newPasswordField")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DResetPasswordScreen")));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
    }

    // The card's language switch, reached with the keyboard before any sign-in: the card's
    // texts and direction change at once, the choice is saved, and the login that follows
    // asks the server in English (the student's name comes back in English).
    void theLoginCardSwitchesTheLanguage()
    {
        TranslationService::instance()->setLanguage("ar");
        auto restore = qScopeGuard([this] {
            TranslationService::instance()->setLanguage("ar");
            registry().find<HiveServices>()->vault().clear();
        });
        openLogin();
        QQuickItem *toggle = item(QStringLiteral("languageSwitch"));
        QVERIFY(toggle && toggle->isVisible());
        QCOMPARE(toggle->property("text").toString(), QStringLiteral("English"));
        QVERIFY(accessibleNames().contains(QStringLiteral("تسجيل الدخول")));
        // The form's last stop comes before the switch (the button, disabled while the form
        // is empty, is passed over); Space presses it.
        QTRY_VERIFY(field("phoneField")->hasActiveFocus());
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(toggle->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Space);
        QCOMPARE(TranslationService::instance()->language(), QStringLiteral("en"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QTRY_VERIFY(accessibleNames().contains(QStringLiteral("Log in")));
        QVERIFY(!accessibleNames().contains(QStringLiteral("تسجيل الدخول")));
        QCOMPARE(toggle->property("text").toString(), QStringLiteral("العربية"));
        QCOMPARE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Lumeno", "lumeno-desktop")
                     .value("language")
                     .toString(),
                 QStringLiteral("en"));

        type(field("phoneField"), "791111111");
        type(field("passwordField"), "lumeno2026");
        click(item(QStringLiteral("loginButton")));
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        QCOMPARE(registry().find<CurrentUserController>()->desktopUserName(), QStringLiteral("Sara Al-Khatib"));
    }

    // On the login card F1 lists the keys of the card (the language's among them, no list's
    // or player's), Ctrl+Shift+L switches the language while the sheet is shut, and Esc
    // closes the sheet without leaving the card.
    void theKeyboardSheetOnTheLoginCard()
    {
        TranslationService::instance()->setLanguage("ar");
        auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        openLogin();
        QTRY_VERIFY(field("phoneField")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Slash, Qt::ControlModifier);
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = item(QStringLiteral("keyboardSheet"))) && sheet->isVisible());
        QStringList listed;
        for (const QVariant &row : sheet->property("model").toList()) {
            const QVariantMap map = row.toMap();
            if (!map.value("heading").toBool())
                listed << map.value("context").toString() + "/" + map.value("action").toString();
        }
        QVERIFY2(listed.contains("language/switchLanguage") && listed.contains("general/showKeys"),
                 qPrintable(listed.join(' ')));
        QVERIFY2(!listed.contains("player/pause") && !listed.contains("lists/open"), qPrintable(listed.join(' ')));
        QVERIFY(accessibleNames().contains(QStringLiteral("مفاتيح لوحة المفاتيح")));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("keyboardSheet")));
        QCOMPARE(Navigator::instance().routes().size(), 1);

        QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(TranslationService::instance()->language(), QStringLiteral("en"));
        QTRY_VERIFY(accessibleNames().contains(QStringLiteral("Log in")));
        // F1 opens the sheet in the new language, and F1 again closes it.
        QTest::keyClick(m_window, Qt::Key_F1);
        QTRY_VERIFY((sheet = item(QStringLiteral("keyboardSheet"))) && sheet->isVisible());
        QCOMPARE(sheet->property("sheetTitle").toString(), QStringLiteral("Keyboard keys"));
        QTest::keyClick(m_window, Qt::Key_F1);
        QTRY_VERIFY(!item(QStringLiteral("keyboardSheet")));
        QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(TranslationService::instance()->language(), QStringLiteral("ar"));
    }

    void theEyeShowsThePassword()
    {
        openLogin();
        type(field("passwordField"), "secret-words");
        auto *input = field("passwordField");
        QCOMPARE(input->property("echoMode").toInt(), 2); // TextInput.Password
        click(item(QStringLiteral("showPasswordButton")));
        QCOMPARE(input->property("echoMode").toInt(), 0);
        QCOMPARE(input->property("text").toString(), QStringLiteral("secret-words"));
    }

    void aWrongPasswordKeepsTheTexts()
    {
        openLogin();
        type(field("phoneField"), "791111111");
        type(field("passwordField"), "not-the-password");
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(toasts(), QStringList{text("Invalidcredentials,pleasecheckyourphoneNumberorpassword")});
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        QCOMPARE(textOf(QStringLiteral("formField"), QStringLiteral("phoneField")), QStringLiteral("791111111"));
        QCOMPARE(textOf(QStringLiteral("formField"), QStringLiteral("passwordField")),
                 QStringLiteral("not-the-password"));
        QTRY_VERIFY(item(QStringLiteral("loginButton"))->isEnabled());
    }

    // Without a connection nothing is sent; a 2xx answer without a user keeps its token.
    // Either way the form stays, with the failure as a toast.
    void failedLoginsThroughTheForm_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("token");
        QTest::newRow("no connection") << true << text("noInternet") << 0 << QString();
        QTest::newRow("no user in the answer")
            << false << QStringLiteral("no record") << 1 << QStringLiteral("token-without-user");
    }
    void failedLoginsThroughTheForm()
    {
        QFETCH(bool, offline);
        QFETCH(QString, toast);
        QFETCH(int, sent);
        QFETCH(QString, token);
        openLogin();
        if (offline)
            ConnectivityService::instance().setOverride(QList{ConnectivityResult::none});
        else
            QCOMPARE(m_server
                         .control("POST", "/control/faults",
                                  {{"path", "/login"},
                                   {"times", 1},
                                   {"status", 200},
                                   {"body", {{"data", {{"token", token.toStdString()}}}}}})
                         .status,
                     200);
        const int logins = m_server.requestCount("/login");
        type(field("phoneField"), "791111111");
        type(field("passwordField"), "lumeno2026");
        click(item(QStringLiteral("loginButton")));
        QTRY_COMPARE(toasts().size(), 1);
        QVERIFY2(toasts().first().contains(toast), qPrintable(toasts().first()));
        QCOMPARE(m_server.requestCount("/login"), logins + sent);
        QCOMPARE(registry().find<HiveServices>()->getToken(),
                 token.isEmpty() ? std::nullopt : std::optional<QString>(token));
        QCOMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        QTRY_VERIFY(item(QStringLiteral("loginButton"))->isEnabled());
    }

    // Iraq from the country screen, then a double click on the button: one request, with
    // Iraq's code (the server accepts this student only with it).
    void iraqFromTheCountryScreenThenOneLogin()
    {
        openLogin();
        QVERIFY(flagSource("loginFlag").endsWith("/jo.svg"));
        click(item(QStringLiteral("loginFlag")));
        QTRY_VERIFY(item(QStringLiteral("DCountryScreen")));
        settle();
        // The chosen country carries the tick as the screen opens.
        QVERIFY(item(QStringLiteral("countryTick"), item(QStringLiteral("countryRow_JO"))));
        QVERIFY(!item(QStringLiteral("countryTick"), item(QStringLiteral("countryRow_IQ"))));
        // Rows by the language, with their codes.
        QCOMPARE(textOf(QStringLiteral("countryTitle"), QStringLiteral("countryRow_IQ")), QStringLiteral("العراق"));
        QCOMPARE(textOf(QStringLiteral("countryDialCode"), QStringLiteral("countryRow_JO")), QStringLiteral("+962"));
        // A search that finds nothing, then one that finds Iraq.
        type(field("countrySearch"), "962");
        QTRY_VERIFY(item(QStringLiteral("noCountries")));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText(" IR ");
        QTRY_VERIFY(item(QStringLiteral("countryRow_IQ")));
        QVERIFY(!item(QStringLiteral("countryRow_JO")));
        click(item(QStringLiteral("countryRow_IQ")));
        QVERIFY(item(QStringLiteral("countryTick"), item(QStringLiteral("countryRow_IQ"))));
        click(item(QStringLiteral("confirmCountry")));
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        settle();
        QVERIFY(flagSource("loginFlag").endsWith("/iq.svg"));

        type(field("phoneField"), "7701234567");
        type(field("passwordField"), "lumeno2026");
        const int logins = m_server.requestCount("/login");
        auto *button = item(QStringLiteral("loginButton"));
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        const int purchases = m_server.requestCount("webinars/purchases");
        const int notifications = m_server.requestCount("panel/notifications");
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
        QCOMPARE(m_server.requestCount("/login"), logins + 1);
        // The home lists are asked for right away.
        QTRY_COMPARE(m_server.requestCount("webinars/purchases"), purchases + 1);
        QTRY_COMPARE(m_server.requestCount("panel/notifications"), notifications + 1);
        QVERIFY(registry().find<HiveServices>()->getToken());
        QCOMPARE(registry().find<CurrentUserController>()->desktopUserName(), QStringLiteral("عمر حداد"));
    }

    // The back arrow leaves the country as it was.
    void backFromTheCountryScreenKeepsTheCountry()
    {
        openLogin();
        click(item(QStringLiteral("loginFlag")));
        QTRY_VERIFY(item(QStringLiteral("countryRow_IQ")));
        settle();
        click(item(QStringLiteral("countryRow_IQ")));
        Navigator::instance().back();
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        QCOMPARE(registry().find<DAuthController>()->selectedCountry().isoCode, QStringLiteral("JO"));
    }

    void aRefusedSendKeepsTheNumberStep()
    {
        openLogin();
        click(item(QStringLiteral("forgotPasswordLink")));
        QTRY_VERIFY(item(QStringLiteral("identifierStep")));
        settle();
        // An empty number: the error under the field, and nothing sent.
        const int sends = m_server.requestCount("send-otp");
        click(item(QStringLiteral("sendCodeButton")));
        QTRY_COMPARE(textOf(QStringLiteral("formFieldError"), QStringLiteral("identifierField")), text("cantBeEmpty"));
        QCOMPARE(m_server.requestCount("send-otp"), sends);
        // A number the platform does not know.
        type(field("identifierField"), "790000000");
        click(item(QStringLiteral("sendCodeButton")));
        // The toast says the server's message, not its whole answer.
        QTRY_COMPARE(toasts(), QStringList{QStringLiteral("لا يوجد حساب بهذا الرقم")});
        QVERIFY(item(QStringLiteral("identifierStep")));
        QVERIFY(!item(QStringLiteral("codeStep")));
        Navigator::instance().back();
        QTRY_VERIFY(!item(QStringLiteral("DForgotPasswordWidget")));
    }

    // The whole reset through the sheet and the new-password screen, then a login with the
    // new password.
    // A screen reader meets what is shown and nothing else, every field named by its label.
    void theTreeHoldsWhatIsShown_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void theTreeHoldsWhatIsShown()
    {
        QFETCH(QString, language);
        TranslationService::instance()->setLanguage(language);
        auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage(QStringLiteral("ar")); });
        openLogin();
        checkTree("login");
        QCOMPARE(fieldNames(), (QStringList{text("phone"), text("password")}));
        click(item(QStringLiteral("forgotPasswordLink")));
        QTRY_VERIFY(item(QStringLiteral("identifierStep")));
        settle();
        // The sheet on its number step: its code step is not in the tree.
        checkTree("reset sheet, number step");
        QVERIFY(!fieldNames().contains(text("checkCode")));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DForgotPasswordWidget")));
        settle();
    }

    // A new password follows the login's rule, and a second reset in the same run starts at
    // the number with a new code; a reset refused for its code goes back to the code.
    void twoResetsInOneRun_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void twoResetsInOneRun()
    {
        QFETCH(QString, language);
        const QString mobile = QStringLiteral("795555555");
        TranslationService::instance()->setLanguage(language);
        auto restore = qScopeGuard([this, mobile] {
            TranslationService::instance()->setLanguage(QStringLiteral("ar"));
            QVERIFY(TestSupport::setPassword(mobile, QStringLiteral("962"), QStringLiteral("lumeno2026"),
                                             [this] { return m_server.console(); }));
        });
        openLogin();
        registry().find<DAuthController>()->updateSelectedCountry(defaultCountry());
        auto *reset = registry().find<DResetPasswordController>();
        reset->setTickInterval(600000);
        for (const QString &password : {QStringLiteral("first-pass"), QStringLiteral("second-pass")}) {
            click(item(QStringLiteral("forgotPasswordLink")));
            QTRY_VERIFY(item(QStringLiteral("identifierStep")));
            settle();
            // Each reset asks for a code of its own: the last one is spent.
            QVERIFY(!item(QStringLiteral("DResetPasswordScreen")));
            ToastService::instance().dismissAll(ToastService::instance().ids());
            const qsizetype known = codesFor(mobile).size();
            const int sends = m_server.requestCount("send-otp");
            click(field("identifierField"));
            QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
            typeText(mobile);
            click(item(QStringLiteral("sendCodeButton")));
            QTRY_VERIFY(item(QStringLiteral("codeStep")));
            QCOMPARE(m_server.requestCount("send-otp"), sends + 1);
            const QString code = nextCode(mobile, known);
            enterCode(code);
            QTRY_VERIFY(item(QStringLiteral("DResetPasswordScreen")));
            settle();

            if (password == QStringLiteral("second-pass")) {
                // A newer code replaces the accepted one on the server: the reset is refused
                // for its code, and the sheet comes back on its code step.
                const nlohmann::ordered_json who = {{"mobile", mobile.toStdString()}, {"country_code", "962"}};
                QCOMPARE(
                    TestSupport::await(RestApiService::shared().post(QStringLiteral("send-otp"), who)).statusCode(),
                    200);
                const QString newer = nextCode(mobile, known + 1);
                type(field("newPasswordField"), password);
                type(field("confirmPasswordField"), password);
                click(item(QStringLiteral("resetPasswordButton")));
                QTRY_VERIFY(item(QStringLiteral("codeStep")));
                QTRY_VERIFY(!item(QStringLiteral("DResetPasswordScreen")));
                QCOMPARE(toasts(),
                         QStringList{language == QStringLiteral("en")
                                         ? QStringLiteral("The verification code is not valid or has expired")
                                         : QStringLiteral("رمز التحقق غير صحيح أو منتهي")});
                QVERIFY(!reset->otpVerified());
                ToastService::instance().dismissAll(ToastService::instance().ids());
                settle();
                enterCode(newer);
                QTRY_VERIFY(item(QStringLiteral("DResetPasswordScreen")));
                settle();
            }

            // Seven characters: the login's message, and nothing sent.
            const int resets = m_server.requestCount("reset-password-mobile");
            type(field("newPasswordField"), "abc4567");
            type(field("confirmPasswordField"), "abc4567");
            QCOMPARE(textOf(QStringLiteral("formFieldError"), QStringLiteral("newPasswordField")),
                     text("PasswordMustbeAtLeast8Characters"));
            click(item(QStringLiteral("resetPasswordButton")));
            QTest::qWait(100);
            QCOMPARE(m_server.requestCount("reset-password-mobile"), resets);
            // Eight and more.
            for (const char *name : {"newPasswordField", "confirmPasswordField"}) {
                click(field(name));
                QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
                typeText(password);
            }
            QCOMPARE(textOf(QStringLiteral("formFieldError"), QStringLiteral("newPasswordField")), QString());
            ToastService::instance().dismissAll(ToastService::instance().ids());
            click(item(QStringLiteral("resetPasswordButton")));
            QTRY_VERIFY(toasts().contains(text("passwordResetSuccess")));
            QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
            settle();
        }
        // The last password signs in.
        type(field("phoneField"), mobile);
        type(field("passwordField"), "second-pass");
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
    }

    void theWholeResetThroughTheScreens()
    {
        // The demo password is back at the end, whatever the test did to it.
        auto restore = qScopeGuard([this] {
            QVERIFY(TestSupport::setPassword(QStringLiteral("7701234567"), QStringLiteral("964"),
                                             QStringLiteral("lumeno2026"), [this] { return m_server.console(); }));
        });
        openLogin();
        auto *reset = registry().find<DResetPasswordController>();
        // The first tick waits until the test lets it go.
        reset->setTickInterval(600000);
        click(item(QStringLiteral("forgotPasswordLink")));
        QTRY_VERIFY(item(QStringLiteral("identifierStep")));
        settle();

        // The flag in the sheet opens the country screen above it; back returns to the sheet.
        click(item(QStringLiteral("sheetFlag")));
        QTRY_VERIFY(item(QStringLiteral("DCountryScreen")));
        settle();
        click(item(QStringLiteral("countryRow_IQ")));
        click(item(QStringLiteral("confirmCountry")));
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        settle();
        QVERIFY(item(QStringLiteral("identifierStep")));
        QVERIFY(flagSource("sheetFlag").endsWith("/iq.svg"));

        type(field("identifierField"), "7701234567");
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("codeStep")));
        const auto match = m_server.waitForLine(QRegularExpression("One-time code for \\+964 7701234567: (\\d{5})"));
        QVERIFY(match.hasMatch());
        const QString code = match.captured(1);

        // The countdown: the link in the first second, then the text, then the link again.
        QVERIFY(item(QStringLiteral("resendLink")));
        QVERIFY(!item(QStringLiteral("resendCountdown")));
        reset->setTickInterval(40);
        QTRY_VERIFY(item(QStringLiteral("resendCountdown")));
        QVERIFY(!item(QStringLiteral("resendLink")));
        // The countdown names its unit.
        const QRegularExpression arabicCountdown(
            QStringLiteral("^يمكنك إعادة إرسال الرمز خلال (\\d+ ثانية|\\d+ ثوانٍ|ثانيتين)$"));
        QVERIFY2(arabicCountdown.match(textOf(QStringLiteral("resendCountdown"))).hasMatch(),
                 qPrintable(textOf(QStringLiteral("resendCountdown"))));
        // Its forms, by the language's way of counting.
        QObject *widget = item(QStringLiteral("DForgotPasswordWidget"));
        const auto countdown = [&](int seconds) {
            QVariant result;
            QMetaObject::invokeMethod(widget, "countdownText", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, seconds));
            return result.toString();
        };
        QCOMPARE(countdown(58), QStringLiteral("يمكنك إعادة إرسال الرمز خلال 58 ثانية"));
        QCOMPARE(countdown(7), QStringLiteral("يمكنك إعادة إرسال الرمز خلال 7 ثوانٍ"));
        QCOMPARE(countdown(2), QStringLiteral("يمكنك إعادة إرسال الرمز خلال ثانيتين"));
        TranslationService::instance()->setLanguage(QStringLiteral("en"));
        QCOMPARE(countdown(58), QStringLiteral("Resend code in 58 s"));
        QCOMPARE(countdown(2), QStringLiteral("Resend code in 2 s"));
        TranslationService::instance()->setLanguage(QStringLiteral("ar"));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("resendLink")), 5000);
        checkTree("reset sheet, code step");

        // Closed and opened again: the number is there and the button goes straight to the code.
        Navigator::instance().back();
        QTRY_VERIFY(!item(QStringLiteral("DForgotPasswordWidget")));
        click(item(QStringLiteral("forgotPasswordLink")));
        QTRY_VERIFY(item(QStringLiteral("identifierStep")));
        settle();
        QCOMPARE(textOf(QStringLiteral("formField"), QStringLiteral("identifierField")), QStringLiteral("7701234567"));
        const int sends = m_server.requestCount("send-otp");
        click(item(QStringLiteral("sendCodeButton")));
        QTRY_VERIFY(item(QStringLiteral("codeStep")));
        QCOMPARE(m_server.requestCount("send-otp"), sends);

        // Four digits: "check" is grey and sends nothing.
        const QString wrong = code == "11111" ? "22222" : "11111";
        auto *otp = item(QStringLiteral("otpInput"));
        click(item(QStringLiteral("otpBox2")));
        QTRY_VERIFY(otp->hasActiveFocus());
        typeText(wrong.left(4));
        QCOMPARE(otp->property("text").toString(), wrong.left(4));
        const int checks = m_server.requestCount("validate-user");
        click(item(QStringLiteral("checkButton")));
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount("validate-user"), checks);
        // The fifth: a refused code keeps the digits.
        click(item(QStringLiteral("otpBox4")));
        typeText(wrong.right(1));
        click(item(QStringLiteral("checkButton")));
        QTRY_VERIFY(toasts().contains(text("invalidOtpCode")));
        QCOMPARE(otp->property("text").toString(), wrong);
        QVERIFY(item(QStringLiteral("codeStep")));

        // The right code, pasted over the wrong one with spaces in it.
        QGuiApplication::clipboard()->setText(code.left(2) + " " + code.mid(2));
        click(item(QStringLiteral("otpBox0")));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(otp->property("text").toString(), code);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("DResetPasswordScreen")));
        QTRY_VERIFY(!item(QStringLiteral("DForgotPasswordWidget")));
        settle();
        QVERIFY(field("newPasswordField")->hasActiveFocus());
        checkTree("new password");
        QCOMPARE(fieldNames(), (QStringList{text("newPassword"), text("confirmNewPassword")}));

        // An edited confirmation left empty looks invalid, like every other field, and sends
        // nothing.
        auto *confirmField = item(QStringLiteral("confirmPasswordField"));
        type(field("confirmPasswordField"), "x");
        QTest::keyClick(m_window, Qt::Key_Backspace);
        click(field("newPasswordField"));
        QVERIFY(confirmField->property("invalid").toBool());
        auto *confirmBorder = item(QStringLiteral("formFieldBorder"), confirmField);
        QCOMPARE(confirmBorder->property("border").value<QObject *>()->property("color").value<QColor>(),
                 QColor("#C94127"));

        // A confirmation with a space at its end: the button stays grey, and a press sends it.
        type(field("newPasswordField"), "a-new-secret");
        type(field("confirmPasswordField"), "a-new-secret-x");
        QCOMPARE(textOf(QStringLiteral("formFieldError"), QStringLiteral("confirmPasswordField")),
                 text("passwordDoesntMatch"));
        const int resets = m_server.requestCount("reset-password-mobile");
        click(item(QStringLiteral("resetPasswordButton")));
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount("reset-password-mobile"), resets);
        auto *confirm = field("confirmPasswordField");
        click(confirm);
        QTest::keyClick(m_window, Qt::Key_End);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QTest::keyClick(m_window, Qt::Key_Space);
        auto *fill = item(QStringLiteral("buttonFill"), item(QStringLiteral("resetPasswordButton")));
        QCOMPARE(fill->property("color").value<QColor>(), QColor("#B4B4B4"));
        click(item(QStringLiteral("resetPasswordButton")));
        QTRY_VERIFY(toasts().contains(text("passwordResetSuccess")));
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-login"});
        settle();

        // The old password no longer works; the new one, sent with its space, does.
        type(field("phoneField"), "7701234567");
        type(field("passwordField"), "lumeno2026");
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(toasts().contains(text("Invalidcredentials,pleasecheckyourphoneNumberorpassword")));
        QTRY_VERIFY(item(QStringLiteral("loginButton"))->isEnabled());
        click(field("passwordField"));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText("a-new-secret ");
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(Navigator::instance().routes(), QStringList{"/dektop-nav"});
    }

    // Both languages at the smallest and a full HD window: the reset sheet as a desktop
    // sheet, and the country screen's rows whole.
    void layouts_data() { TestSupport::addLayoutRows(); }
    void layouts()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        const QString tag = language + "-" + QString::number(size.width());
        TranslationService::instance()->setLanguage(language);
        auto restore = qScopeGuard([this] {
            TranslationService::instance()->setLanguage(QStringLiteral("ar"));
            m_window->resize(950, 750);
        });
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        openLogin();
        click(item(QStringLiteral("forgotPasswordLink")));
        QTRY_VERIFY(item(QStringLiteral("identifierStep")));
        settle();
        QVERIFY2(TestSupport::sheetFault(m_window).isEmpty(), qPrintable(TestSupport::sheetFault(m_window)));
        TestSupport::grab(m_window, tag + "-reset-sheet");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DForgotPasswordWidget")));
        settle();

        // The country screen: the chosen country ticked, each row's texts inside their row.
        click(item(QStringLiteral("loginFlag")));
        QTRY_VERIFY(item(QStringLiteral("countryRow_IQ")));
        settle();
        QVERIFY(item(QStringLiteral("countryTick"), item(QStringLiteral("countryRow_JO"))));
        for (const char *iso : {"JO", "IQ"}) {
            QQuickItem *row = item(QStringLiteral("countryRow_") + QLatin1String(iso));
            const QRectF rowBox = TestSupport::sceneBox(row);
            for (const char *name : {"countryTitle", "countryDialCode"}) {
                QQuickItem *text = item(QString::fromLatin1(name), row);
                QVERIFY2(TestSupport::notWhole(m_window, text).isEmpty(), name);
                // The drawn lines, not only the item, lie inside the row.
                const QRectF box =
                    text->mapRectToScene(QRectF(0, 0, text->width(), text->property("contentHeight").toReal()));
                QVERIFY2(rowBox.contains(box), qPrintable(QStringLiteral("%1 of %2 is cut").arg(name, iso)));
            }
        }
        TestSupport::grab(m_window, tag + "-countries");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("DCountryScreen")));
        settle();
    }

    // Not a check: with LUMENO_SHOTS set to a directory, pictures of every sign-in screen in
    // both languages at the smallest and at a full HD window, for a person to look at.
    void screenshots()
    {
        const QString directory = qEnvironmentVariable("LUMENO_SHOTS");
        if (directory.isEmpty())
            QSKIP("LUMENO_SHOTS is not set");
        QDir().mkpath(directory);
        auto shoot = [&](const QString &name) {
            settle();
            m_window->grabWindow().save(directory + "/" + name + ".png");
        };
        for (const QString &language : {QStringLiteral("ar"), QStringLiteral("en")}) {
            TranslationService::instance()->setLanguage(language);
            for (const QSize size : {QSize(950, 750), QSize(1920, 1080)}) {
                m_window->resize(size);
                const QString tag = QStringLiteral("%1-%2x%3-").arg(language).arg(size.width()).arg(size.height());
                openLogin();
                type(field("phoneField"), "791111111");
                type(field("passwordField"), "1234567");
                shoot(tag + "1-login");
                click(item(QStringLiteral("loginFlag")));
                QTRY_VERIFY(item(QStringLiteral("countryRow_IQ")));
                click(item(QStringLiteral("countryRow_IQ")));
                shoot(tag + "2-countries");
                Navigator::instance().back();
                settle();
                click(item(QStringLiteral("forgotPasswordLink")));
                QTRY_VERIFY(item(QStringLiteral("identifierStep")));
                settle();
                settle();
                click(item(QStringLiteral("sendCodeButton")));
                shoot(tag + "3-sheet");
                type(field("identifierField"), "791111111");
                click(item(QStringLiteral("sendCodeButton")));
                QTRY_VERIFY(item(QStringLiteral("codeStep")));
                click(item(QStringLiteral("otpBox0")));
                typeText("123");
                shoot(tag + "4-code");
                Navigator::instance().back();
                Navigator::instance().push(QStringLiteral("qrc:/Lumeno/DResetPasswordScreen.qml"));
                QTRY_VERIFY(item(QStringLiteral("DResetPasswordScreen")));
                settle();
                type(field("newPasswordField"), "abc");
                type(field("confirmPasswordField"), "abd");
                shoot(tag + "5-new-password");
            }
        }
        TranslationService::instance()->setLanguage(QStringLiteral("ar"));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestAuthScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auth_screens.moc"
