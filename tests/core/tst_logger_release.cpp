#include "core/logger.h"

#include <QCoreApplication>
#include <QTest>

// The logger compiled as a release build compiles it (without LUMENO_DEVELOPMENT), with
// nothing switched off by hand.
class TestLoggerRelease : public QObject {
    Q_OBJECT
private slots:
    void writesNothing()
    {
        QStringList entries;
        logger().setSink([&entries](const QString &entry) { entries << entry; });
        QVERIFY(!logger().enabled());
        logger().debug(QStringLiteral("dropped"));
        logger().info(QStringLiteral("dropped"));
        logger().warning(QStringLiteral("dropped"));
        logger().error(QStringLiteral("dropped"));
        logger().setSink({});
        QVERIFY(entries.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestLoggerRelease test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger_release.moc"
