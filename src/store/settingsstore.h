#pragma once

#include <QJsonValue>
#include <QString>
#include <memory>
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

private:
    SettingsStore(QString directory, QString path, QString connection);
    QString m_directory;
    QString m_path;
    QString m_connection;
};
