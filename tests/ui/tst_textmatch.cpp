#include "ui/textfiltermodel.h"
#include "ui/textmatch.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QTest>

// Finding text as a reader compares it: the table of what an Arabic or English reader
// types against the titles, what is marked, and the filter over a list's rows.
class TestTextMatch : public QObject {
    Q_OBJECT

    // The marked pieces of a title, in order.
    static QStringList markedPieces(const QString &title, const QString &query)
    {
        QStringList pieces;
        for (const TextMatch::Span &span : TextMatch::find(TextMatch::fold(title), TextMatch::words(query)))
            pieces << title.mid(span.start, span.length);
        return pieces;
    }

private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("query");
        // What the mark covers, in order; empty when the title is not found.
        QTest::addColumn<QStringList>("marked");

        QTest::newRow("alef with hamza, ta marbuta as ha") << "الأفكار الرئيسية"
                                                           << "الافكار الرئيسيه" << QStringList{"الأفكار", "الرئيسية"};
        QTest::newRow("the query with the hamza, the title without") << "الافكار الرئيسيه"
                                                                     << "الأفكار" << QStringList{"الافكار"};
        // The diacritics of the title stay inside the mark, the last one too.
        QTest::newRow("tashkeel in the title") << "الدَّرْسُ الأوَّلُ"
                                               << "الدرس الاول" << QStringList{"الدَّرْسُ", "الأوَّلُ"};
        QTest::newRow("tashkeel in the query") << "الدرس الأول"
                                               << "الدَّرْسُ" << QStringList{"الدرس"};
        QTest::newRow("tatweel") << "الـــدرس الأول"
                                 << "الدرس" << QStringList{"الـــدرس"};
        QTest::newRow("alef with hamza below") << "إدارة الوقت"
                                               << "اداره" << QStringList{"إدارة"};
        QTest::newRow("alef with madda") << "آداب الحوار"
                                         << "اداب" << QStringList{"آداب"};
        QTest::newRow("alef wasla") << "ٱلرحمن"
                                    << "الرحمن" << QStringList{"ٱلرحمن"};
        QTest::newRow("alef maqsura as ya") << "المستوى الأول"
                                            << "المستوي" << QStringList{"المستوى"};
        QTest::newRow("ya as alef maqsura") << "مستوي"
                                            << "مستوى" << QStringList{"مستوي"};
        QTest::newRow("Arabic-Indic digits against Western") << "الدرس 17.25"
                                                             << "١٧.٢٥" << QStringList{"17.25"};
        QTest::newRow("Western digits against Arabic-Indic") << "الدرس ١٢"
                                                             << "12" << QStringList{"١٢"};
        QTest::newRow("eastern Arabic-Indic digits") << "Lesson 40"
                                                     << "۴۰" << QStringList{"40"};
        QTest::newRow("Latin case") << "Key Ideas"
                                    << "key IDEAS" << QStringList{"Key", "Ideas"};
        QTest::newRow("words in any order") << "Lesson 40.25"
                                            << "25 lesson" << QStringList{"Lesson", "25"};
        QTest::newRow("every place a word stands") << "ورقة تدريب وورقة ملخص"
                                                   << "ورقه" << QStringList{"ورقة", "ورقة"};
        QTest::newRow("blanks of the query and the title") << "Key   ideas"
                                                           << "  key  ideas " << QStringList{"Key", "ideas"};
        QTest::newRow("words that overlap make one mark") << "المثال"
                                                          << "المث ثال" << QStringList{"المثال"};
        QTest::newRow("one word missing") << "الأفكار الرئيسية"
                                          << "الافكار الثانوية" << QStringList{};
        QTest::newRow("letters that do differ") << "تمارين"
                                                << "ثمارين" << QStringList{};
        QTest::newRow("a query of marks alone looks for nothing") << "الدرس"
                                                                  << "ً ّ ـ" << QStringList{};
        QTest::newRow("an empty title") << ""
                                        << "درس" << QStringList{};
    }
    void matching()
    {
        QFETCH(QString, title);
        QFETCH(QString, query);
        QFETCH(QStringList, marked);
        const QStringList words = TextMatch::words(query);
        QCOMPARE(TextMatch::matches(TextMatch::folded(title), words), !marked.isEmpty());
        QCOMPARE(markedPieces(title, query), marked);
    }

    // The marked title is rich text: the title's own markup is shown as text, the mark is
    // the only element.
    void markedIsEscaped()
    {
        const QString title = QStringLiteral("<b>Tom & Jerry</b> الأفكار");
        const QString html =
            TextMatch::marked(title, TextMatch::find(TextMatch::fold(title), TextMatch::words(u"jerry افكار")));
        QCOMPARE(html,
                 QStringLiteral("&lt;b&gt;Tom &amp; <span style=\"background-color:#FFE08A;\">Jerry</span>&lt;/b&gt; "
                                "ال<span style=\"background-color:#FFE08A;\">أفكار</span>"));
        QCOMPARE(TextMatch::marked(u"a<b", {}), QStringLiteral("a&lt;b"));
    }

    // The rows whose role holds the words, in the source's order; every row without a word
    // to look for; rows the source gains later are filtered as they come.
    void filteringRows()
    {
        QStandardItemModel source;
        const int nameRole = Qt::UserRole + 1;
        source.setItemRoleNames({{nameRole, "fullName"}});
        for (const char *name : {"د. ليلى منصور", "أ. رنا حداد", "م. خالد العمري", "Rana Haddad"}) {
            auto *item = new QStandardItem;
            item->setData(QString::fromUtf8(name), nameRole);
            source.appendRow(item);
        }
        TextFilterModel rows;
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setSourceModel(&source);
        rows.setRoleName(QStringLiteral("fullName"));
        const auto names = [&rows, nameRole] {
            QStringList shown;
            for (int r = 0; r < rows.rowCount(); ++r)
                shown << rows.data(rows.index(r, 0), nameRole).toString();
            return shown;
        };
        QCOMPARE(rows.count(), 4);
        QVERIFY(!rows.filtering());

        rows.setQuery(QStringLiteral("ليلي"));
        QVERIFY(rows.filtering());
        QCOMPARE(names(), QStringList{"د. ليلى منصور"});
        rows.setQuery(QStringLiteral("ا. رنا"));
        QCOMPARE(names(), QStringList{"أ. رنا حداد"});
        rows.setQuery(QStringLiteral("rana"));
        QCOMPARE(names(), QStringList{"Rana Haddad"});
        QCOMPARE(rows.sourceRow(0), 3);
        QCOMPARE(rows.sourceRow(1), -1);

        // A row that arrives later (the next page of a list) is kept only when it matches.
        auto *later = new QStandardItem;
        later->setData(QStringLiteral("RANA Yousef"), nameRole);
        source.appendRow(later);
        auto *other = new QStandardItem;
        other->setData(QStringLiteral("Samer"), nameRole);
        source.appendRow(other);
        QCOMPARE(names(), (QStringList{"Rana Haddad", "RANA Yousef"}));
        QCOMPARE(rows.sourceRow(1), 4);

        // Nothing to look for: every row again, in order.
        rows.setQuery(QStringLiteral("  ّ "));
        QVERIFY(!rows.filtering());
        QCOMPARE(rows.count(), 6);
        QCOMPARE(rows.sourceRow(5), 5);

        // A role the source does not have keeps no row while there is a word.
        rows.setRoleName(QStringLiteral("title"));
        rows.setQuery(QStringLiteral("rana"));
        QCOMPARE(rows.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTextMatch)
#include "tst_textmatch.moc"
