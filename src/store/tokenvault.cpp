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

void TokenVault::load(int timeoutMs)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService), this);
    job->setAutoDelete(false);
    job->setKey(m_account);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        fallBackToMemory(QStringLiteral("no answer in time"));
        job->deleteLater();
        return;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        m_token = job->textData();
        logger().addSecret(*m_token);
        qCDebug(lcStore) << "Access token read from the credential store";
        break;
    case QKeychain::EntryNotFound:
        // A locked keyring answers the same way as an empty one.
        qCDebug(lcStore) << "No access token in the credential store (none saved, or the keyring is locked)";
        break;
    default:
        fallBackToMemory(job->errorString());
        break;
    }
    job->deleteLater();
}

void TokenVault::setToken(const QString &token)
{
    if (m_token)
        logger().removeSecret(*m_token);
    m_token = token;
    logger().addSecret(token);
    startWrite(token);
}

void TokenVault::clear()
{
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
