/*
 * Checks how the shared logger lays out, drops, masks and cuts its entries. Each test swaps in a
 * sink that collects entries in a local list, logs something, takes the sink away and only then
 * compares. The logger is one object for the whole run, so a test undoes its sink and its secrets
 * before it ends.
 */
#include "core/logger.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QTest>

// Filled by capture() and not emptied between tests, hence the checks on last().
static QStringList g_developerLog;

static void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_developerLog << message;
}

class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void entriesAreBoxes120ColumnsWide()
    {
        QStringList entries;
        logger().setSink([&entries](const QString &entry) { entries << entry; });
        logger().setEnabled(true);
        const QString longText = QString(300, QLatin1Char('x')) + "\nsecond line";
        logger().info(longText);
        // The sink refers to the local list and a failed QCOMPARE returns at once, so the sink
        // goes before the first check.
        logger().setSink({});
        QCOMPARE(entries.size(), 1);
        const QStringList lines = entries.first().split('\n');
        QCOMPARE(lines.first().size(), Logger::kWidth);
        QCOMPARE(lines.last().size(), Logger::kWidth);
        for (const QString &line : lines)
            QVERIFY2(line.size() <= Logger::kWidth, qPrintable(line));
        QVERIFY(lines.contains(QStringLiteral("\u2502 INFO")));
        // The text is all there, wrapped, in order.
        QString body;
        // Three frame lines stand before the text and one after it: of 9 lines, mid(3, 5) keeps
        // indexes 3 to 7. The inner mid(2) drops the two characters in front of the text.
        for (const QString &line : lines.mid(3, lines.size() - 4))
            body += line.mid(2);
        QVERIFY(body.startsWith(QString(300, QLatin1Char('x'))));
        QVERIFY(body.endsWith(QStringLiteral("second line")));
    }

    void aSwitchedOffLoggerWritesNothing()
    {
        QStringList entries;
        logger().setSink([&entries](const QString &entry) { entries << entry; });
        logger().setEnabled(false);
        logger().error(QStringLiteral("dropped"));
        logger().setEnabled(true);
        logger().setSink({});
        QVERIFY(entries.isEmpty());
    }

    void secretsNeverReachEitherLog()
    {
        QStringList entries;
        logger().setSink([&entries](const QString &entry) { entries << entry; });
        logger().setEnabled(true);
        logger().addSecret(QStringLiteral("s3cr3t-token"));
        logger().debug(QStringLiteral("Authorization: Bearer s3cr3t-token"));
        const QtMessageHandler testHandler = qInstallMessageHandler(capture);
        // Installed after capture(), so that what the filter passes on ends in g_developerLog.
        Logger::installMessageFilter();
        qInfo() << "header" << QStringLiteral("Bearer s3cr3t-token");
        qInstallMessageHandler(testHandler);
        logger().setSink({});
        logger().removeSecret(QStringLiteral("s3cr3t-token"));

        QCOMPARE(entries.size(), 1);
        QVERIFY(!entries.first().contains("s3cr3t-token"));
        QVERIFY(entries.first().contains("Bearer ***"));
        QVERIFY(!g_developerLog.isEmpty());
        QVERIFY(!g_developerLog.last().contains("s3cr3t-token"));
        QVERIFY(g_developerLog.last().contains("***"));
    }

    // A huge entry is written up to the bound, with how much was left out, and a secret
    // that straddles the bound leaves none of itself readable.
    void aHugeEntryIsCutAtTheBound()
    {
        const QString secret = QStringLiteral("s3cr3t-token-0123456789");
        // The first start leaves five characters of the secret inside the bound and the rest
        // beyond it; the second ends the secret exactly at the bound.
        for (const qsizetype secretAt :
             {Logger::kMaxEntryChars - 5, Logger::kMaxEntryChars - qsizetype(secret.size())}) {
            QStringList entries;
            logger().setSink([&entries](const QString &entry) { entries << entry; });
            logger().setEnabled(true);
            logger().addSecret(secret);
            const QString text = QString(secretAt, QLatin1Char('a')) + secret + QString(3'000'000, QLatin1Char('b'));
            logger().debug(text);
            logger().setSink({});
            logger().removeSecret(secret);

            QCOMPARE(entries.size(), 1);
            QString body;
            const QStringList lines = entries.first().split('\n');
            for (const QString &line : lines.mid(3, lines.size() - 4))
                body += line.mid(2);
            // Counted on the text as passed in, before masking: 23 secret characters starting 5
            // before the bound leave 18 beyond it, so 3000018 is reported. When the secret ends at
            // the bound it is 3000000.
            const QString tail =
                QStringLiteral("… (%1 more characters not written)").arg(text.size() - Logger::kMaxEntryChars);
            QVERIFY2(body.endsWith(tail), qPrintable(body.right(80)));
            QVERIFY(body.size() <= Logger::kMaxEntryChars + tail.size());
            QVERIFY(body.startsWith(QString(secretAt, QLatin1Char('a')) + QStringLiteral("***")));
            // Tries each beginning of the secret, from its first 4 characters up to all 23.
            for (qsizetype n = 4; n <= secret.size(); ++n)
                QVERIFY2(!body.contains(secret.left(n)), qPrintable(secret.left(n)));
        }
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
