/*
 * Checks how design sizes scale with the window, how CustomTextWidget styles, translates and
 * decorates its text, and how the language is stored and mapped to a direction. The tests share
 * the ScreenUtil and TranslationService singletons, so init puts back a 950 by 750 window and
 * Arabic, on which the expected numbers and texts rest. Widgets are built from QML snippets
 * through showQml and then judged by their properties, and in one case by a pixel of the grabbed
 * window. Tests with a _data twin run once per row.
 */
#include "core/screenutil.h"
#include "core/translationservice.h"
#include "store/hiveservices.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::showQml;

namespace {
// An unknown name gives an invalid QVariant, which converts to 0, false or an empty string without
// an error, so a misspelt name shows up as a wrong value rather than a missing property. The item
// must not be null.
QVariant prop(QQuickItem *item, const char *name)
{
    return item->property(name);
}
} // namespace

class TestPresentation : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row as well as each plain test, so a size or language changed by one
    // does not leak into the next.
    void init()
    {
        TestSupport::failOnQmlWarnings();
        ScreenUtil::instance()->setSize(950, 750);
        TranslationService::instance()->setLanguage(QStringLiteral("ar"));
    }

    // The rows give the scaled value of 100 design units. The width factor is the width over 375,
    // the height factor follows from 1624 giving 200, which is the height over 812, and the radius
    // takes the smaller factor.
    void screenSizeRules_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("byWidth");
        QTest::addColumn<qreal>("byHeight");
        QTest::addColumn<qreal>("byRadius");
        // 100 * 950 / 375 = 253.33 and 100 * 750 / 812 = 92.36; the height factor is smaller, so
        // the radius uses it.
        QTest::newRow("minimum window") << 950.0 << 750.0 << 253.33 << 92.36 << 92.36;
        // 100 * 700 / 812 = 86.21; without the lower bound, 600 would give 73.89. The width is not
        // affected.
        QTest::newRow("height below 700 counts as 700") << 950.0 << 600.0 << 253.33 << 86.21 << 86.21;
        QTest::newRow("full HD") << 1920.0 << 1080.0 << 512.0 << 133.0 << 133.0;
        // The one row where the width factor (1) is below the height factor (2), which shows that
        // the radius takes the minimum and not simply the height.
        QTest::newRow("narrow and tall") << 375.0 << 1624.0 << 100.0 << 200.0 << 100.0;
    }
    void screenSizeRules()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(qreal, byWidth);
        QFETCH(qreal, byHeight);
        QFETCH(qreal, byRadius);
        auto *util = ScreenUtil::instance();
        util->setSize(width, height);
        // Rounded to two decimals to match the table: 253.333 becomes 25333 and then 253.33.
        QCOMPARE(qRound(util->w(100) * 100) / 100.0, byWidth);
        QCOMPARE(qRound(util->h(100) * 100) / 100.0, byHeight);
        QCOMPARE(qRound(util->r(100) * 100) / 100.0, byRadius);
        // Text scales with the width alone, so a change of height leaves font sizes as they are.
        QCOMPARE(util->sp(100), util->w(100));
    }

    // The scene is loaded once and the size changed under it, so the second set of numbers can
    // come only from bindings that are evaluated again. They are compared without polling: the
    // update has to be done when setSize returns.
    void sizesFollowEveryResize()
    {
        auto scene = showQml(R"(
            import QtQuick
            import Lumeno
            Item { width: Sizes.w(100); height: Sizes.h(100); property real radius: Sizes.r(100) }
        )");
        QVERIFY(scene.root);
        // Compared in hundredths as whole numbers, since 253.333... has no exact short form.
        QCOMPARE(qRound(scene.root->width() * 100), 25333);
        ScreenUtil::instance()->setSize(1920, 1080);
        QCOMPARE(scene.root->width(), 512.0);
        QCOMPARE(qRound(scene.root->height() * 100), 13300);
        // The radius lands on the height's 133 and not the width's 512, the smaller of the two
        // again.
        QCOMPARE(qRound(prop(scene.root, "radius").toReal() * 100), 13300);
    }

    // designSize is the size before scaling, in the same units as fontSize. Read together, the
    // rows fix which source wins when a named style, a size, a weight or a colour is given.
    void customTextWidgetBaseStyles_data()
    {
        QTest::addColumn<QString>("properties");
        QTest::addColumn<qreal>("designSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("color");
        QTest::newRow("named style") << "label: 'logout'; textThemeStyle: TextThemeStyleEnum.labelSmall" << 6.0 << 400
                                     << "#868686";
        // Giving a size sets aside the whole named style, not just its size: the weight is 700 and
        // the colour #868686, the defaults, where titleLarge alone gives 500 and #de000000 in the
        // row further down.
        QTest::newRow("a size overrides the named style")
            << "label: 'x'; fontSize: 8; textThemeStyle: TextThemeStyleEnum.titleLarge" << 8.0 << 700 << "#868686";
        QTest::newRow("nothing given") << "label: 'x'" << 16.0 << 700 << "#868686";
        QTest::newRow("only a size") << "label: 'x'; fontSize: 6" << 6.0 << 700 << "#868686";
        // The colour is written with its alpha first: black at de, not fully opaque.
        QTest::newRow("black style") << "label: 'x'; textThemeStyle: TextThemeStyleEnum.titleLarge" << 16.0 << 500
                                     << "#de000000";
        // Weight and colour can be set one by one; the size then stays at the default 16.
        QTest::newRow("weight and colour given")
            << "label: 'x'; fontWeight: 300; color: 'red'" << 16.0 << 300 << "#ff0000";
    }
    void customTextWidgetBaseStyles()
    {
        QFETCH(QString, properties);
        QFETCH(qreal, designSize);
        QFETCH(int, weight);
        QFETCH(QString, color);
        // The row's properties are pasted in as QML source, so they must be valid QML, parted by
        // semicolons.
        auto scene = showQml("import QtQuick\nimport Lumeno\nimport Lumeno.Core\nCustomTextWidget { "
                             + properties.toUtf8() + " }");
        QVERIFY(scene.root);
        const QFont font = prop(scene.root, "font").value<QFont>();
        // Scaled by the width and rounded to whole pixels: 6 gives 15.2 and so 15, 8 gives 20.27
        // and so 20, 16 gives 40.53 and so 41.
        QCOMPARE(font.pixelSize(), qRound(designSize * 950 / 375));
        QCOMPARE(font.weight(), weight);
        QCOMPARE(font.family(), QStringLiteral("Cairo"));
        // Compared as QColor, so the spelling does not matter: red and #ff0000 are equal.
        QCOMPARE(prop(scene.root, "color").value<QColor>(), QColor(color));
    }

    void customTextWidgetTranslatesElidesAndFollowsTheLanguage()
    {
        auto scene = showQml(R"(
            import QtQuick
            import Lumeno
            Item {
                CustomTextWidget { objectName: "known"; label: "logout" }
                Text { objectName: "literal qsTr"; text: qsTr("logout") }
                CustomTextWidget { objectName: "unknown"; label: "noSuchKey.really" }
                CustomTextWidget { objectName: "literal"; label: "0790000000" }
                CustomTextWidget { objectName: "raw"; label: "logout"; isTranslated: false }
                CustomTextWidget { objectName: "long"; width: 120; label: "a very long label that cannot fit in the space it has" }
            })");
        QVERIFY(scene.root);
        auto *known = TestSupport::findItem(scene.root, "known");
        const QString arabic = TranslationService::instance()->text("logout");
        // Guards the checks that follow: if the translation were the key itself, they could not
        // tell translated text from raw text.
        QVERIFY(arabic != QStringLiteral("logout"));
        QCOMPARE(prop(known, "text").toString(), arabic);
        // A label with no translation is shown as written, which is what lets phone numbers and
        // other literal text go through the same widget.
        QCOMPARE(prop(TestSupport::findItem(scene.root, "unknown"), "text").toString(), "noSuchKey.really");
        QCOMPARE(prop(TestSupport::findItem(scene.root, "literal"), "text").toString(), "0790000000");
        QCOMPARE(prop(TestSupport::findItem(scene.root, "raw"), "text").toString(), "logout");
        auto *longText = TestSupport::findItem(scene.root, "long");
        // With no maxLines given, text that is too long stays on one line and is cut instead of
        // wrapping.
        QVERIFY(prop(longText, "truncated").toBool());
        QCOMPARE(prop(longText, "lineCount").toInt(), 1);

        // A change of language redraws every text at once.
        TranslationService::instance()->setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(prop(known, "text").toString(), TranslationService::instance()->text("logout"));
        // Rules out that the widget and the service agree merely because both still give the
        // Arabic text.
        QVERIFY(prop(known, "text").toString() != arabic);
        // A plain Text with qsTr has to follow the language as well, not just the custom widget.
        QCOMPARE(prop(TestSupport::findItem(scene.root, "literal qsTr"), "text").toString(),
                 TranslationService::instance()->text("logout"));
        QCOMPARE(prop(TestSupport::findItem(scene.root, "unknown"), "text").toString(), "noSuchKey.really");
    }

    // A decoration is drawn in decorationColor and decorationThickness, one line under, over
    // or through each line of text, as wide as that line's text and starting where it starts.
    void customTextWidgetDrawsItsDecoration_data()
    {
        QTest::addColumn<QString>("decoration");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("lines");
        QTest::newRow("underline") << "Underline"
                                   << "logout" << 1;
        QTest::newRow("overline") << "Overline"
                                  << "logout" << 1;
        QTest::newRow("line through") << "LineThrough"
                                      << "logout" << 1;
        // This label is no translation key, so it is shown as written; at a width of 300 it wraps,
        // and maxLines stops it at two lines.
        QTest::newRow("underline, two lines") << "Underline"
                                              << "a label long enough to wrap onto a second line" << 2;
    }
    void customTextWidgetDrawsItsDecoration()
    {
        QFETCH(QString, decoration);
        QFETCH(QString, label);
        QFETCH(int, lines);
        auto scene = showQml(QStringLiteral(R"(
            import QtQuick
            import Lumeno
            Item {
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                CustomTextWidget {
                    objectName: "decorated"; width: 300; label: "%1"; maxLines: 2; color: "black"
                    decoration: CustomTextWidget.Decoration.%2; decorationColor: "#FF0000"; decorationThickness: 3
                }
            })")
                                 .arg(label, decoration)
                                 .toUtf8());
        QVERIFY(scene.root);
        QQuickItem *text = TestSupport::findItem(scene.root, "decorated");
        // The font's own underline must stay off: the decoration consists of separate items, which
        // can have their own colour and thickness.
        QVERIFY(!prop(text, "font").value<QFont>().underline());
        QQuickItem *layer = TestSupport::findItem(text, "textDecoration");
        QVERIFY(layer);
        QList<QQuickItem *> drawn;
        // QTRY_VERIFY evaluates its expression again until it holds, so the assignment inside it
        // leaves in drawn the items from the try that succeeded, ready for the checks below.
        QTRY_VERIFY((drawn =
                         [&] {
                             QList<QQuickItem *> found;
                             for (QQuickItem *child : layer->childItems()) {
                                 // Picks the bars by their colour; a child without a colour
                                 // property yields an invalid colour and is passed over.
                                 if (child->property("color").value<QColor>() == QColor("#FF0000"))
                                     found << child;
                             }
                             return found;
                         }())
                        .size()
                    == lines);
        QCOMPARE(prop(text, "lineCount").toInt(), lines);
        // Takes the lines of text to be equally high.
        const qreal lineHeight = prop(text, "contentHeight").toReal() / lines;
        for (int i = 0; i < lines; ++i) {
            QQuickItem *line = drawn.at(i);
            // The thickness is in plain pixels: 3 stays 3, although the font size is scaled with
            // the window.
            QCOMPARE(line->height(), 3.0);
            QVERIFY(line->width() > 10 && line->width() <= 300);
            // Arabic: the line of text, and so its decoration, ends at the right edge.
            QVERIFY2(qAbs(line->x() + line->width() - 300) < 1,
                     qPrintable(QStringLiteral("%1 %2 %3")
                                    .arg(line->x())
                                    .arg(line->width())
                                    .arg(prop(text, "effectiveHorizontalAlignment").toInt())));
            const qreal within = line->y() + 1.5 - i * lineHeight;
            if (decoration == "Underline")
                QVERIFY2(within > lineHeight * 0.6 && within < lineHeight, qPrintable(QString::number(within)));
            else if (decoration == "Overline")
                QVERIFY2(within < lineHeight * 0.35, qPrintable(QString::number(within)));
            else
                QVERIFY2(within > lineHeight * 0.3 && within < lineHeight * 0.7, qPrintable(QString::number(within)));
        }
        // And on the screen, in its colour.
        const QImage picture = scene.window->grabWindow();
        const QRectF box = drawn.first()->mapRectToScene(QRectF(0, 0, drawn.first()->width(), 3));
        // The grabbed image is in device pixels while the box is in scene units, hence the factor.
        const QColor middle = picture.pixelColor(box.center().toPoint() * picture.devicePixelRatio());
        // Loose bounds leave room for blending at the edges, yet black text, with a red of 0,
        // cannot pass.
        QVERIFY2(middle.red() > 200 && middle.green() < 60, qPrintable(middle.name()));
    }

    void languageIsRememberedOutsideTheStore()
    {
        auto *translations = TranslationService::instance();
        translations->setLanguage(QStringLiteral("en"));
        // A second view of the same settings, opened under the application's own names, so the
        // test reads what was really stored rather than what the service remembers.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Lumeno", "lumeno-desktop");
        QCOMPARE(settings.value("language").toString(), QStringLiteral("en"));
        // Confirms that the test writes to the redirected configuration directory and not to the
        // user's own.
        QVERIFY(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));

        // A logout clears the store, not the language.
        QTemporaryDir dir;
        // The store is new and empty, so the English it reports next cannot have come from it.
        HiveServices hive(dir.path());
        QCOMPARE(hive.getLanguage(), QStringLiteral("en"));
        hive.clearPreferences();
        // Reads the saved language again, as a start of the application does.
        translations->init();
        QCOMPARE(translations->language(), QStringLiteral("en"));

        // An unsupported language falls back to Arabic.
        settings.setValue("language", "fr");
        // Writes the value out before init looks it up through the service.
        settings.sync();
        translations->init();
        QCOMPARE(translations->language(), QStringLiteral("ar"));
        QCOMPARE(hive.getLanguage(), QStringLiteral("ar"));
    }

    // The direction depends on the language code alone and not on whether the application can be
    // shown in it: fr falls back to Arabic as a language, yet is left to right here.
    void directionFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("ar") << "ar" << true;
        QTest::newRow("en") << "en" << false;
        QTest::newRow("he") << "he" << true;
        // iw is the older code for Hebrew and has to give the same answer as he.
        QTest::newRow("iw is he") << "iw" << true;
        QTest::newRow("ur") << "ur" << true;
        QTest::newRow("fr") << "fr" << false;
    }
    void directionFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(bool, rightToLeft);
        QCOMPARE(TranslationService::isRightToLeft(language), rightToLeft);
    }
};

int main(int argc, char *argv[])
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    // Follows useFreshHome, so no language saved by an earlier run is picked up.
    TranslationService::instance()->init();
    TestPresentation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_presentation.moc"
