#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace QKeychain {
class Job;
}

// Keeps the access token in the operating system's credential store (through QtKeychain)
// instead of in the settings file. The token is read once, in the background from the
// moment the store opens, and kept in memory, so the request headers can read it
// synchronously; writes and deletions go to
// the credential store in the background. Without a reachable credential store the token
// lives in memory for this run only.
class TokenVault : public QObject {
    Q_OBJECT
public:
    // `account` ties the entry to one settings store, so two stores never share a token.
    explicit TokenVault(QString account, QObject *parent = nullptr);
    ~TokenVault() override;

    static constexpr const char *kService = "Lumeno desktop client";

    // Starts reading the stored token; the first use of the token waits for the answer.
    void startLoading();
    // Waits until the stored token has been read, at most timeoutMs.
    void waitUntilLoaded(int timeoutMs = 10000);

    std::optional<QString> token();
    void setToken(const QString &token);
    void clear();

    bool persistent() const { return m_persistent; }
    // Waits until every write and deletion has reached the credential store.
    bool waitForPendingWrites(int timeoutMs = 5000);

signals:
    void pendingWritesDone();

private:
    void fallBackToMemory(const QString &why);
    void finishLoading(QKeychain::Job *job);
    void startWrite(const std::optional<QString> &token);

    QString m_account;
    std::optional<QString> m_token;
    bool m_persistent = true;
    bool m_loaded = false;
    QKeychain::Job *m_loading = nullptr;
    int m_pending = 0;
};
