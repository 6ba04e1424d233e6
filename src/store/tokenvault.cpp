#include "tokenvault.h"

#include "core/logger.h"

#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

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
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService), this);
    job->setAutoDelete(false);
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
    m_loading->setParent(nullptr);
    connect(m_loading, &QKeychain::Job::finished, m_loading, &QObject::deleteLater);
    m_loading = nullptr;
}

void TokenVault::giveUpLoading()
{
    if (m_loaded || !m_loading)
        return;
    abandonLoading();
    m_loaded = true;
    fallBackToMemory(QStringLiteral("no answer in time"));
    emit loaded();
}

void TokenVault::finishLoading(QKeychain::Job *job)
{
    auto *read = static_cast<QKeychain::ReadPasswordJob *>(job);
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
        auto *write = new QKeychain::WritePasswordJob(QString::fromLatin1(kService), this);
        write->setKey(m_account);
        write->setTextData(*token);
        job = write;
    } else {
        auto *remove = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService), this);
        remove->setKey(m_account);
        job = remove;
    }
    job->setAutoDelete(true);
    ++m_pending;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *done) {
        if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
            qCWarning(lcStore).noquote() << "The credential store refused a change:" << done->errorString();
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
