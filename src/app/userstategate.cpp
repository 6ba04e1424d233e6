#include "userstategate.h"

#include "core/logger.h"
#include "core/navigator.h"
#include "core/serviceregistry.h"
#include "features/shared/currentusercontroller.h"
#include "net/toastutils.h"
#include "store/hiveservices.h"

#include <QElapsedTimer>
#include <qcoro/qcorotimer.h>
#include <utility>

void UserStateGate::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    m_window = window;
    emit windowChanged();
}

void UserStateGate::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged();
}

void UserStateGate::checkUserState()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_window) {
        fetchData();
        return;
    }
    // After the gate's first frame has been drawn. frameSwapped comes from the render
    // thread: more frames may be queued before the first reaches this thread, and only
    // the first runs the gate.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto ran = std::make_shared<bool>(false);
    *connection = connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this, connection, ran] {
            disconnect(*connection);
            if (std::exchange(*ran, true))
                return;
            fetchData();
        },
        Qt::QueuedConnection);
    m_window->update();
}

// The gate's route is still the bottom one. The screen-capture guard's blank page replaces
// every route, and the gate's page lives on through the 300 ms of that change: the gate must
// not then lead anywhere, or it would undo the guard.
static bool gateShown()
{
    return Navigator::instance().routes().value(0) == QLatin1String("/");
}

QCoro::Task<> UserStateGate::fetchData()
{
    QPointer<UserStateGate> self(this);
    auto *hive = registry().find<HiveServices>();
    // The credential store's first answer, awaited without blocking the window.
    co_await hive->vault().whenKnown();
    if (!self)
        co_return;
    if (!hive->getToken()) {
        QElapsedTimer waited;
        waited.start();
        setWaiting(true);
        co_await QCoro::sleepFor(std::chrono::milliseconds(kNoTokenDelayMs));
        if (!self)
            co_return;
        // Over before the login comes: the gate's page fades out with it.
        self->setWaiting(false);
        if (!gateShown())
            co_return;
        // The start-up benchmark takes this deliberate wait out of its figure.
        qCInfo(lcApp).noquote() << "Sign-in gate waited" << waited.elapsed() << "ms";
        Navigator::instance().offAllNamed(QStringLiteral("/dektop-login"));
        emit self->finished();
        co_return;
    }
    auto *currentUser = registry().find<CurrentUserController>();
    bool failed = false;
    QString error;
    try {
        co_await currentUser->getDesktopUser();
    } catch (const std::exception &raised) {
        failed = true;
        error = QString::fromUtf8(raised.what());
    }
    // The gate may have been closed meanwhile (the screen-capture guard replaced it).
    if (!self || !gateShown())
        co_return;
    if (failed) {
        qCWarning(lcApp).noquote() << "The sign-in gate failed:" << error;
        Navigator::instance().offAllNamed(QStringLiteral("/dektop-login"));
        ToastUtils::showError(QStringLiteral("errorOccuredPleaseCloseTheAppAndTryAgain"));
    } else if (currentUser->hasDesktopUser()) {
        Navigator::instance().offAllNamed(QStringLiteral("/dektop-nav"));
    }
    emit self->finished();
}
