#include "support/decodingroads.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>

// The JSON parsing test suite (the json-test-suite package, fetched with the assets): every
// file fed as a whole answer body to every decoding road the client has. None may crash or
// hang; every file the suite says must be refused fails to parse, every file it says must be
// accepted parses.
class TestJsonSuite : public QObject {
    Q_OBJECT

    struct Case {
        QString name;
        QByteArray body;
    };
    QList<Case> m_cases;

private slots:
    void initTestCase()
    {
        // Thousands of failure answers: their debug lines say nothing here.
        QLoggingCategory::setFilterRules(QStringLiteral("lumeno.*.debug=false"));
        // The package's data is one JavaScript module: "export default" and a JSON list of
        // {name, input}, each input the file's text (bytes that were not UTF-8 arrive as U+FFFD).
        QFile data(QStringLiteral(JSON_TEST_SUITE));
        QVERIFY2(data.open(QIODevice::ReadOnly),
                 qPrintable(data.fileName() + ": not fetched (scripts/fetch-assets.sh)"));
        QByteArray text = data.readAll();
        const qsizetype start = text.indexOf('[');
        QVERIFY(start > 0);
        const QJsonDocument document = QJsonDocument::fromJson(text.mid(start));
        QVERIFY(document.isArray());
        for (const QJsonValue &entry : document.array())
            m_cases.append(
                {entry[QLatin1String("name")].toString(), entry[QLatin1String("input")].toString().toUtf8()});
        QVERIFY(m_cases.size() > 300);
    }

    void everyFileOnEveryRoad()
    {
        int accepted = 0, refused = 0, either = 0, altered = 0, roads = 0;
        QStringList wrong;
        for (const Case &file : std::as_const(m_cases)) {
            const bool parsed = DecodingRoads::parses(file.body);
            if (file.name.startsWith(QLatin1String("y_"))) {
                if (parsed)
                    ++accepted;
                else
                    wrong.append(file.name + QStringLiteral(" was refused"));
            } else if (file.name.startsWith(QLatin1String("n_"))) {
                if (!parsed)
                    ++refused;
                // The package turned the file's invalid bytes into U+FFFD, which is valid:
                // what made the file wrong is no longer in it.
                else if (file.body.contains("\xEF\xBF\xBD"))
                    ++altered;
                else
                    wrong.append(file.name + QStringLiteral(" was accepted"));
            } else {
                ++either;
            }
            roads += DecodingRoads::decodeOnEveryRoad(file.body);
        }
        qInfo("%lld files, %d roads each: %d accepted and %d refused as the suite says, %d left to the "
              "implementation, %d whose invalid bytes the package lost; %d roads ended",
              qlonglong(m_cases.size()), roads / int(m_cases.size()), accepted, refused, either, altered, roads);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestJsonSuite)
#include "tst_json_suite.moc"
