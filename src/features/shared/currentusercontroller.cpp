#include "currentusercontroller.h"

#include "core/logger.h"
#include "core/navigator.h"
#include "core/translationservice.h"
#include "net/apiresponsehandler.h"
#include "sharedremotedatasources.h"
#include "store/hiveservices.h"

#include <QPointer>

namespace {
// The logout's answer and any error of it are of no interest.
QCoro::Task<> sendLogout(SharedRemoteDatasources *datasources)
{
    // The task is not awaited, so its error is caught here. A QCoro task runs at once up to its
    // first suspension, not only when awaited.
    try {
        co_await datasources->logout();
    } catch (const std::exception &error) {
        qCDebug(lcNet).noquote() << "The logout request failed:" << error.what();
    }
}
} // namespace

CurrentUserController::CurrentUserController(HiveServices *hive, SharedRemoteDatasources *datasources, QObject *parent)
    : Controller(parent), m_hive(hive), m_datasources(datasources)
{
    // An answer "Unauthenticated." to a single-record request ends the session here.
    ApiResponseHandler::setUnauthenticatedHandler([self = QPointer<CurrentUserController>(this)] {
        if (self)
            self->logUserOut();
    });
    // The name in the bar comes in the request's language: a switch asks again.
    connect(TranslationService::instance(), &TranslationService::languageChanged, this, [this] {
        if (m_desktopUser)
            refetchDesktopUser();
    });
}

QCoro::Task<> CurrentUserController::refetchDesktopUser()
{
    QPointer<CurrentUserController> self(this);
    try {
        // Without a token there is nobody to ask about: the request would only be refused,
        // and a refusal signs out whatever screen is open.
        if (!co_await m_hive->hasToken() || !self)
            co_return;
        const QString language = TranslationService::instance()->language();
        const Result<UserModel> result = co_await self->m_datasources->getUserDataDesktop();
        // A failure keeps the profile shown; a logout meanwhile keeps it cleared; an answer
        // overtaken by a further switch is dropped (that switch has asked again).
        if (self && self->m_desktopUser && result.isSuccess() && language == TranslationService::instance()->language())
            self->setDesktopUser(result.value());
    } catch (const std::exception &error) {
        qCDebug(lcNet).noquote() << "The profile request failed:" << error.what();
    }
}

QString CurrentUserController::desktopUserName() const
{
    return m_desktopUser && m_desktopUser->fullName ? *m_desktopUser->fullName : QString();
}

QCoro::Task<> CurrentUserController::getDesktopUser()
{
    // The controller may be destroyed while the request is pending; the guard is checked before
    // any member is touched again.
    QPointer<CurrentUserController> self(this);
    const Result<UserModel> result = co_await m_datasources->getUserDataDesktop();
    if (!self)
        co_return;
    if (result.isSuccess())
        self->setDesktopUser(result.value());
    else
        Navigator::instance().offAllNamed(QStringLiteral("/dektop-login"));
}

void CurrentUserController::setDesktopUser(const UserModel &user)
{
    m_desktopUser = user;
    // The id only: the profile holds the student's address and contacts, which have no place in a log.
    logger().error(QStringLiteral("desktopUser: id ") + (user.id ? QString::number(*user.id) : QStringLiteral("none")));
    emit desktopUserChanged();
}

void CurrentUserController::logUserOut()
{
    // Started first, so the request still carries the token that is about to be cleared.
    sendLogout(m_datasources);
    m_hive->clearPreferences();
    // Without a profile nothing changes, so no signal is sent.
    if (m_desktopUser) {
        m_desktopUser.reset();
        emit desktopUserChanged();
    }
    Navigator::instance().offAllNamed(QStringLiteral("/dektop-login"));
}
