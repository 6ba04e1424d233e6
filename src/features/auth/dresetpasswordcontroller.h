#pragma once

#include "core/controller.h"

#include <QPointer>
#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

class DAuthRemoteDatasource;
class DAuthController;

// The state of a password reset: the code's request and its resend countdown, the code's
// check, and the new password. It outlives the closing and reopening of the reset sheet.
class DResetPasswordController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool isSendingOtp READ isSendingOtp NOTIFY stateChanged)
    Q_PROPERTY(QString sentIdentifier READ sentIdentifierText NOTIFY stateChanged)
    Q_PROPERTY(bool showOtpView READ showOtpView NOTIFY stateChanged)
    Q_PROPERTY(bool isVerifyingOtp READ isVerifyingOtp NOTIFY stateChanged)
    Q_PROPERTY(bool otpVerified READ otpVerified NOTIFY stateChanged)
    Q_PROPERTY(bool isResetting READ isResetting NOTIFY stateChanged)
public:
    static constexpr int kCountdownStart = 60;
    // The value falls from 60 to 0 in 60 times 1000 ms, one minute.
    static constexpr int kTickMs = 1000;

    DResetPasswordController(DAuthRemoteDatasource *datasource, DAuthController *auth, QObject *parent = nullptr);

    int countdown() const { return m_countdown; }
    bool isSendingOtp() const { return m_isSendingOtp; }
    std::optional<QString> sentIdentifier() const { return m_sentIdentifier; }
    QString sentIdentifierText() const { return m_sentIdentifier.value_or(QString()); }
    bool showOtpView() const { return m_showOtpView; }
    std::optional<QString> otpCode() const { return m_otpCode; }
    bool isVerifyingOtp() const { return m_isVerifyingOtp; }
    bool otpVerified() const { return m_otpVerified; }
    bool isResetting() const { return m_isResetting; }
    // Tells an idle 60 from the first second of a countdown, which countdown() alone cannot.
    bool countdownRunning() const { return m_countdownTimer.isActive(); }

    Q_INVOKABLE void sendOtp(const QString &identifier, bool resend = false);
    // Strings are taken by value because the coroutine still needs them when the caller's are
    // gone.
    QCoro::Task<> sendOtpTask(QString identifier, bool resend);
    Q_INVOKABLE void verifyOtp(const QString &code);
    QCoro::Task<> verifyOtpTask(QString code);
    Q_INVOKABLE void resetPassword(const QString &password);
    QCoro::Task<> resetPasswordTask(QString password);
    Q_INVOKABLE void disableOtpView();
    // Stops only the countdown; the number, the code and the flags stay.
    void onClose() override { stopTimer(); }

    // The countdown's second; tests shorten it.
    void setTickInterval(int ms) { m_countdownTimer.setInterval(ms); }

signals:
    void countdownChanged();
    void stateChanged();
    // A reset was refused for its code: the sheet opens again on its code step.
    void codeRefused();

private:
    void startTimer();
    void stopTimer();
    void setCountdown(int value);
    QString dialCode() const;

    DAuthRemoteDatasource *m_datasource;
    DAuthController *m_auth;
    int m_countdown = kCountdownStart;
    QTimer m_countdownTimer;
    bool m_isSendingOtp = false;
    std::optional<QString> m_sentIdentifier;
    bool m_showOtpView = false;
    std::optional<QString> m_otpCode;
    bool m_isVerifyingOtp = false;
    bool m_otpVerified = false;
    // A code was sent to sentIdentifier and not yet spent by an accepted reset.
    bool m_codeLive = false;
    bool m_isResetting = false;
};
