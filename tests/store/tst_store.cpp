/*
 * Runs the settings store, the token vault and the services over them through Qt Test, partly in
 * this process and partly through a helper program and the client started as separate processes.
 * Tests work in temporary directories, so they share no store file, but those that read a kept
 * token go through the one credential store of the desktop session. Durability is judged from
 * outside: a child process writes and exits or is killed, then another process, a raw SQLite
 * connection or a freshly opened store reads what is left. The slow-store tests suspend the
 * session's credential daemon, so the token must be saved before the daemon is stopped, and the
 * daemon must be stopped before the vault starts loading.
 */
#include "core/appconfig.h"
#include "core/appcontrollers.h"
#include "net/restapiservice.h"
#include "store/hiveservices.h"
#include "support/httpserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <signal.h>

namespace {
// Filled by position in probe's return statement, so the order of the members matters.
struct ProbeResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the helper program to its end, blocking for up to 30 seconds. The helper shares no memory
// with the test, so a value that one run sets and a later run prints has been through storage.
ProbeResult probe(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(STORE_PROBE), args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Reads the table with a connection of its own, as another program would.
QList<QVariantList> rawEntries(const QString &file)
{
    QList<QVariantList> rows;
    {
        // The inner block destroys the query and the database handle before removeDatabase is
        // called; Qt warns that the connection is still in use if either is alive then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file);
        if (!db.open())
            return rows;
        // The order by id is what lets callers use a row's index as its age: the row written last
        // comes last.
        QSqlQuery query(QStringLiteral("SELECT id, typeId, key, value FROM entries ORDER BY id"), db);
        while (query.next())
            rows.append({query.value(0), query.value(1), query.value(2), query.value(3)});
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

// The session's credential store daemon, stopped (it answers nothing) until resumed.
class StoppedKeyring {
public:
    StoppedKeyring()
    {
        // Asks the session bus which process owns the secrets name, so whichever daemon provides
        // the service is the one that gets stopped.
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(10000);
        // The process number is the last word of the reply: output ending in "uint32 4321" gives
        // 4321. With no reply the text is empty, toInt gives 0, and stopped() reports false.
        m_pid = QString::fromUtf8(ask.readAllStandardOutput()).simplified().section(QLatin1Char(' '), -1).toInt();
        // The guard matters because kill with 0 would signal the test's whole process group. A
        // suspended daemon keeps its name on the bus, so calls to it hang instead of failing at
        // once.
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    // A failed check returns from the test early; resuming here keeps the session's daemon from
    // staying suspended for the tests that follow.
    ~StoppedKeyring() { resume(); }
    bool stopped() const { return m_pid > 0; }
    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        // Forgetting the number makes a second call, such as the destructor's after an explicit
        // resume, do nothing.
        m_pid = 0;
    }

private:
    int m_pid = 0;
};

// Returns SQLite's first answer line, which is "ok" for a sound file. If the file cannot be opened
// or no row comes back the result is empty, so a comparison with "ok" fails in that case too.
QString integrityCheck(const QString &file)
{
    QString answer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("PRAGMA integrity_check"), db);
            if (query.next())
                answer = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return answer;
}
} // namespace

// Qt Test runs the private slots as tests, and calls a slot ending in _data first to fill the
// table for the test of the same name.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void clearPreferencesKeepsTheTwoFlags_data()
    {
        // A flag is absent (null), false or true before the logout.
        QTest::addColumn<QVariant>("onBoarding");
        QTest::addColumn<QVariant>("notification");
        QTest::addColumn<QVariant>("onBoardingAfter"); // null: absent after the clearing
        QTest::addColumn<bool>("notificationAfter");
        const QVariant absent;
        // Three states of one flag times three of the other give nine rows. For example,
        // onboarding false with notification absent expects onboarding to be gone and notification
        // to read true.
        for (const auto &[name, before, after] :
             {std::tuple{"onboarding absent", absent, absent}, std::tuple{"onboarding false", QVariant(false), absent},
              std::tuple{"onboarding true", QVariant(true), QVariant(true)}}) {
            // The values must be streamed in the order in which the columns were added above, with
            // the same types.
            QTest::addRow("%s, notification absent", name) << before << absent << after << true;
            QTest::addRow("%s, notification false", name) << before << QVariant(false) << after << false;
            QTest::addRow("%s, notification true", name) << before << QVariant(true) << after << true;
        }
    }
    void clearPreferencesKeepsTheTwoFlags()
    {
        QFETCH(QVariant, onBoarding);
        QFETCH(QVariant, notification);
        QFETCH(QVariant, onBoardingAfter);
        QFETCH(bool, notificationAfter);

        QTemporaryDir dir;
        HiveServices hive(dir.path());
        auto store = hive.store();
        hive.setToken(QStringLiteral("token-to-clear"));
        store->put(HiveServices::kDarkMode, true);
        store->put(QStringLiteral("something-else"), QStringLiteral("x"));
        // A null variant stands for a key that was never written, so nothing is stored for it;
        // storing false would be a different case.
        if (onBoarding.isValid())
            store->put(HiveServices::kOnBoardingShown, onBoarding.toBool());
        if (notification.isValid())
            hive.setAllowNotificationToApp(notification.toBool());

        hive.clearPreferences();

        QVERIFY(!hive.getToken());
        QVERIFY(!store->contains(HiveServices::kDarkMode));
        QVERIFY(!store->contains(QStringLiteral("something-else")));
        // A stored false is expected to disappear, and only a stored true to stay. The getter
        // reads false for a missing key, so presence has to be asked of the store itself.
        QCOMPARE(store->contains(HiveServices::kOnBoardingShown), onBoardingAfter.isValid());
        if (onBoardingAfter.isValid())
            QCOMPARE(store->get(HiveServices::kOnBoardingShown)->toBool(), true);
        // The key must exist even in the rows where it was absent before. The getter alone could
        // not show this, because its default is also true.
        QVERIFY(store->contains(HiveServices::kAllowNotification));
        QCOMPARE(hive.getAllowNotificationToApp(), notificationAfter);
        QVERIFY(hive.vault().waitForPendingWrites());
    }

    void flagsAndTokenReadTheirDefaults()
    {
        QTemporaryDir dir;
        HiveServices hive(dir.path());
        QVERIFY(!hive.getToken());
        QVERIFY(!hive.getThemeMode());
        QCOMPARE(hive.getIsOnBoardingShown(), false);
        QCOMPARE(hive.getAllowNotificationToApp(), true);
        hive.setIsOnBoardingShown();
        QCOMPARE(hive.getIsOnBoardingShown(), true);

        hive.setToken(QStringLiteral("first"));
        // Setting no token leaves the earlier one in place; removing it takes clearPreferences.
        hive.setToken(std::nullopt);
        QCOMPARE(hive.getToken(), std::optional<QString>(QStringLiteral("first")));
        hive.setToken(QStringLiteral("second"));
        QCOMPARE(hive.getToken(), std::optional<QString>(QStringLiteral("second")));
        QVERIFY(hive.vault().waitForPendingWrites());
    }

    void aValueOfTheWrongTypeIsAnError()
    {
        QTemporaryDir dir;
        HiveServices hive(dir.path());
        // The text "yes" must raise an error and not pass for true, nor fall back to the default
        // of an absent flag.
        hive.store()->put(HiveServices::kDarkMode, QStringLiteral("yes"));
        QVERIFY_THROWS_EXCEPTION(StoreError, hive.getThemeMode());
        // The number 1 is not converted to a boolean either.
        hive.store()->put(HiveServices::kAllowNotification, 1);
        QVERIFY_THROWS_EXCEPTION(StoreError, hive.getAllowNotificationToApp());
    }

    // The client itself, on a store holding such a value: it stops with a message saying
    // why, and does not abort.
    void theClientStopsClearlyOnAnUnreadableStore()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        // The runtime directory is limited to its owner, as the XDG rules demand; Qt complains
        // about wider permissions, which would add noise to the error output read below.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            // The block closes this process's store before the client opens the same file.
            HiveServices hive(home.filePath(QStringLiteral("Documents")));
            hive.store()->put(HiveServices::kDarkMode, QStringLiteral("yes"));
        }
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        // Removed so that a value inherited from the session cannot reach the client alongside the
        // temporary home.
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        // Lets the client start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess client;
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(CLIENT_BINARY), {});
        QVERIFY(client.waitForFinished(30000));
        const QString err = QString::fromUtf8(client.readAllStandardError());
        // An abort or a signal would show as CrashExit, so this check comes before the exit code,
        // which has no meaning after a crash.
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 3);
        // The message must name the offending key, not just report that the start failed.
        QVERIFY2(err.contains("The client cannot start") && err.contains("is-dark-mode"), qPrintable(err));
    }

    void themeControllerFollowsTheDarkModeFlag()
    {
        QTemporaryDir dir;
        HiveServices hive(dir.path());
        // The controllers are given a function and not a value, and it refers to hive, so hive has
        // to outlive them.
        const auto flag = [&hive] { return hive.getThemeMode(); };
        ThemeController absent(flag);
        absent.onInit();
        QCOMPARE(absent.themeMode(), ThemeController::Light);
        hive.store()->put(HiveServices::kDarkMode, true);
        ThemeController dark(flag);
        dark.onInit();
        QCOMPARE(dark.themeMode(), ThemeController::Dark);
    }

    void entriesKeepTheirLayoutAndTheTokenStaysOutOfTheFile()
    {
        QTemporaryDir dir;
        QString file;
        {
            HiveServices hive(dir.path());
            file = hive.store()->filePath();
            QVERIFY(file.startsWith(dir.path()));
            // The order of these three writes sets up the row checks below. If the records were
            // numbered 1, 2 and 3, the third write would replace record 1, leaving onboarding as 2
            // and notification as 3.
            hive.setAllowNotificationToApp(true);
            hive.setIsOnBoardingShown();
            hive.setAllowNotificationToApp(false);
            hive.setToken(QStringLiteral("very-secret-token-123"));
            QVERIFY(hive.vault().waitForPendingWrites());
            // The same directory opened twice is the same store.
            QCOMPARE(SettingsStore::open(dir.path()).get(), hive.store().get());
        }
        const auto rows = rawEntries(file);
        // Three flag writes and one token leave two rows: rewriting a key replaces its row, and
        // the token gets none.
        QCOMPARE(rows.size(), 2);
        // Rewriting a key gives it a new, higher record number.
        QCOMPARE(rows.at(0).at(2).toString(), QString::fromLatin1(HiveServices::kOnBoardingShown));
        QCOMPARE(rows.at(1).at(2).toString(), QString::fromLatin1(HiveServices::kAllowNotification));
        QVERIFY(rows.at(1).at(0).toLongLong() > rows.at(0).at(0).toLongLong());
        QVERIFY(rows.at(1).at(1).isNull());
        // The value column holds the boolean as the text "false", and typeId stays null for it.
        QCOMPARE(rows.at(1).at(3).toString(), QStringLiteral("false"));

        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Searching the raw bytes also covers text left in unused pages, which a query would not
        // return.
        QVERIFY(!raw.readAll().contains("very-secret-token-123"));
    }

    void theTokenSurvivesARestart()
    {
        QTemporaryDir dir;
        const auto set = probe({dir.path(), QStringLiteral("set-token"), QStringLiteral("tok-restart-42")});
        QCOMPARE(set.exitCode, 0);
        const auto get = probe({dir.path(), QStringLiteral("get-token")});
        // Persistence is checked first, so a session without a credential store is reported as
        // such and not as a lost token.
        QVERIFY2(get.out.contains("persistent=1"), qPrintable("no credential store in the test session: " + get.err));
        QVERIFY(get.out.contains("token=tok-restart-42"));

        // Another store directory never sees this token.
        QTemporaryDir other;
        QVERIFY(probe({other.path(), QStringLiteral("get-token")}).out.contains("token=<none>"));

        // The clearing runs in one process and the check in another, so the removal must have
        // reached the credential store.
        QCOMPARE(probe({dir.path(), QStringLiteral("clear")}).exitCode, 0);
        QVERIFY(probe({dir.path(), QStringLiteral("get-token")}).out.contains("token=<none>"));
    }

    // A store that answers late: nothing waits for it in a loop of its own (the token is
    // simply not known yet), the first request waits for it without blocking, and its late
    // answer still counts.
    void aSlowCredentialStoreStillCounts()
    {
        QTemporaryDir dir;
        // This has to come before the daemon is stopped, since the helper needs it to save the
        // token.
        QCOMPARE(probe({dir.path(), QStringLiteral("set-token"), QStringLiteral("tok-slow-7")}).exitCode, 0);
        TestHttpServer server;
        server.answer(200, R"({"success":true})");
        // Must stand before hive, whose construction starts the reading of the token.
        StoppedKeyring keyring;
        QVERIFY(keyring.stopped());
        HiveServices hive(dir.path());
        RestApiService rest(&hive);
        bool answered = false;
        // The service and the flag are parameters and not captures, so the suspended coroutine
        // does not depend on the lambda object. Both are references and must outlive the request.
        auto request = [](RestApiService &service, bool &done) -> QCoro::Task<> {
            co_await service.get(QStringLiteral("panel/profile-setting"));
            done = true;
        };
        AppConfig::instance().setApiBaseUrl(server.origin() + QStringLiteral("/api/"));
        // A QCoro task starts running at the call and goes on after its returned object is
        // dropped; answered tells when it has ended.
        request(rest, answered);
        // Unlike a plain sleep, this keeps the event loop turning, so a request that did not wait
        // for the token would have reached the server by now.
        QTest::qWait(1500);
        // Still unknown, and asked without blocking: no nested loop ran the resume below.
        QVERIFY(!hive.vault().isLoaded());
        QCOMPARE(hive.getToken(), std::nullopt);
        QCOMPARE(server.requests.size(), 0);
        keyring.resume();
        QTRY_VERIFY(answered);
        QCOMPARE(hive.getToken(), std::optional<QString>(QStringLiteral("tok-slow-7")));
        QVERIFY(hive.vault().persistent());
        QCOMPARE(server.requests.size(), 1);
        // The one request carries the token that arrived late, so it was held back and not sent
        // without credentials and repeated.
        QCOMPARE(server.requests.constFirst().header("Authorization"), QByteArray("Bearer tok-slow-7"));
    }

    // The store is read on a thread of its own: while the interface thread is busy (as it
    // is while the first screen is built), the read goes on, and one turn of the interface
    // thread's event loop afterwards is enough to know the token.
    void theStoreIsReadWhileTheInterfaceThreadIsBusy()
    {
        QTemporaryDir dir;
        QCOMPARE(probe({dir.path(), QStringLiteral("set-token"), QStringLiteral("tok-busy-3")}).exitCode, 0);
        HiveServices hive(dir.path()); // starts reading the stored token
        // A plain sleep runs no event loop, which makes this thread as unresponsive as long work
        // would.
        QThread::msleep(2000);
        // One turn only: a retrying check such as QTRY_VERIFY would turn the loop many times and
        // hide a load that needs more than one.
        QCoreApplication::processEvents();
        QVERIFY(hive.vault().isLoaded());
        QVERIFY(hive.vault().persistent());
        QCOMPARE(hive.getToken(), std::optional<QString>(QStringLiteral("tok-busy-3")));
    }

    // A store that does not answer in time is given up for the start, once, with one
    // warning; the token's changes still reach it once it answers, so a logout made
    // meanwhile holds at the next start, and the late answer changes nothing.
    void aSlowCredentialStoreStillTakesTheChanges()
    {
        QTemporaryDir dir;
        QCOMPARE(probe({dir.path(), QStringLiteral("set-token"), QStringLiteral("tok-before-5")}).exitCode, 0);
        {
            StoppedKeyring keyring;
            QVERIFY(keyring.stopped());
            // The entry of the settings store in that directory, as the client names it.
            TokenVault vault(QDir(dir.path()).filePath(QString::fromLatin1(SettingsStore::kFileName)));
            // The spy is attached before loading starts, so no signal can be missed.
            QSignalSpy loaded(&vault, &TokenVault::loaded);
            // Must be set before the warning is printed. Qt Test also fails the test if the
            // expected message never comes.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The credential store did not answer in time"));
            vault.startLoading(std::chrono::milliseconds(300));
            // The signal comes although the daemon is still suspended, so it means that the start
            // may go on, not that a token was read.
            QTRY_COMPARE(loaded.count(), 1);
            QVERIFY(vault.isLoaded());
            QCOMPARE(vault.token(), std::nullopt);
            vault.setToken(QStringLiteral("tok-login-6")); // a login, then a logout
            vault.clear();
            QCOMPARE(vault.token(), std::nullopt);
            // With the daemon suspended the changes cannot have been delivered yet; this shows
            // that they are kept and not dropped with the failed load.
            QVERIFY(vault.hasPendingWrites());
            keyring.resume();
            QVERIFY(vault.waitForPendingWrites(10000));
            // Still one after the daemon has answered: the late reply announces nothing again, and
            // tok-before-5 does not come back.
            QCOMPARE(loaded.count(), 1);
            QCOMPARE(vault.token(), std::nullopt);
        }
        // The old token was really stored at the beginning, so finding none here proves that the
        // clearing arrived, and arrived after the login's write.
        const auto next = probe({dir.path(), QStringLiteral("get-token")});
        QVERIFY2(next.out.contains("token=<none>"), qPrintable(next.out + next.err));
    }

    void withoutACredentialStoreTheTokenLivesInMemory()
    {
        QTemporaryDir dir;
        auto env = QProcessEnvironment::systemEnvironment();
        // Points only the helper's environment at a socket that does not exist; this process keeps
        // its own bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        const auto get = probe({dir.path(), QStringLiteral("get-token")}, env);
        QCOMPARE(get.exitCode, 0);
        QVERIFY(get.out.contains("persistent=0"));
        QVERIFY(get.out.contains("token=<none>"));
        // Counted and not merely searched for, so a repeated warning fails as well.
        QCOMPARE(get.err.count("No credential store can be reached"), 1);
    }

    void aKilledWriterLeavesEveryCommittedEntry()
    {
        QTemporaryDir dir;
        QProcess writer;
        writer.start(QStringLiteral(STORE_PROBE), {dir.path(), QStringLiteral("write-loop")});
        QVERIFY(writer.waitForStarted());
        QStringList committed;
        QByteArray pending;
        // The check of the state ends the loop if the writer dies early; the size check after the
        // loop then fails the test.
        while (committed.size() < 150 && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(5000);
            pending += writer.readAllStandardOutput();
            // A read may end in the middle of a line, so only text up to the last newline is used.
            // With "a\nb\nc" the cut is 3, a and b are taken, and c waits in pending for its
            // remainder.
            const int cut = pending.lastIndexOf('\n');
            if (cut < 0)
                continue;
            for (const QByteArray &line : pending.left(cut).split('\n'))
                committed << QString::fromUtf8(line);
            pending = pending.mid(cut + 1);
        }
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // The writer must be gone, and its file locks with it, before the store is opened here.
        writer.waitForFinished();
        QVERIFY(committed.size() >= 150);

        auto store = SettingsStore::open(dir.path());
        for (const QString &key : std::as_const(committed))
            QVERIFY2(store->contains(key), qPrintable(key));
        QCOMPARE(integrityCheck(store->filePath()), QStringLiteral("ok"));
        // The recovered file must accept new writes too, not just be readable.
        store->put(QStringLiteral("after"), true);
        QCOMPARE(store->get(QStringLiteral("after"))->toBool(), true);
    }

    // A writer of the flags, of extra entries and of clearings killed at random moments, a
    // hundred times: each time the file passes SQLite's integrity check and holds the state
    // of the last acknowledged write or of the write in flight, never a mixture (a clearing
    // is all or nothing) and never an older state (no acknowledged write is lost).
    void killsAtRandomMomentsLeaveAWrittenState()
    {
        // The fixed seed repeats the same waits in every run, though the exact point of each kill
        // still depends on scheduling.
        QRandomGenerator random(20261217);
        int integrityFailures = 0, acknowledgedKept = 0, inFlightKept = 0, clearingsCut = 0;
        QStringList wrong;
        for (int round = 0; round < 100; ++round) {
            QTemporaryDir dir;
            QProcess writer;
            writer.start(QStringLiteral(STORE_PROBE), {dir.path(), QStringLiteral("flags-loop")});
            QVERIFY(writer.waitForStarted());
            // Both start empty, which matches the empty store left by a kill before the first
            // write.
            QJsonObject acknowledged, inFlight;
            // Collects the keys of every announced state, including those cleared later, because
            // the store is asked key by key and a leftover from an older state would otherwise go
            // unseen.
            QStringList everWritten;
            int done = 0;
            // From 0 to 39 finished writes; with 0 the writer is killed shortly after it starts.
            const int wanted = int(random.bounded(40));
            QByteArray pending;
            // The writer prints "next " and the full state before a write, then "done" after it.
            // Between the two lines the file may hold either state; after "done" both objects are
            // equal until the next announcement.
            const auto readLines = [&] {
                pending += writer.readAllStandardOutput();
                const qsizetype cut = pending.lastIndexOf('\n');
                if (cut < 0)
                    return;
                for (const QByteArray &line : pending.left(cut).split('\n')) {
                    if (line.startsWith("next ")) {
                        // Drops the five characters of "next " and keeps the JSON.
                        inFlight = QJsonDocument::fromJson(line.mid(5)).object();
                        for (const QString &key : inFlight.keys())
                            if (!everWritten.contains(key))
                                everWritten << key;
                    } else if (line == "done") {
                        acknowledged = inFlight;
                        ++done;
                    }
                }
                pending = pending.mid(cut + 1);
            };
            while (done < wanted && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(5000);
                readLines();
            }
            // A moment inside the next write or two.
            QThread::usleep(random.bounded(4000u));
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            writer.waitForFinished();
            // Lines still in the pipe can hold a later "next" or "done". Without them the expected
            // states would lag behind the file, and a correct state would be counted as wrong.
            readLines(); // what it wrote before it died

            auto store = SettingsStore::open(dir.path());
            if (integrityCheck(store->filePath()) != QStringLiteral("ok"))
                ++integrityFailures;
            QJsonObject found;
            for (const QString &key : std::as_const(everWritten)) {
                // Absent keys are left out, so the comparison below also fails on a missing or
                // surplus key, not only on a different value.
                if (const auto value = store->get(key))
                    found.insert(key, *value);
            }
            // A state announced with fewer keys than the one before it is a clearing, for example
            // three keys followed by one.
            const bool clearing = inFlight.size() < acknowledged.size();
            // Tested first, so when both states are equal the round counts as acknowledged.
            if (found == acknowledged) {
                ++acknowledgedKept;
            } else if (found == inFlight) {
                // The write had reached the file but its "done" was not received, which is a valid
                // outcome.
                ++inFlightKept;
                clearingsCut += clearing ? 1 : 0;
            } else {
                wrong << QStringLiteral("round %1: %2 is neither %3 nor %4")
                             .arg(round)
                             .arg(QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact)),
                                  QString::fromUtf8(QJsonDocument(acknowledged).toJson(QJsonDocument::Compact)),
                                  QString::fromUtf8(QJsonDocument(inFlight).toJson(QJsonDocument::Compact)));
            }
        }
        // Printed before the checks, so the tally is seen even when one of them fails.
        qInfo("100 kills: %d integrity failures, %d left the last acknowledged write, %d the write in flight "
              "(%d of them a clearing), %d anything else",
              integrityFailures, acknowledgedKept, inFlightKept, clearingsCut, int(wrong.size()));
        // Checked after the loop, so one bad round does not hide the results of the others.
        QCOMPARE(integrityFailures, 0);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

// Written out by hand because the fresh home has to be set up before the application object
// exists. A core application is enough, since the only graphical program runs as a child process.
int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QCoreApplication app(argc, argv);
    TestStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store.moc"
