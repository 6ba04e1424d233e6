#include "tokenvault.h"

#include "core/logger.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

TokenVault::TokenVault(QString account, QObject *parent) : QObject(parent), m_account(std::move(account)) {}

TokenVault::~TokenVault()
{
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

void TokenVault::startLoading()
{
    if (m_loaded || m_loading)
        return;
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService), this);
    job->setAutoDelete(false);
    job->setKey(m_account);
    m_loading = job;
    connect(job, &QKeychain::Job::finished, this, &TokenVault::finishLoading);
    job->start();
}

void TokenVault::waitUntilLoaded(int timeoutMs)
{
    startLoading();
    if (m_loaded)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(m_loading, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!m_loaded) {
        // The credential store did not answer: go on without it.
        m_loading->disconnect(this);
        m_loading->deleteLater();
        m_loading = nullptr;
        m_loaded = true;
        fallBackToMemory(QStringLiteral("no answer in time"));
    }
}

void TokenVault::finishLoading(QKeychain::Job *job)
{
    auto *read = static_cast<QKeychain::ReadPasswordJob *>(job);
    m_loading = nullptr;
    m_loaded = true;
    switch (read->error()) {
    case QKeychain::NoError:
        // A token set while the read was under way is newer than the stored one.
        if (!m_token) {
            m_token = read->textData();
            logger().addSecret(*m_token);
        }
        qCDebug(lcStore) << "Access token read from the credential store";
        break;
    case QKeychain::EntryNotFound:
        // A locked keyring answers the same way as an empty one.
        qCDebug(lcStore) << "No access token in the credential store (none saved, or the keyring is locked)";
        break;
    default:
        fallBackToMemory(read->errorString());
        break;
    }
    read->deleteLater();
}

std::optional<QString> TokenVault::token()
{
    waitUntilLoaded();
    return m_token;
}

void TokenVault::setToken(const QString &token)
{
    waitUntilLoaded();
    if (m_token)
        logger().removeSecret(*m_token);
    m_token = token;
    logger().addSecret(token);
    startWrite(token);
}

void TokenVault::clear()
{
    waitUntilLoaded();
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
