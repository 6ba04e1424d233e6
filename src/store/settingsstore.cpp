/*
 * Settings live in one SQLite table, reached through a named Qt connection that each store owns
 * and looks up again by name for every operation. A registry of weak pointers lets open() hand out
 * a store that is already open, and the destructor removes both the registry entry and the
 * connection. Values pass through encode on the way in and decode on the way out, and failed
 * statements become StoreError.
 */
#include "settingsstore.h"

#include "core/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QWeakPointer>

namespace {
QHash<QString, std::weak_ptr<SettingsStore>> &openStores()
{
    // The weak pointers do not keep a store open; it closes when its last user lets go.
    static QHash<QString, std::weak_ptr<SettingsStore>> stores;
    return stores;
}

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw StoreError((what + QStringLiteral(": ") + error.text()).toStdString());
}

void exec(QSqlQuery &query, const QString &what)
{
    if (!query.exec())
        fail(what, query.lastError());
}

// JSON text of any JSON value, scalars included (QJsonDocument only takes arrays and objects).
QString encode(const QJsonValue &value)
{
    // The value is wrapped in an array and the two brackets are cut off again: true becomes
    // [true], then true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonValue decode(const QString &text)
{
    QJsonParseError error;
    // Putting the brackets back lets scalars parse. The size check rejects text such as 1,2, which
    // would parse as two elements, and empty text, which gives none.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (!document.isArray() || document.array().size() != 1)
        throw StoreError("A stored value is not JSON: " + error.errorString().toStdString());
    return document.array().first();
}
} // namespace

SettingsStore::SettingsStore(QString directory, QString path, QString connection)
    : m_directory(std::move(directory)), m_path(std::move(path)), m_connection(std::move(connection))
{}

std::shared_ptr<SettingsStore> SettingsStore::open(const QString &directory)
{
    if (directory.isEmpty())
        throw StoreError("The settings store has no directory");
    if (!QDir().mkpath(directory))
        throw StoreError(("Cannot create the directory " + directory).toStdString());
    // The absolute path is the registry key, so a relative and an absolute spelling of one
    // directory find the same store.
    const QString path = QFileInfo(QDir(directory).filePath(QString::fromLatin1(kFileName))).absoluteFilePath();
    auto &stores = openStores();
    if (auto existing = stores.value(path).lock())
        return existing;

    static int serial = 0;
    // addDatabase replaces a connection of the same name, so each store needs a name of its own.
    const QString connection = QStringLiteral("lumeno-store-%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        // The error is copied first because the handle must be dropped before removeDatabase,
        // which expects no handle to be in use.
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        fail(QStringLiteral("Cannot open the settings store ") + path, error);
    }
    QSqlQuery query(db);
    // A committed write survives a crash of the process: rollback journal, synced commits.
    for (const char *pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL"}) {
        query.prepare(QString::fromLatin1(pragma));
        exec(query, QStringLiteral("Cannot configure the settings store"));
    }
    // UNIQUE on key is what makes INSERT OR REPLACE in put() overwrite; without it each write
    // would add another row.
    query.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS entries ("
                                 " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                 " typeId INTEGER,"
                                 " key TEXT NOT NULL UNIQUE,"
                                 " value TEXT NOT NULL)"));
    exec(query, QStringLiteral("Cannot create the settings table"));

    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<SettingsStore> store(new SettingsStore(directory, path, connection));
    stores.insert(path, store);
    qCDebug(lcStore) << "Settings store opened at" << path;
    return store;
}

SettingsStore::~SettingsStore()
{
    openStores().remove(m_path);
    {
        // The inner scope destroys this handle before removeDatabase runs. The false argument
        // fetches the connection without opening it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::optional<QJsonValue> SettingsStore::get(const QString &key) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT value FROM entries WHERE key = ?"));
    query.addBindValue(key);
    exec(query, QStringLiteral("Cannot read ") + key);
    // A missing key gives nullopt, while a stored JSON null gives an optional that holds a null
    // value.
    if (!query.next())
        return std::nullopt;
    return decode(query.value(0).toString());
}

void SettingsStore::put(const QString &key, const QJsonValue &value)
{
    // REPLACE drops the old row and inserts a new one, so the record number grows at
    // every write; one statement is one transaction.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO entries (typeId, key, value) VALUES (NULL, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(encode(value));
    exec(query, QStringLiteral("Cannot write ") + key);
}

void SettingsStore::remove(const QString &key)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
    query.addBindValue(key);
    // Deleting a key that is not there removes no rows and is not an error.
    exec(query, QStringLiteral("Cannot remove ") + key);
}

void SettingsStore::clear()
{
    replaceAll({});
}

void SettingsStore::replaceAll(const QList<QPair<QString, QJsonValue>> &entries)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        fail(QStringLiteral("Cannot start clearing the settings store"), db.lastError());
    try {
        // The query lives inside the try block, so its statement is finished before the commit or
        // rollback.
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM entries"));
        exec(query, QStringLiteral("Cannot clear the settings store"));
        for (const auto &[key, value] : entries) {
            // A plain INSERT is enough for an emptied table. A key given twice breaks the UNIQUE
            // rule, which throws and brings the old entries back through the rollback.
            query.prepare(QStringLiteral("INSERT INTO entries (typeId, key, value) VALUES (NULL, ?, ?)"));
            query.addBindValue(key);
            query.addBindValue(encode(value));
            exec(query, QStringLiteral("Cannot write ") + key);
        }
    } catch (...) {
        // The connection outlives this call, so the transaction must be ended before the error is
        // passed on.
        db.rollback();
        throw;
    }
    if (!db.commit())
        fail(QStringLiteral("Cannot finish clearing the settings store"), db.lastError());
}
