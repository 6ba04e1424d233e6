#include "dresetpasswordcontroller.h"

#include "core/navigator.h"
#include "dauthcontroller.h"
#include "dauthremotedatasource.h"
#include "models/json.h"
#include "net/apiresponsehandler.h"
#include "net/toastutils.h"

namespace {
const QString kResetScreen = QStringLiteral("qrc:/Lumeno/DResetPasswordScreen.qml");

// A refused send carries the server's whole answer as text; the student is shown the
// server's message in it when it has one, else the text as it stands.
QString refusalMessage(const QString &failureText)
{
    const QByteArray bytes = failureText.toUtf8();
    simdjson::dom::element body;
    // sendOtp() can also fail with an exception's text, which is not JSON; such a text is shown as
    // it is.
    if (parseJsonText(ApiResponseHandler::threadParser(), std::string_view(bytes.constData(), size_t(bytes.size())),
                      true, body)
        != simdjson::SUCCESS)
        return failureText;
    try {
        const QString message = ApiResponseHandler::serverMessage(body, "");
        return message.trimmed().isEmpty() ? failureText : message;
    } catch (const std::exception &) {
        return failureText;
    }
}
} // namespace

DResetPasswordController::DResetPasswordController(DAuthRemoteDatasource *datasource, DAuthController *auth,
                                                   QObject *parent)
    : Controller(parent), m_datasource(datasource), m_auth(auth)
{
    m_countdownTimer.setInterval(kTickMs);
    connect(&m_countdownTimer, &QTimer::timeout, this, [this] {
        // From the start value 60, the 60th tick brings 0 and the one after it stops the timer and
        // shows 60 again, so 0 stays visible for one interval.
        if (m_countdown < 1)
            stopTimer();
        else
            setCountdown(m_countdown - 1);
    });
}

QString DResetPasswordController::dialCode() const
{
    // Asked for at each request and not stored, so the requests follow the country the login
    // controller holds at that moment.
    return m_auth->selectedCountry().dialCode.trimmed();
}

void DResetPasswordController::setCountdown(int value)
{
    if (value == m_countdown)
        return;
    m_countdown = value;
    emit countdownChanged();
}

void DResetPasswordController::startTimer()
{
    m_countdownTimer.stop();
    setCountdown(kCountdownStart);
    m_countdownTimer.start();
}

void DResetPasswordController::stopTimer()
{
    m_countdownTimer.stop();
    setCountdown(kCountdownStart);
}

void DResetPasswordController::sendOtp(const QString &identifier, bool resend)
{
    sendOtpTask(identifier, resend);
}

QCoro::Task<> DResetPasswordController::sendOtpTask(QString identifier, bool resend)
{
    if (m_otpVerified) {
        Navigator::instance().push(kResetScreen);
        co_return;
    }
    const QString number = identifier.trimmed();
    if (m_codeLive && m_sentIdentifier && number == m_sentIdentifier->trimmed() && !resend) {
        m_showOtpView = true;
        emit stateChanged();
        co_return;
    }
    QPointer<DResetPasswordController> self(this);
    startTimer();
    m_isSendingOtp = true;
    emit stateChanged();
    const Result<None> result = co_await m_datasource->sendOtp(number, dialCode());
    if (!self)
        co_return;
    m_isSendingOtp = false;
    if (result.isFailure()) {
        // A refused request sent no code: say so, and stay on the number, so the student is
        // never asked for a code that never came.
        stopTimer();
        emit stateChanged();
        ToastUtils::showError(refusalMessage(result.failure().message()));
        co_return;
    }
    m_sentIdentifier = number;
    m_codeLive = true;
    m_showOtpView = true;
    emit stateChanged();
}

void DResetPasswordController::verifyOtp(const QString &code)
{
    verifyOtpTask(code);
}

QCoro::Task<> DResetPasswordController::verifyOtpTask(QString code)
{
    QPointer<DResetPasswordController> self(this);
    // Kept because resetPassword() must send the same code along with the new password.
    m_otpCode = code.trimmed();
    m_isVerifyingOtp = true;
    emit stateChanged();
    const Result<None> result =
        co_await m_datasource->verifyOtp(*m_otpCode, dialCode(), m_sentIdentifier.value_or(QString()));
    if (!self)
        co_return;
    if (result.isFailure()) {
        m_isVerifyingOtp = false;
        // Every failure gets this one text; the failure's own message is not shown.
        ToastUtils::showError(QStringLiteral("invalidOtpCode"));
        m_otpVerified = false;
        emit stateChanged();
        co_return;
    }
    m_otpVerified = true;
    m_isVerifyingOtp = false;
    emit stateChanged();
    // The sheet is closed first; with the push first, back() would act on the new screen.
    Navigator::instance().back(); // the sheet
    Navigator::instance().push(kResetScreen);
}

void DResetPasswordController::resetPassword(const QString &password)
{
    resetPasswordTask(password);
}

QCoro::Task<> DResetPasswordController::resetPasswordTask(QString password)
{
    QPointer<DResetPasswordController> self(this);
    m_isResetting = true;
    emit stateChanged();
    const Result<None> result = co_await m_datasource->resetMobilePassword(
        dialCode(), m_sentIdentifier.value_or(QString()).trimmed(), m_otpCode.value_or(QString()), password);
    if (!self)
        co_return;
    m_isResetting = false;
    if (result.isSuccess()) {
        // The code is spent: the next reset starts at the number and asks for a new one.
        m_otpVerified = false;
        m_codeLive = false;
        m_otpCode.reset();
        m_showOtpView = false;
        stopTimer();
        emit stateChanged();
        Navigator::instance().back(); // the new-password screen
        ToastUtils::showSuccess(QStringLiteral("passwordResetSuccess"));
        co_return;
    }
    if (result.failure().kind() == Failure::Kind::Validation) {
        // Both passwords were checked here before sending, so what the server refused is the
        // code (spent, expired, or replaced by a newer one): back to the code, with the
        // server's message already shown.
        m_otpVerified = false;
        m_showOtpView = true;
        emit stateChanged();
        Navigator::instance().back(); // the new-password screen
        emit codeRefused();
        co_return;
    }
    emit stateChanged();
}

void DResetPasswordController::disableOtpView()
{
    // The sent number is kept, so a plain send to it can show the view again without a request.
    if (!m_showOtpView)
        return;
    m_showOtpView = false;
    emit stateChanged();
}
