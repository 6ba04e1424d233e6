#include <QTest>
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
