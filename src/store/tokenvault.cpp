#include "tokenvault.h"

#include "core/logger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

// GIO names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {
QThread *s_keychainThread = nullptr;

void stopKeychainThread()
{
    if (!s_keychainThread)
        return;
    s_keychainThread->quit();
    s_keychainThread->wait(2000);
}

// Every conversation with the credential store runs on one thread of its own, for the
// whole run. The store answers through D-Bus, one turn of an event loop per step; on the
// interface thread those turns wait while the first screen is built and drawn, so the
// stored token would be known only well after the first frame. One thread for all of them
// also keeps the keychain library's queue of jobs (which lives on the thread of its first
// job) on a thread that runs until the application ends.
template <typename Job>
Job *keychainJob()
{
    if (!s_keychainThread) {
        // The credential store's library opens its D-Bus connection on this thread while the
        // network monitor may open one on the interface thread. GLib can deadlock when two
        // threads register the D-Bus connection's type at the same moment (each waits for a
        // lock the other holds, and the window never appears), so it is registered here, on
        // the calling thread, before the keychain thread exists.
        g_type_ensure(G_TYPE_DBUS_CONNECTION);
        s_keychainThread = new QThread;
        s_keychainThread->setObjectName(QStringLiteral("keychain"));
        s_keychainThread->start();
        qAddPostRoutine(stopKeychainThread);
    }
    auto *job = new Job(QString::fromLatin1(TokenVault::kService));
    // The job is deleted here, after its answer has been read.
    job->setAutoDelete(false);
    job->moveToThread(s_keychainThread);
    return job;
}
} // namespace

TokenVault::TokenVault(QString account, QObject *parent) : QObject(parent), m_account(std::move(account)) {}

TokenVault::~TokenVault()
{
    abandonLoading();
    waitForPendingWrites();
}

void TokenVault::fallBackToMemory(const QString &why)
{
    if (!m_persistent)
        return;
    m_persistent = false;
    qCWarning(lcStore).noquote() << "No credential store can be reached (" + why
            + "); the access token is kept in memory for this run only";
}

void TokenVault::startLoading(std::chrono::milliseconds loadTimeout)
{
    if (m_loaded || m_loading)
        return;
    auto *job = keychainJob<QKeychain::ReadPasswordJob>();
    job->setKey(m_account);
    m_loading = job;
    connect(job, &QKeychain::Job::finished, this, &TokenVault::finishLoading);
    // A slow store still counts until the limit; then the client goes on without it.
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, &TokenVault::giveUpLoading);
    m_loadTimer->start(loadTimeout);
    job->start();
}

QCoro::Task<> TokenVault::whenKnown()
{
    startLoading();
    if (!isKnown())
        co_await qCoro(this, &TokenVault::loaded);
}

void TokenVault::abandonLoading()
{
    if (!m_loading)
        return;
    // The store may still answer, into this job: it lives on until then, on its own.
    m_loading->disconnect(this);
    connect(m_loading, &QKeychain::Job::finished, m_loading, &QObject::deleteLater);
    m_loading = nullptr;
}

void TokenVault::giveUpLoading()
{
    if (m_loaded || !m_loading)
        return;
    abandonLoading();
    m_loaded = true;
    // The store is slow, not gone (a keyring waiting to be unlocked, say): the client starts
    // without the stored token, but a login or logout still reaches the store, queued
    // behind the read. Kept in memory only, a logout would leave the old token stored for
    // the next start.
    qCWarning(lcStore) << "The credential store did not answer in time: the client starts without the stored "
                          "token, and the token's changes still go to the store";
    emit loaded();
}

void TokenVault::finishLoading(QKeychain::Job *job)
{
    auto *read = static_cast<QKeychain::ReadPasswordJob *>(job);
    // An answer already on its way when the read was given up: the job goes, nothing else.
    if (job != m_loading) {
        job->deleteLater();
        return;
    }
    m_loading = nullptr;
    m_loaded = true;
    if (m_loadTimer)
        m_loadTimer->stop();
    switch (read->error()) {
    case QKeychain::NoError:
        // A token set or cleared while the read was under way is newer than the stored one.
        if (!m_changed) {
            m_token = read->textData();
            logger().addSecret(*m_token);
        }
        qCDebug(lcStore) << "Access token read from the credential store";
        break;
    case QKeychain::EntryNotFound:
        // A locked keyring answers the same way as an empty one.
        qCDebug(lcStore) << "No access token in the credential store (none saved, or the keyring is locked)";
        break;
    default: fallBackToMemory(read->errorString()); break;
    }
    read->deleteLater();
    emit loaded();
}

void TokenVault::setToken(const QString &token)
{
    m_changed = true;
    if (m_token)
        logger().removeSecret(*m_token);
    m_token = token;
    logger().addSecret(token);
    startWrite(token);
}

void TokenVault::clear()
{
    m_changed = true;
    if (!m_token && !m_persistent)
        return;
    if (m_token)
        logger().removeSecret(*m_token);
    m_token.reset();
    startWrite(std::nullopt);
}

void TokenVault::startWrite(const std::optional<QString> &token)
{
    if (!m_persistent)
        return;
    QKeychain::Job *job = nullptr;
    if (token) {
        auto *write = keychainJob<QKeychain::WritePasswordJob>();
        write->setKey(m_account);
        write->setTextData(*token);
        job = write;
    } else {
        auto *remove = keychainJob<QKeychain::DeletePasswordJob>();
        remove->setKey(m_account);
        job = remove;
    }
    ++m_pending;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *done) {
        if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
            qCWarning(lcStore).noquote() << "The credential store refused a change:" << done->errorString();
        done->deleteLater();
        if (--m_pending == 0)
            emit pendingWritesDone();
    });
    job->start();
}

bool TokenVault::waitForPendingWrites(int timeoutMs)
{
    if (m_pending == 0)
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    connect(this, &TokenVault::pendingWritesDone, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_pending == 0;
}
