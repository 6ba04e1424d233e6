#include "core/translationservice.h"
#include "support/testsupport.h"
#include "ui/keybindings.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

// The key table: what a press means in each context (the reading direction turns the
// course tree's arrows and nothing of the player's), the shortcuts' sequences, the texts
// of every row in both languages, and the contexts that count while their items show.
class TestKeyBindings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnQmlWarnings(); }

    void action_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<QString>("expected");
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        // Media keys keep their direction in Arabic.
        for (const bool rtl : {false, true}) {
            const char *tag = rtl ? "rtl" : "ltr";
            QTest::addRow("player right %s", tag) << "playerFocus" << int(Qt::Key_Right) << none << rtl << "forward5";
            QTest::addRow("player left %s", tag) << "playerFocus" << int(Qt::Key_Left) << none << rtl << "back5";
            // Only with the player's focus: elsewhere the arrows are the list's.
            QTest::addRow("anywhere right %s", tag) << "player" << int(Qt::Key_Right) << none << rtl << "";
            QTest::addRow("player L %s", tag) << "player" << int(Qt::Key_L) << none << rtl << "forward10";
            QTest::addRow("player J %s", tag) << "player" << int(Qt::Key_J) << none << rtl << "back10";
        }
        QTest::newRow("player M") << "player" << int(Qt::Key_M) << none << false << "mute";
        QTest::newRow("player K") << "player" << int(Qt::Key_K) << none << false << "pause";
        QTest::newRow("player space") << "player" << int(Qt::Key_Space) << none << false << "pause";
        QTest::newRow("player Ctrl+M is not M") << "player" << int(Qt::Key_M) << ctrl << false << "";
        QTest::newRow("player Shift+L is not L") << "player" << int(Qt::Key_L) << shift << false << "";
        // The course tree's arrows follow the reading direction.
        QTest::newRow("tree right ltr") << "courseTree" << int(Qt::Key_Right) << none << false << "expand";
        QTest::newRow("tree left ltr") << "courseTree" << int(Qt::Key_Left) << none << false << "collapse";
        QTest::newRow("tree left rtl") << "courseTree" << int(Qt::Key_Left) << none << true << "expand";
        QTest::newRow("tree right rtl") << "courseTree" << int(Qt::Key_Right) << none << true << "collapse";
        QTest::newRow("tree space is the player's") << "courseTree" << int(Qt::Key_Space) << none << false << "";
        QTest::newRow("tree keypad enter")
            << "courseTree" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << "activate";
        // Ctrl+/ however the layout reaches the slash; Shift+Tab as Backtab with or without Shift.
        QTest::newRow("ctrl slash") << "general" << int(Qt::Key_Slash) << ctrl << false << "showKeys";
        QTest::newRow("ctrl shift slash") << "general" << int(Qt::Key_Slash) << (ctrl | shift) << false << "showKeys";
        QTest::newRow("slash alone") << "general" << int(Qt::Key_Slash) << none << false << "";
        QTest::newRow("F1") << "general" << int(Qt::Key_F1) << none << false << "showKeys";
        QTest::newRow("backtab") << "article" << int(Qt::Key_Backtab) << shift << false << "previousComment";
        QTest::newRow("backtab no shift") << "article" << int(Qt::Key_Backtab) << none << false << "previousComment";
        QTest::newRow("ctrl shift L") << "language" << int(Qt::Key_L) << (ctrl | shift) << false << "switchLanguage";
        QTest::newRow("unknown context") << "nowhere" << int(Qt::Key_F1) << none << false << "";
    }
    void action()
    {
        QFETCH(QString, context);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, rightToLeft);
        QFETCH(QString, expected);
        QCOMPARE(KeyBindings::instance()->action(context, key, modifiers, rightToLeft), expected);
    }

    // The shortcuts take their sequences from the table; Qt must read them back as keys.
    void sequences()
    {
        const QStringList keys = QVariant(KeyBindings::instance()->sequences("general", "showKeys")).toStringList();
        QCOMPARE(keys, (QStringList{"F1", "Ctrl+/"}));
        for (const QString &text : keys)
            QVERIFY(!QKeySequence(text).isEmpty());
        QCOMPARE(KeyBindings::instance()->sequences("language", "switchLanguage"), QVariantList{"Ctrl+Shift+L"});
        QVERIFY(KeyBindings::instance()->sequences("player", "noSuchAction").isEmpty());
    }

    // Every row and heading has its text in both languages, and every context of the table
    // has a heading: a row added without its texts would show a bare key in the sheet.
    void textsInBothLanguages()
    {
        QStringList known;
        for (const auto &[context, title] : KeyBindings::contexts())
            known << QString::fromLatin1(context);
        for (const QString &language : TranslationService::supportedLanguages()) {
            const QHash<QString, QString> table = TranslationService::loadTable(language);
            for (const auto &[context, title] : KeyBindings::contexts())
                QVERIFY2(table.contains(QString::fromLatin1(title)), title);
            for (const KeyBindings::Binding &binding : KeyBindings::table()) {
                QVERIFY2(known.contains(QString::fromLatin1(binding.context)), binding.context);
                QVERIFY2(table.contains(QString::fromLatin1(binding.textKey)), binding.textKey);
                QVERIFY(!binding.keys.isEmpty());
            }
            QVERIFY(table.contains("keySpace") && table.contains("keyboardKeys"));
        }
    }

    // The sheet's rows in each language: the texts translated, the tree's arrows turned in
    // Arabic, the player's not, the two Enter keys shown once.
    void sheetRows()
    {
        TranslationService *texts = TranslationService::instance();
        const QString before = texts->language();
        const auto restore = qScopeGuard([&] { texts->useForThisRun(before); });
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            texts->useForThisRun(language);
            const bool rtl = language == "ar";
            const QVariantList sections =
                KeyBindings::instance()->sheet({"player", "courseTree", "general", "playerFocus"}, rtl);
            QCOMPARE(sections.size(), 4);
            // The table's order, not the order asked for.
            QCOMPARE(sections.at(0).toMap().value("context").toString(), "general");
            QCOMPARE(sections.at(2).toMap().value("context").toString(), "player");
            QHash<QString, QVariantMap> rows;
            for (const QVariant &section : sections) {
                const QVariantMap map = section.toMap();
                for (const auto &[context, title] : KeyBindings::contexts()) {
                    if (map.value("context").toString() == QLatin1String(context))
                        QCOMPARE(map.value("title").toString(), texts->text(QString::fromLatin1(title)));
                }
                for (const QVariant &row : map.value("rows").toList())
                    rows.insert(map.value("context").toString() + "/" + row.toMap().value("action").toString(),
                                row.toMap());
            }
            QCOMPARE(rows.value("playerFocus/forward5").value("keys").toStringList(),
                     QStringList{QString(QChar(0x2192))});
            QCOMPARE(rows.value("playerFocus/forward5").value("text").toString(), texts->text("keysForward5"));
            QVERIFY(!rows.contains("player/forward5"));
            QCOMPARE(rows.value("player/pause").value("keys").toStringList(),
                     (QStringList{texts->text("keySpace"), "K"}));
            QCOMPARE(rows.value("courseTree/expand").value("keys").toStringList(),
                     QStringList{QString(QChar(rtl ? 0x2190 : 0x2192))});
            QCOMPARE(rows.value("courseTree/activate").value("keys").toStringList(), QStringList{"Enter"});
            QCOMPARE(rows.value("general/showKeys").value("keys").toStringList(), (QStringList{"F1", "Ctrl+/"}));
            QCOMPARE(rows.value("general/previousControl").value("keys").toStringList(), QStringList{"Shift+Tab"});
        }
    }

    // A context counts while one of its items is visible in a window, and once however many
    // show; hiding a parent or destroying the item takes it away.
    void contextsFollowVisibility()
    {
        KeyBindings *bindings = KeyBindings::instance();
        QSignalSpy changed(bindings, &KeyBindings::activeContextsChanged);
        auto scene = TestSupport::showQml(R"(
            import QtQuick
            import Lumeno.Core
            Item {
                property alias box: box
                Item {
                    id: box
                    KeyContext { name: "player" }
                    KeyContext { name: "player" }
                }
            })",
                                          200, 200);
        QVERIFY(scene.root);
        QCOMPARE(bindings->activeContexts(), (QStringList{"general", "player"}));
        auto *box = scene.root->property("box").value<QQuickItem *>();
        box->setVisible(false);
        QCOMPARE(bindings->activeContexts(), QStringList{"general"});
        box->setVisible(true);
        QCOMPARE(bindings->activeContexts(), (QStringList{"general", "player"}));
        QCOMPARE(changed.count(), 3);
        delete box;
        QCOMPARE(bindings->activeContexts(), QStringList{"general"});
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TranslationService::instance()->init();
    TestKeyBindings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keybindings.moc"
