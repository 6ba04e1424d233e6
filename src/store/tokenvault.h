#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

class QTimer;

namespace QKeychain {
class Job;
}

// Keeps the access token in the operating system's credential store (through QtKeychain)
// instead of in the settings file. The token is read once, in the background from the
// moment the store opens, and kept in memory; whatever needs it first awaits whenKnown()
// (the request headers, the sign-in gate), so nothing blocks the user-interface thread
// while the store answers. Writes and deletions go to the credential store in the
// background. A store that does not answer within loadTimeout is given up for the start
// (the client goes on without the stored token) but still takes the token's changes; one
// that cannot be reached leaves the token in memory for this run only.
class TokenVault : public QObject {
    Q_OBJECT
public:
    // `account` ties the entry to one settings store, so two stores never share a token.
    explicit TokenVault(QString account, QObject *parent = nullptr);
    ~TokenVault() override;

    static constexpr const char *kService = "Lumeno desktop client";
    static constexpr std::chrono::milliseconds kLoadTimeout{10000};

    // Starts reading the stored token.
    void startLoading(std::chrono::milliseconds loadTimeout = kLoadTimeout);
    bool isLoaded() const { return m_loaded; }
    // The token of this run is known: read from the store, the store given up, or set or
    // cleared in this run (which is newer than anything stored).
    bool isKnown() const { return m_loaded || m_changed; }
    // Ends once the token is known (at once when it is).
    QCoro::Task<> whenKnown();

    // The token as known now: before the read has ended, only one set in this run.
    std::optional<QString> token() const { return m_token; }
    void setToken(const QString &token);
    void clear();

    bool persistent() const { return m_persistent; }
    bool hasPendingWrites() const { return m_pending > 0; }
    // Waits until every write and deletion has reached the credential store, at most
    // timeoutMs, in an event loop of its own: for the end of the application, not while
    // its window is up.
    bool waitForPendingWrites(int timeoutMs = 2000);

signals:
    void loaded();
    void pendingWritesDone();

private:
    void fallBackToMemory(const QString &why);
    void finishLoading(QKeychain::Job *job);
    void giveUpLoading();
    void abandonLoading();
    void startWrite(const std::optional<QString> &token);

    QString m_account;
    std::optional<QString> m_token;
    bool m_persistent = true;
    bool m_loaded = false;
    // The token was set or cleared in this run: the stored one is older.
    bool m_changed = false;
    QKeychain::Job *m_loading = nullptr;
    QTimer *m_loadTimer = nullptr;
    int m_pending = 0;
};
