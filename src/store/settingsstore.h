#pragma once

#include <QJsonValue>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A small key-value store on disk: one SQLite table of entries(id, typeId, key, value),
// the value kept as JSON text. Every write is its own transaction; clearing removes every
// entry in one transaction. Errors are raised as StoreError, not caught here.
class SettingsStore {
public:
    static constexpr const char *kFileName = "lumeno_settings.sqlite";

    // Opens (or creates) the store in the given directory. Opening the same directory
    // twice in one process gives the same store.
    static std::shared_ptr<SettingsStore> open(const QString &directory);

    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString filePath() const { return m_path; }
    QString directory() const { return m_directory; }

    std::optional<QJsonValue> get(const QString &key) const;
    void put(const QString &key, const QJsonValue &value);
    void remove(const QString &key);
    void clear();
    // Clears every entry and writes the given ones, all in one transaction.
    void replaceAll(const QList<QPair<QString, QJsonValue>> &entries);
    bool contains(const QString &key) const { return get(key).has_value(); }

    // Writes on the store's own thread, so that the caller never waits for the disk (values
    // that change while a lesson plays). Reads see the value at once; a later put, remove,
    // clear or replaceAll wins over a queued one, and the store writes what is still queued
    // before it closes.
    void putLater(const QString &key, const QJsonValue &value);
    // After the writes queued before it: keeps only the `keep` newest entries (by record
    // number) whose key starts with the prefix.
    void trimLater(const QString &prefix, int keep);
    // Waits until every queued write is on disk.
    void flush();

    struct Entry {
        QString key;
        QJsonValue value;
    };
    // The entries whose key starts with the prefix, oldest write first, queued writes
    // included. An entry whose value is not JSON is left out.
    QList<Entry> entriesWithPrefix(const QString &prefix) const;

private:
    SettingsStore(QString directory, QString path, QString connection);
    struct Background;
    // Drops the queued writes of the key (of every key without one), waiting for a batch the
    // writer has under way; the returned lock keeps the writer out until it goes.
    [[nodiscard]] std::unique_lock<std::mutex> holdWriter(const std::optional<QString> &key);

    QString m_directory;
    QString m_path;
    QString m_connection;
    std::unique_ptr<Background> m_background;
};
