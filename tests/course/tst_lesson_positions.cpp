#include "features/course/lessonpositions.h"
#include "store/hiveservices.h"
#include "store/settingsstore.h"
#include "support/testsupport.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr qint64 kStudent = 1015;
constexpr qint64 kOtherStudent = 1016;
const QString kCourse = QStringLiteral("2901");

// Runs statements on the store's file with a connection of its own, as another program would.
class RawFile {
public:
    explicit RawFile(const QString &file) : m_name(QStringLiteral("raw-%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.open();
    }
    ~RawFile()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }
    // The keys of the entries that start with the prefix, oldest write first.
    QStringList keys(const QString &prefix = QString::fromLatin1(LessonPositions::kKeyPrefix))
    {
        QStringList found;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.exec(QStringLiteral("SELECT key FROM entries ORDER BY id"));
        while (query.next()) {
            if (query.value(0).toString().startsWith(prefix))
                found.append(query.value(0).toString());
        }
        return found;
    }

private:
    static inline int s_serial = 0;
    QString m_name;
};
} // namespace

// Where students left their lessons, as entries of a real settings store file: the resume
// rule, a later run, one student's positions against another's, the logout's clearing,
// the 500 newest kept, damaged entries, and writes that never wait for the disk.
class TestLessonPositions : public QObject {
    Q_OBJECT

private slots:
    void resumeRule_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("start");
        QTest::newRow("mid-lesson: 3 s before") << 40.0 << 600.0 << 37.0;
        QTest::newRow("length unknown") << 40.0 << 0.0 << 37.0;
        QTest::newRow("left in its first seconds") << 2.5 << 600.0 << 0.0;
        QTest::newRow("just before its last 5 %") << 569.0 << 600.0 << 566.0;
        QTest::newRow("in its last 5 %") << 570.0 << 600.0 << 0.0;
        QTest::newRow("short lesson, before its last 10 s") << 19.0 << 30.0 << 16.0;
        QTest::newRow("short lesson, in its last 10 s") << 20.0 << 30.0 << 0.0;
        QTest::newRow("at the end") << 600.0 << 600.0 << 0.0;
    }
    void resumeRule()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(double, start);
        QTemporaryDir dir;
        {
            LessonPositions positions(SettingsStore::open(dir.path()), kStudent);
            positions.keep(7, kCourse, position, duration);
            QCOMPARE(positions.startFor(7), start);
            QCOMPARE(positions.startFor(8), 0.0);
        }
        // A later run reads the same from the file.
        LessonPositions later(SettingsStore::open(dir.path()), kStudent);
        QCOMPARE(later.startFor(7), start);
    }

    // Each student sees their own; a student without an id keeps nothing.
    void perStudent()
    {
        QTemporaryDir dir;
        auto store = SettingsStore::open(dir.path());
        LessonPositions first(store, kStudent);
        LessonPositions second(store, kOtherStudent);
        first.keep(7, kCourse, 40, 600);
        first.keep(9, kCourse, 80, 600);
        second.keep(9, kCourse, 120, 600);
        QCOMPARE(second.kept(7), std::nullopt);
        QCOMPARE(second.startFor(9), 117.0);
        QCOMPARE(first.startFor(9), 77.0);
        QCOMPARE(second.keptInCourse(kCourse).size(), 1);
        // The course's lessons, the most recently watched first; other courses' apart.
        first.keep(7, kCourse, 45, 600);
        first.keep(11, QStringLiteral("2904"), 10, 600);
        const QList<LessonPositions::Kept> course = first.keptInCourse(kCourse);
        QCOMPARE(course.size(), 2);
        QCOMPARE(course.at(0).itemId, 7);
        QCOMPARE(course.at(1).itemId, 9);
        store->flush();
        QCOMPARE(first.keptInCourse(kCourse).at(0).itemId, 7);

        LessonPositions nobody(store, std::nullopt);
        QVERIFY(!nobody.isActive());
        nobody.keep(7, kCourse, 40, 600);
        QCOMPARE(nobody.kept(7), std::nullopt);
        store->flush();
        QCOMPARE(RawFile(store->filePath()).keys().size(), 4);
    }

    // The logout's clearing removes every position, also those still queued for the disk.
    void logoutClearsThem()
    {
        QTemporaryDir dir;
        HiveServices hive(dir.path());
        LessonPositions positions(hive.store(), kStudent);
        positions.keep(1, kCourse, 40, 600);
        hive.store()->flush();
        for (int lesson = 2; lesson <= 300; ++lesson)
            positions.keep(lesson, kCourse, lesson, 600);
        hive.clearPreferences();
        hive.store()->flush();
        QCOMPARE(positions.keptInCourse(kCourse).size(), 0);
        RawFile raw(hive.store()->filePath());
        QCOMPARE(raw.keys(), QStringList());
        QCOMPARE(raw.keys(QString::fromLatin1(HiveServices::kAllowNotification)).size(), 1);
        // Written again after the clearing: kept as usual.
        positions.keep(5, kCourse, 40, 600);
        hive.store()->flush();
        QCOMPARE(raw.keys(), QStringList{"lesson-position-1015-5"});
    }

    // 600 lessons watched one after another: the 500 newest stay, whoever they belong to.
    void keepsTheNewest()
    {
        QTemporaryDir dir;
        auto store = SettingsStore::open(dir.path());
        store->put(QStringLiteral("is-onboarding-shown"), true);
        LessonPositions first(store, kStudent);
        LessonPositions second(store, kOtherStudent);
        for (int lesson = 1; lesson <= 600; ++lesson)
            (lesson % 2 ? first : second).keep(lesson, kCourse, 30, 600);
        store->flush();
        RawFile raw(store->filePath());
        const QStringList keys = raw.keys();
        QCOMPARE(keys.size(), LessonPositions::kMaxKept);
        QCOMPARE(keys.first(), QStringLiteral("lesson-position-1015-101"));
        QCOMPARE(keys.last(), QStringLiteral("lesson-position-1016-600"));
        QCOMPARE(first.kept(99), std::nullopt);
        QVERIFY(first.kept(101));
        // The store's other entries are not counted, nor removed.
        QVERIFY(store->get(QStringLiteral("is-onboarding-shown")));
        // Watching an old lesson again makes it the newest.
        first.keep(101, kCourse, 31, 600);
        second.keep(602, kCourse, 30, 600);
        store->flush();
        QVERIFY(first.kept(101));
        QCOMPARE(second.kept(102), std::nullopt);
    }

    // Entries written by something else, or damaged, are ignored: no position, no error.
    void damagedEntries_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("not JSON") << "lesson-position-1015-7"
                                  << "{\"course\": \"2901\", \"posi";
        QTest::newRow("not an object") << "lesson-position-1015-7"
                                       << "37";
        QTest::newRow("position a text") << "lesson-position-1015-7"
                                         << R"({"course": "2901", "position": "40", "duration": 600})";
        QTest::newRow("negative position") << "lesson-position-1015-7"
                                           << R"({"course": "2901", "position": -40, "duration": 600})";
        QTest::newRow("course a number") << "lesson-position-1015-7"
                                         << R"({"course": 2901, "position": 40, "duration": 600})";
        QTest::newRow("duration a text") << "lesson-position-1015-7"
                                         << R"({"course": "2901", "position": 40, "duration": "600"})";
        QTest::newRow("lesson id not a number") << "lesson-position-1015-7x"
                                                << R"({"course": "2901", "position": 40, "duration": 600})";
        QTest::newRow("another student's") << "lesson-position-10150-7"
                                           << R"({"course": "2901", "position": 40, "duration": 600})";
    }
    void damagedEntries()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        auto store = SettingsStore::open(dir.path());
        LessonPositions positions(store, kStudent);
        positions.keep(9, kCourse, 50, 600);
        store->flush();
        QVERIFY(
            RawFile(store->filePath())
                .exec(QStringLiteral("INSERT INTO entries (typeId, key, value) VALUES (NULL, ?, ?)"), {key, value}));
        QCOMPARE(positions.kept(7), std::nullopt);
        QCOMPARE(positions.startFor(7), 0.0);
        const QList<LessonPositions::Kept> course = positions.keptInCourse(kCourse);
        QCOMPARE(course.size(), 1);
        QCOMPARE(course.first().itemId, 9);
    }

    // While another program holds the file locked, keeping a position returns at once and
    // reads see it; it reaches the disk once the lock goes, and the store's closing waits
    // for it.
    void writesDoNotWaitForTheDisk()
    {
        QTemporaryDir dir;
        QString file;
        {
            auto store = SettingsStore::open(dir.path());
            file = store->filePath();
            LessonPositions positions(store, kStudent);
            positions.keep(1, kCourse, 10, 600);
            store->flush();
            {
                RawFile locker(file);
                QVERIFY(locker.exec(QStringLiteral("BEGIN EXCLUSIVE")));
                positions.keep(2, kCourse, 40, 600);
                positions.keep(2, kCourse, 42, 600);
                QCOMPARE(positions.kept(2)->position, 42.0);
                QVERIFY(locker.exec(QStringLiteral("COMMIT")));
            }
            positions.keep(3, kCourse, 50, 600);
        }
        RawFile raw(file);
        QCOMPARE(raw.keys(),
                 (QStringList{"lesson-position-1015-1", "lesson-position-1015-2", "lesson-position-1015-3"}));
        LessonPositions later(SettingsStore::open(dir.path()), kStudent);
        QCOMPARE(later.kept(2)->position, 42.0);
    }
};

QTEST_GUILESS_MAIN(TestLessonPositions)
#include "tst_lesson_positions.moc"
