/*
 * Keeps JSON values in one SQLite table, reached over two connections. The direct calls (get, put,
 * remove, replaceAll) use the owner's connection and wait for the disk; putLater and trimLater
 * queue their work for a writer thread with its own connection. Reads lay the queued values over
 * what the table holds. Two mutexes keep the sides apart: disk covers a whole write, mutex covers
 * the queue for a moment, and whoever needs both takes disk first. Qt ties a connection to its
 * thread, so the direct calls belong on the thread that opened the store.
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

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {
// Open stores by absolute file path. The pointers are weak, so the registry does not keep a store
// open.
QHash<QString, std::weak_ptr<SettingsStore>> &openStores()
{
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
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    // Exactly one value must come out: an empty text gives [] and "1,2" gives two elements, and
    // both are refused.
    if (!document.isArray() || document.array().size() != 1)
        throw StoreError("A stored value is not JSON: " + error.errorString().toStdString());
    return document.array().first();
}
} // namespace

// The writer of putLater and trimLater: one thread with a connection of its own, started
// with the first such write. It takes the whole queue as one batch, one transaction.
struct SettingsStore::Background {
    // One queued job. keep tells the kinds apart: -1 marks a write, 0 or more a trim, so a trim
    // that keeps nothing is still a trim.
    struct Op {
        QString key; // a write's key, or a trim's prefix
        QString text; // a write's value as JSON text
        QJsonValue value; // the same value, for reads meanwhile
        int keep = -1; // a trim: how many entries of the prefix stay
        bool isTrim() const { return keep >= 0; }
    };

    explicit Background(QString file) : path(std::move(file)) {}
    ~Background()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so the writer cannot test its condition, miss the change and
            // then sleep through the wake-up.
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void enqueue(Op op)
    {
        {
            std::lock_guard lock(mutex);
            // A newer value of the key, or a newer trim of the prefix, makes the queued one moot.
            queue.removeIf([&](const Op &queued) { return queued.isTrim() == op.isTrim() && queued.key == op.key; });
            // The new job goes to the end instead of taking the old one's place, which keeps the
            // order of calls: with A=1 and a trim queued, A=2 leaves the trim first and A=2 after
            // it.
            queue.append(std::move(op));
            // Tested under the mutex, so two callers cannot both start a thread. A store without
            // queued writes never has one.
            if (!thread.joinable())
                thread = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

    // What reads see before the disk: the writes queued or under way, oldest first.
    QList<Op> pending() const
    {
        std::lock_guard lock(mutex);
        // The batch under way is older than the queue, so it comes first and the last match for a
        // key is the newest. Trims are left out: reads notice a trim only once it is on disk.
        QList<Op> ops = inFlight + queue;
        ops.removeIf([](const Op &op) { return op.isTrim(); });
        return ops;
    }

    void run()
    {
        // Connection names are shared by the whole process and writers of several stores may start
        // at once, hence the atomic counter.
        static std::atomic<int> serial{0};
        const QString connection = QStringLiteral("lumeno-store-writer-%1").arg(++serial);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            const bool open = db.open();
            if (open) {
                QSqlQuery pragma(db);
                // This setting belongs to a single connection, so the one made in open does not
                // reach here.
                pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            } else {
                qCWarning(lcStore) << "The settings store's writer cannot open it:" << db.lastError().text();
            }
            for (;;) {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.isEmpty(); });
                // Woken with an empty queue means stopping. While jobs remain, the loop takes them
                // first, even when stopping is set.
                if (queue.isEmpty())
                    break;
                // Released before waiting for disk: holdWriter takes disk and then mutex, so
                // holding mutex here could leave each side waiting for the other.
                lock.unlock();
                // The owner's own writes and clearing wait for a batch under way, and a batch
                // waits for them: a clearing never leaves behind a value queued before it.
                std::lock_guard diskLock(disk);
                lock.lock();
                // Queue and batch change hands in one step under the mutex, so pending and flush
                // never see a job in neither list. The queue may be empty by now, if holdWriter
                // dropped its jobs meanwhile.
                inFlight = std::exchange(queue, {});
                lock.unlock();
                if (open && !inFlight.isEmpty())
                    write(db);
                lock.lock();
                // Emptied only after the write, so a value stays visible to pending until the
                // commit is done. A batch that failed is dropped too, not tried again, so flush
                // does not wait forever.
                inFlight.clear();
                lock.unlock();
                done.notify_all();
            }
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // Writes the batch as a whole: one failing job ends the loop and rolls back the others with
    // it. Failures are logged, not thrown, as no caller is there to catch them. inFlight is read
    // without the mutex because only this thread changes it.
    void write(QSqlDatabase &db)
    {
        if (!db.transaction()) {
            qCWarning(lcStore) << "The settings store's writer cannot start:" << db.lastError().text();
            return;
        }
        QSqlQuery query(db);
        bool ok = true;
        for (const Op &op : std::as_const(inFlight)) {
            if (op.isTrim()) {
                // Keeps the rows with the highest ids: for ids 3, 5, 8 and 9 under the prefix and
                // keep 2, rows 3 and 5 go. Comparing with substr takes % and _ in a prefix
                // literally, which LIKE would not.
                query.prepare(QStringLiteral("DELETE FROM entries WHERE substr(key, 1, ?) = ? AND id NOT IN"
                                             " (SELECT id FROM entries WHERE substr(key, 1, ?) = ?"
                                             " ORDER BY id DESC LIMIT ?)"));
                query.addBindValue(int(op.key.size()));
                query.addBindValue(op.key);
                query.addBindValue(int(op.key.size()));
                query.addBindValue(op.key);
                query.addBindValue(op.keep);
            } else {
                // Replacing gives the row a new id, so a rewritten key counts as newest for a
                // later trim.
                query.prepare(
                    QStringLiteral("INSERT OR REPLACE INTO entries (typeId, key, value) VALUES (NULL, ?, ?)"));
                query.addBindValue(op.key);
                query.addBindValue(op.text);
            }
            if (!query.exec()) {
                ok = false;
                qCWarning(lcStore) << "The settings store's writer failed on" << op.key << query.lastError().text();
                break;
            }
        }
        if (!ok || !db.commit()) {
            // A failed statement has already been logged in the loop.
            if (ok)
                qCWarning(lcStore) << "The settings store's writer cannot commit:" << db.lastError().text();
            db.rollback();
        }
    }

    const QString path;
    mutable std::mutex mutex; // the queue, the batch under way, stopping
    std::condition_variable wake;
    std::condition_variable done;
    QList<Op> queue;
    QList<Op> inFlight;
    bool stopping = false;
    std::mutex disk; // held while a batch is written, and by the owner's own writes
    std::thread thread;
};

SettingsStore::SettingsStore(QString directory, QString path, QString connection)
    : m_directory(std::move(directory)), m_path(std::move(path)), m_connection(std::move(connection)),
      m_background(std::make_unique<Background>(m_path))
{}

std::shared_ptr<SettingsStore> SettingsStore::open(const QString &directory)
{
    // QDir takes an empty path for the current directory, so it is refused here.
    if (directory.isEmpty())
        throw StoreError("The settings store has no directory");
    if (!QDir().mkpath(directory))
        throw StoreError(("Cannot create the directory " + directory).toStdString());
    // The absolute path is the registry's key, so a relative and an absolute spelling of a
    // directory lead to one store.
    const QString path = QFileInfo(QDir(directory).filePath(QString::fromLatin1(kFileName))).absoluteFilePath();
    auto &stores = openStores();
    if (auto existing = stores.value(path).lock())
        return existing;

    static int serial = 0;
    const QString connection = QStringLiteral("lumeno-store-%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The handle is let go before the connection is removed, since Qt expects no copy in use
        // by then; the error was copied out beforehand.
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
    // UNIQUE on key is what makes INSERT OR REPLACE replace. AUTOINCREMENT never reuses an id, so
    // id order stays write order after deletions.
    query.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS entries ("
                                 " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                 " typeId INTEGER,"
                                 " key TEXT NOT NULL UNIQUE,"
                                 " value TEXT NOT NULL)"));
    exec(query, QStringLiteral("Cannot create the settings table"));

    // The constructor is private, which rules out make_shared.
    std::shared_ptr<SettingsStore> store(new SettingsStore(directory, path, connection));
    stores.insert(path, store);
    qCDebug(lcStore) << "Settings store opened at" << path;
    return store;
}

SettingsStore::~SettingsStore()
{
    // What is still queued is written first.
    m_background.reset();
    openStores().remove(m_path);
    {
        // The inner block ends this handle before removeDatabase; false keeps Qt from reopening
        // the connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::optional<QJsonValue> SettingsStore::get(const QString &key) const
{
    // The queue is copied before the disk is asked: a batch that finishes in between is then found
    // in the copy. The other way round, its value could be missed in both places.
    const QList<Background::Op> pending = m_background->pending();
    // Searched from the back: with A=1 under way and A=2 queued, the answer is 2.
    for (auto it = pending.crbegin(); it != pending.crend(); ++it) {
        if (it->key == key)
            return it->value;
    }
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT value FROM entries WHERE key = ?"));
    query.addBindValue(key);
    exec(query, QStringLiteral("Cannot read ") + key);
    if (!query.next())
        return std::nullopt;
    return decode(query.value(0).toString());
}

void SettingsStore::put(const QString &key, const QJsonValue &value)
{
    // Held to the end of the method. It drops a queued older value of the key, which would
    // otherwise overwrite this one later.
    const auto writer = holdWriter(key);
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
    // Without this, a queued write could bring the key back after the deletion.
    const auto writer = holdWriter(key);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
    query.addBindValue(key);
    exec(query, QStringLiteral("Cannot remove ") + key);
}

void SettingsStore::clear()
{
    replaceAll({});
}

void SettingsStore::replaceAll(const QList<QPair<QString, QJsonValue>> &entries)
{
    // Nothing queued before the clearing comes back after it.
    const auto writer = holdWriter(std::nullopt);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        fail(QStringLiteral("Cannot start clearing the settings store"), db.lastError());
    try {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM entries"));
        exec(query, QStringLiteral("Cannot clear the settings store"));
        for (const auto &[key, value] : entries) {
            // A plain INSERT: the table is empty here, so a key given twice breaks the UNIQUE rule
            // and the whole replacement is rolled back.
            query.prepare(QStringLiteral("INSERT INTO entries (typeId, key, value) VALUES (NULL, ?, ?)"));
            query.addBindValue(key);
            query.addBindValue(encode(value));
            exec(query, QStringLiteral("Cannot write ") + key);
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        fail(QStringLiteral("Cannot finish clearing the settings store"), db.lastError());
}

std::unique_lock<std::mutex> SettingsStore::holdWriter(const std::optional<QString> &key)
{
    // Waits for a batch under way to finish. Callers can still queue new jobs while the lock is
    // held, as enqueue needs only the mutex.
    std::unique_lock diskLock(m_background->disk);
    {
        std::lock_guard lock(m_background->mutex);
        // With a key, only its writes go and trims stay queued; without one, trims go as well.
        m_background->queue.removeIf(
            [&](const Background::Op &op) { return !key || (!op.isTrim() && op.key == *key); });
    }
    // Dropping jobs may have emptied the queue, which flush waits for.
    m_background->done.notify_all();
    return diskLock;
}

void SettingsStore::putLater(const QString &key, const QJsonValue &value)
{
    m_background->enqueue({key, encode(value), value});
}

void SettingsStore::trimLater(const QString &prefix, int keep)
{
    // A negative keep would mark the job as a write, so it is raised to 0, which removes every
    // entry of the prefix.
    m_background->enqueue({prefix, {}, {}, qMax(0, keep)});
}

void SettingsStore::flush()
{
    std::unique_lock lock(m_background->mutex);
    // Both lists must be empty, as a batch under way has already left the queue. With nothing
    // queued this returns at once.
    m_background->done.wait(lock, [this] { return m_background->queue.isEmpty() && m_background->inFlight.isEmpty(); });
}

QList<SettingsStore::Entry> SettingsStore::entriesWithPrefix(const QString &prefix) const
{
    QList<Entry> entries;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT key, value FROM entries WHERE substr(key, 1, ?) = ? ORDER BY id"));
    query.addBindValue(int(prefix.size()));
    query.addBindValue(prefix);
    exec(query, QStringLiteral("Cannot read the entries of ") + prefix);
    while (query.next()) {
        // Caught per row, so one unreadable value does not cost the caller the rest; get raises
        // for the same entry.
        try {
            entries.append({query.value(0).toString(), decode(query.value(1).toString())});
        } catch (const StoreError &) {
            qCDebug(lcStore) << "An entry that is not JSON is left out:" << query.value(0).toString();
        }
    }
    for (const Background::Op &op : m_background->pending()) {
        if (!op.key.startsWith(prefix))
            continue;
        // A queued value moves its key to the end, where its new id will put it: a, b on disk with
        // a queued gives b, a.
        entries.removeIf([&](const Entry &entry) { return entry.key == op.key; });
        entries.append({op.key, op.value});
    }
    return entries;
}
