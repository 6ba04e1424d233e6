/*
 * Builds small QML scenes in real windows, sends them mouse, keyboard and accessibility events,
 * and reads back properties, positions and grabbed pixels. Items are found by objectName in the
 * visual tree, and most waits poll until an animation or a download has got there. Language,
 * screen size, navigator and toast list are process-wide singletons, so init() puts them back
 * before each test and each data row. The picture tests talk to HTTP servers living in this same
 * process, which answer only while its event loop runs. main() has two roles: it runs the tests,
 * or, started with --show-cached-image, it is the child process that shows one picture and prints
 * the result.
 */
#include "core/navigator.h"
#include "core/screenutil.h"
#include "core/translationservice.h"
#include "net/toastutils.h"
#include "support/httpserver.h"
#include "support/testsupport.h"
#include "ui/formatting.h"
#include "ui/imagecache.h"
#include "ui/shadowpainter.h"
#include "ui/tintedicons.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <ctime>

using TestSupport::showQml;

namespace {

// The first item with this objectName in the visual tree under `root` (sheets, toasts and
// list delegates are items of the window's overlay or a view, not QObject children).
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // A null root gives null, so lookups can be nested: findItem(findItem(root, "missing"),
    // "imageFallback") is null when the outer item does not exist.
    if (!root)
        return nullptr;
    // The root itself is a candidate and wins over its descendants; after it the search goes depth
    // first in child order, so with a repeated name the earliest branch is returned.
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Sends a press and a release per character to whatever has the focus in the window. toLatin1()
// turns a character outside Latin-1 into 0, so Arabic digits cannot be typed this way; the form
// field test pastes them instead.
void typeText(QWindow *window, const QString &text)
{
    for (QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

// Lists the root first, then the whole subtree of each child in turn. Unlike findItem it needs a
// root that is not null.
QList<QQuickItem *> allItems(QQuickItem *root)
{
    QList<QQuickItem *> items{root};
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        items += allItems(child);
    return items;
}

// A null object gives an invalid QVariant, which reads as 0, false or empty text. A missing item
// therefore fails a comparison instead of crashing, except where the expected value is one of
// those; check the item itself first in that case.
QVariant prop(QObject *object, const char *name)
{
    return object ? object->property(name) : QVariant();
}

// The scene coordinates of an item are those of its window, which is what QTest's mouse functions
// expect. The result holds for this moment only, so wait for a sliding item to settle before
// asking.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A PNG of noise, so that it is a few kilobytes long and a part of it is not the whole.
QByteArray noisePng()
{
    // 64 by 64 pixels with three random bytes each are 12288 bytes, and noise hardly compresses,
    // so the file stays large enough to be cut into parts.
    QImage image(64, 64, QImage::Format_RGB32);
    // The fixed seed gives the same bytes at every call and in every run.
    QRandomGenerator random(7);
    // The format keeps its unused top byte at 0xFF; the OR sets it whatever the random number held
    // there.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which must exist for as long as the buffer does.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A scene whose engine fetches through the disk cache of pictures, as the client's does.
TestSupport::Scene showWithImageCache(const QByteArray &qml)
{
    // Returns a scene with a null root when the QML does not build, after printing the component's
    // errors; callers check scene.root before anything else.
    TestSupport::Scene scene;
    scene.engine = TestSupport::makeEngine();
    // Installed before the component is created, because the picture items ask for their addresses
    // as soon as they exist.
    ImageCache::install(scene.engine.get());
    scene.window = std::make_unique<QQuickWindow>();
    // The same size that init() gives ScreenUtil, so sizes derived from the screen agree with the
    // window.
    scene.window->resize(950, 750);
    QQmlComponent component(scene.engine.get());
    // Nothing is read from this URL: it names the document in messages and is the base for
    // relative addresses in the QML.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Images.qml")));
    // The cast gives null both when creation failed and when the root object is not a visual item.
    scene.root = qobject_cast<QQuickItem *>(component.create());
    if (!scene.root) {
        qWarning().noquote() << component.errorString();
        return scene;
    }
    // Without a visual parent in the window the item would be neither drawn nor reached by the
    // mouse.
    scene.root->setParentItem(scene.window->contentItem());
    scene.window->show();
    // A window that is not exposed in time gives a warning only; the scene is returned all the
    // same.
    if (!QTest::qWaitForWindowExposed(scene.window.get()))
        qWarning() << "The window was never exposed";
    return scene;
}

// Sends the head of an answer and the first part of its body at once, and the rest only
// when told: a picture caught half-way.
class HalfwayServer : public QObject {
public:
    // `firstPart` is the number of body bytes sent at once. `sendLength` decides whether the head
    // tells the client how long the body is, and so whether it can work out a share.
    HalfwayServer(QByteArray body, qsizetype firstPart, bool sendLength)
        : m_body(std::move(body)), m_firstPart(firstPart), m_sendLength(sendLength)
    {
        // No port is given, so the system picks a free one; url() asks the server which it became.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_request += socket->readAll();
                    // The request may arrive in pieces, so nothing is sent before the blank line
                    // that ends its head. Once m_socket is set, whatever else arrives gets no
                    // answer and is not counted.
                    if (!m_request.contains("\r\n\r\n") || m_socket)
                        return;
                    ++requests;
                    m_socket = socket;
                    // With "Connection: close" a body without a length ends where the connection
                    // ends, so the client can still tell that the picture is complete after
                    // finish().
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
                    if (m_sendLength)
                        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
                    // The extra line break closes the head; behind it goes only the beginning of
                    // the body, and finish() sends the rest from the same offset.
                    socket->write(head + "\r\n" + m_body.left(m_firstPart));
                    // Pushes the bytes out now instead of when the event loop next comes round to
                    // the socket.
                    socket->flush();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/picture.png").arg(m_server.serverPort())); }
    // Completes the answer begun in the constructor's handler. Call it after the client's request
    // has been answered: before that there is no socket and the call does nothing.
    void finish()
    {
        if (!m_socket)
            return;
        // left(n) went out first and mid(n) follows, so the two parts join into the whole body
        // with no byte lost or repeated.
        m_socket->write(m_body.mid(m_firstPart));
        m_socket->flush();
        // The connection closes only after the bytes still waiting have been written.
        m_socket->disconnectFromHost();
    }
    // Counts answered requests, not connections.
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
    qsizetype m_firstPart;
    bool m_sendLength;
    // Gathers what has been received until the head of a request is whole.
    QByteArray m_request;
    // The socket belongs to m_server. The guarded pointer turns null if it is deleted, which
    // finish() checks for.
    QPointer<QTcpSocket> m_socket;
};

// How tall the ink of an item's drawing is, summed over the columns left and right of the
// ink's middle. An arrow's head stands tall on the side it points to; its shaft is thin.
QPair<int, int> inkHeightByHalf(QQuickWindow *window, QQuickItem *item)
{
    // The grabbed frame is in device pixels while item positions are in logical ones, hence the
    // ratio: a frame 1900 wide for a window of 950 gives 2.
    const QImage frame = window->grabWindow();
    const qreal ratio = frame.width() / qreal(window->width());
    const QRect pixels = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    // Sorted by x, so the first and the last key are the left and right ends of the ink.
    QMap<int, QPair<int, int>> columns; // x: first and last y with ink
    for (int y = qRound(pixels.top() * ratio); y < qRound(pixels.bottom() * ratio); ++y) {
        for (int x = qRound(pixels.left() * ratio); x < qRound(pixels.right() * ratio); ++x) {
            // Grey values above 160 count as background. The item must therefore be drawn dark on
            // a light ground, as in the arrow test's white rectangle.
            if (qGray(frame.pixel(x, y)) > 160)
                continue;
            // Rows are read from top to bottom: the first hit in a column sets both ends, and each
            // later one moves the lower end down. Gaps between them count as part of the height.
            auto it = columns.find(x);
            if (it == columns.end())
                columns.insert(x, {y, y});
            else
                it->second = y;
        }
    }
    // No ink at all gives zeros; the arrow test polls on this until the icon has been drawn.
    if (columns.isEmpty())
        return {0, 0};
    // For columns 10 to 14 the middle is 12, and that column counts for neither side. For 10 to 13
    // it is 11.5, and every column falls on one side.
    const qreal middle = (columns.firstKey() + columns.lastKey()) / 2.0;
    int left = 0;
    int right = 0;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // Both ends carry ink, so rows 5 to 7 are a height of 3.
        const int height = it->second - it->first + 1;
        if (it.key() < middle)
            left += height;
        else if (it.key() > middle)
            right += height;
    }
    return {left, right};
}

// The interface is owned by Qt's accessibility cache, so callers do not delete it. It is null for
// an object that offers none, hence the checks before its use on arbitrary items.
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

// Qt Test calls each private slot as a test, in the order written; a slot ending in _data fills
// the table for the slot of the same name, which then runs once per row. The class has no members:
// what could pass from one test to the next lives in the singletons.
class TestViews : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and also before every data row, so a test may switch the language or
    // leave a route or a toast behind.
    void init()
    {
        TestSupport::failOnQmlWarnings();
        ScreenUtil::instance()->setSize(950, 750);
        // Expected texts are English unless a test switches the language itself.
        TranslationService::instance()->setLanguage(QStringLiteral("en"));
        Navigator::instance().reset();
        auto &toasts = ToastService::instance();
        // The toast list outlives the windows; a toast left by an earlier test would break the
        // checks that the list ends up empty.
        toasts.dismissAll(toasts.ids());
    }

    // ---- Formatting helpers ----

    void colorFromRgbString_data()
    {
        // Each row gives a text and the colour it must parse to. An out-of-range number wraps
        // rather than failing, while a part that is no whole number, or fewer than three parts,
        // refuses the text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color"); // empty when the text is an error
        QTest::newRow("rgb form") << "rgb(118, 45, 81)"
                                  << "#762d51";
        QTest::newRow("bare numbers") << "118,45,81"
                                      << "#762d51";
        QTest::newRow("blanks around parts") << "  rgb( 1 ,\t2 , 3 )  "
                                             << "#010203";
        QTest::newRow("only the lowest 8 bits: 300 is 44") << "rgb(300,0,0)"
                                                           << "#2c0000";
        QTest::newRow("256 is 0, -1 is 255") << "rgb(256,-1,+7)"
                                             << "#00ff07";
        QTest::newRow("parts after the third are ignored") << "rgb(1,2,3,oops)"
                                                           << "#010203";
        QTest::newRow("rgba is not stripped") << "rgba(1,2,3,0.5)"
                                              << "";
        QTest::newRow("two parts") << "rgb(1,2)"
                                   << "";
        QTest::newRow("a word") << "rgb(1,two,3)"
                                << "";
        QTest::newRow("a decimal") << "rgb(1.5,2,3)"
                                   << "";
        QTest::newRow("an empty part") << "rgb(1,,3)"
                                       << "";
        QTest::newRow("beyond 64 bits") << "rgb(99999999999999999999,0,0)"
                                        << "";
    }
    // A refused text must give no colour and an error that quotes the text as it was given; an
    // accepted one must give an opaque colour.
    void colorFromRgbString()
    {
        QFETCH(QString, text);
        QFETCH(QString, color);
        QString error;
        const auto parsed = Formatting::colorFromRgbString(text, &error);
        if (color.isEmpty()) {
            // The message is built with a conditional so that it does not ask for the name of a
            // colour that is not there.
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->name() : QString()));
            QVERIFY(error.contains(text));
        } else {
            QVERIFY2(parsed, qPrintable(error));
            QCOMPARE(parsed->name(), color);
            // name() writes only red, green and blue, so the opacity needs a check of its own.
            QCOMPARE(parsed->alpha(), 255);
        }
    }

    // A download's sizes: kilobytes below a megabyte, in both languages.
    void downloadSizes_data()
    {
        // Sizes are in bytes and a unit is 1024 of the one below: 3072 of 6144 is 3.00 of 6.00 KB,
        // half of it.
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kb en") << "en" << qint64(3072) << qint64(6144) << "3.00 of 6.00 KB (50%)";
        QTest::newRow("kb ar") << "ar" << qint64(3072) << qint64(6144) << QStringLiteral("٣٫٠٠ من ٦٫٠٠ كيلوبايت (٥٠٪)");
        // A total of 0 stands for an unknown size: only the amount received is shown, with no
        // share.
        QTest::newRow("kb unknown total en") << "en" << qint64(20480) << qint64(0) << "20.0 KB received";
        QTest::newRow("mb en") << "en" << qint64(1024 * 1024) << qint64(3 * 1024 * 1024) << "1.00 of 3.00 MB (33%)";
        // The total picks the unit for both numbers: 10240 bytes are 0.0098 MB, shown as 0.01, and
        // 0.49 percent of 2 MB, shown as 0%.
        QTest::newRow("kb of mb en") << "en" << qint64(10240) << qint64(2 * 1024 * 1024) << "0.01 of 2.00 MB (0%)";
    }
    void downloadSizes()
    {
        QFETCH(QString, language);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, expected);
        TranslationService::instance()->setLanguage(language);
        // Runs on every way out, including a failed check, which returns from the function early.
        const auto restore = qScopeGuard([] { TranslationService::instance()->setLanguage("ar"); });
        // %1 and %2 are filled by the arg() calls below, in that order, before the text is handed
        // to the engine as QML.
        auto scene = showQml(QStringLiteral(R"QML(
            import QtQuick
            import Lumeno
            PdfDownloadProgress { width: 800; height: 400; received: %1; total: %2; running: true }
            )QML")
                                 .arg(received)
                                 .arg(total)
                                 .toUtf8());
        QVERIFY(scene.root);
        QTRY_COMPARE(TestSupport::findItem(scene.root, "downloadProgressText")->property("text").toString(), expected);
    }

    void colorUtilsInQml()
    {
        // The QML catches the exception itself and keeps its message in a property, so that the
        // call which must fail can be examined from here like the others.
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            import Lumeno.Core
            Item {
                property color badge: ColorUtils.getColorFromRGBString("rgb(118, 45, 81)")
                property color empty: ColorUtils.getColorFromRGBString("")
                property color absent: ColorUtils.getColorFromRGBString(null)
                property string error: {
                    try { ColorUtils.getColorFromRGBString("rgba(1,2,3,0.5)"); return "" }
                    catch (e) { return e.message }
                }
            })QML");
        QVERIFY(scene.root);
        // 118, 45 and 81 are 76, 2D and 51 in hexadecimal.
        QCOMPARE(prop(scene.root, "badge").value<QColor>(), QColor("#762D51"));
        // The empty text is the theme's primary colour.
        QCOMPARE(prop(scene.root, "empty").value<QColor>(), QColor("#762D51"));
        // JavaScript's null is treated like the empty text instead of throwing.
        QCOMPARE(prop(scene.root, "absent").value<QColor>(), QColor("#762D51"));
        QVERIFY(prop(scene.root, "error").toString().contains("rgba(1,2,3,0.5)"));
    }

    void timeStampToDate_data()
    {
        // The process runs at UTC+14 (see main): a date taken in local time shows the next day.
        QTest::addColumn<QString>("language");
        // Seconds since the epoch, negative ones included: 86399 is 23:59:59 on the first day, and
        // -1 is one second before it.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("date");
        // This moment is 22:13:20 UTC, so a clock 14 hours ahead already shows 15 November.
        QTest::newRow("en") << "en" << qint64(1700000000) << "14 Nov 2023";
        QTest::newRow("en epoch") << "en" << qint64(0) << "1 Jan 1970";
        QTest::newRow("en last second of a UTC day") << "en" << qint64(86399) << "1 Jan 1970";
        QTest::newRow("en before the epoch") << "en" << qint64(-1) << "31 Dec 1969";
        // Exactly midnight UTC, the first second of the day; the month is cut to three letters.
        QTest::newRow("en September") << "en" << qint64(1694563200) << "13 Sep 2023";
        // The Arabic dates have Arabic month names but keep Western digits.
        QTest::newRow("ar") << "ar" << qint64(1700000000) << "14 نوفمبر 2023";
        QTest::newRow("ar epoch") << "ar" << qint64(0) << "1 يناير 1970";
        QTest::newRow("ar May") << "ar" << qint64(1715731200) << "15 مايو 2024";
    }
    // The language is passed in, so this does not depend on the one TranslationService is set to.
    void timeStampToDate()
    {
        QFETCH(QString, language);
        QFETCH(qint64, seconds);
        QFETCH(QString, date);
        QCOMPARE(Formatting::timeStampToDate(seconds, language), date);
    }

    void timeStampToDateFollowsTheLanguage()
    {
        // `undefined` counts as 0 seconds, which is why the second date is the epoch's.
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            Item {
                property string date: DateUtils.timeStampToDate(1700000000)
                property string absent: DateUtils.timeStampToDate(undefined)
            })QML");
        QVERIFY(scene.root);
        QCOMPARE(prop(scene.root, "date").toString(), QStringLiteral("14 Nov 2023"));
        QCOMPARE(prop(scene.root, "absent").toString(), QStringLiteral("1 Jan 1970"));
        TranslationService::instance()->setLanguage(QStringLiteral("ar"));
        // The property is read again from the same scene: its binding has to notice the change of
        // language by itself.
        QTRY_COMPARE(prop(scene.root, "date").toString(), QStringLiteral("14 نوفمبر 2023"));
    }

    // ---- Buttons and the clickable sentence ----

    void buttonsReactOnlyWithAnAction_data()
    {
        // Both kinds of button are tried with and without a pressAction.
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<bool>("withAction");
        // The QML is left open on purpose, with no closing brace: the test appends the objectName,
        // the handler and perhaps the action, then closes it.
        const QByteArray custom = "CustomButton { height: 52; width: 200; radius: 10; label: 'login'";
        const QByteArray circle = "CircleIconButton { icon.source: 'qrc:/assets/svgs/arrow_back.svg'; iconSize: 6;"
                                  " accessibleName: 'back'";
        QTest::newRow("CustomButton without action") << custom << false;
        QTest::newRow("CustomButton with action") << custom << true;
        QTest::newRow("CircleIconButton without action") << circle << false;
        QTest::newRow("CircleIconButton with action") << circle << true;
    }
    void buttonsReactOnlyWithAnAction()
    {
        QFETCH(QByteArray, button);
        QFETCH(bool, withAction);
        // `runs` counts calls of the action and `clicks` counts the clicked signal; a button
        // without an action must raise neither.
        auto scene = showQml("import QtQuick\nimport Lumeno\nItem {\n property int runs: 0\n property int clicks: 0\n "
                             + button + "; objectName: 'button'; onClicked: parent.clicks++"
                             + (withAction ? "; pressAction: () => parent.runs++" : "") + " }\n}");
        QVERIFY(scene.root);
        auto *item = findItem(scene.root, "button");
        QVERIFY(item);
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(item));
        // After the release nothing stays pressed, whether the button reacted or not.
        QCOMPARE(prop(item, "pressed").toBool(), false);
        QCOMPARE(prop(scene.root, "runs").toInt(), withAction ? 1 : 0);
        QCOMPARE(prop(scene.root, "clicks").toInt(), withAction ? 1 : 0);

        // Assistive technologies press it through its action, under the same rule.
        QAccessibleInterface *face = accessible(item);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        // A button without an action may offer no press action at all. If it offers one, using it
        // must change nothing.
        if (face->actionInterface()
            && face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(prop(scene.root, "runs").toInt(), withAction ? 2 : 0);

        // The keyboard too.
        item->forceActiveFocus();
        QTest::keyClick(scene.window.get(), Qt::Key_Space);
        QCOMPARE(prop(scene.root, "runs").toInt(), withAction ? 3 : 0);
    }

    void richTextReactsOnlyOnItsActionPart()
    {
        // The two texts are translation keys; the item joins their translations into one sentence
        // in which only the second part answers a press.
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            Item {
                property int taps: 0
                CustomRichText { objectName: "rich"; text: "haventRecievedCode"; actionText: "resend"; onTap: parent.taps++ }
            })QML");
        QVERIFY(scene.root);
        auto *rich = findItem(scene.root, "rich");
        auto *sentence = findItem(rich, "richText");
        QVERIFY(sentence);
        const QString whole = prop(sentence, "text").toString();
        QVERIFY(whole.contains(TranslationService::instance()->text("haventRecievedCode")));
        QVERIFY(whole.contains(TranslationService::instance()->text("resend")));

        // In English the action comes last: the left end is the plain part.
        const qreal y = sentence->height() / 2;
        // Four pixels in from the left end lies on the plain words, where a click must do nothing.
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, sentence->mapToScene({4, y}).toPoint());
        QCOMPARE(prop(scene.root, "taps").toInt(), 0);
        // implicitWidth is the width of the text itself. The item may be wider, and a click near
        // its right edge could then land beyond the last letter.
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {},
                          sentence->mapToScene({sentence->implicitWidth() - 4, y}).toPoint());
        QCOMPARE(prop(scene.root, "taps").toInt(), 1);

        // The outer item stands for the whole sentence here: it is a link named after its action
        // part, and pressing it counts as a tap.
        QAccessibleInterface *face = accessible(rich);
        QCOMPARE(face->role(), QAccessible::Link);
        QCOMPARE(face->text(QAccessible::Name), TranslationService::instance()->text("resend"));
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(prop(scene.root, "taps").toInt(), 2);
    }

    // ---- Form fields ----

    void digitsOnlyKeepsDigits_data()
    {
        // `typed` goes in key by key and `pasted` through the clipboard; `text` is what the field
        // must then hold.
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters typed") << QByteArray("digitsOnly: true") << "a7b9c"
                                       << ""
                                       << "79";
        QTest::newRow("only letters typed") << QByteArray("digitsOnly: true") << "abc"
                                            << ""
                                            << "";
        // The dash, the x and the blank go and the digits close up, with the leading 0 kept
        // because the result is text, not a number.
        QTest::newRow("pasted with dashes and letters") << QByteArray("digitsOnly: true") << ""
                                                        << "07-9x 12"
                                                        << "07912";
        // The last digit comes from the eastern Arabic-Indic set, the three before it from the
        // Arabic-Indic one; both become Western.
        QTest::newRow("Arabic-Indic digits become Western") << QByteArray("digitsOnly: true") << ""
                                                            << "٠٧٩۱"
                                                            << "0791";
        QTest::newRow("any text without digitsOnly") << QByteArray("") << "a7"
                                                     << ""
                                                     << "a7";
        // Formatters given by the user replace the digit filter: the letter survives and is only
        // put in upper case.
        QTest::newRow("given filters win over digitsOnly")
            << QByteArray("digitsOnly: true; inputFormatters: [(t) => t.toUpperCase()]") << "a7"
            << ""
            << "A7";
    }
    void digitsOnlyKeepsDigits()
    {
        QFETCH(QByteArray, options);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        // The handler assigns a new array at each change, so `changes` holds every value the field
        // reported, in order.
        auto scene =
            showQml("import QtQuick\nimport Lumeno\nItem {\n property var changes: []\n"
                    " CustomFormField { objectName: 'field'; width: 300; hintText: 'phone'; "
                    + options + "\n onChanged: (value) => parent.changes = parent.changes.concat([value]) }\n}");
        QVERIFY(scene.root);
        // "field" is the whole form field; "formField" is the text input inside it, which takes
        // the focus and holds the text.
        auto *field = findItem(scene.root, "formField");
        QVERIFY(field);
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(field));
        // Keys sent before the input has the focus would be lost.
        QTRY_VERIFY(field->hasActiveFocus());
        if (!typed.isEmpty())
            typeText(scene.window.get(), typed);
        if (!pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keySequence(scene.window.get(), QKeySequence::Paste);
        }
        QCOMPARE(prop(field, "text").toString(), text);
        // Whoever listens hears the filtered text only.
        const QStringList changes = prop(scene.root, "changes").toStringList();
        // When everything was filtered out there may be nothing to report; otherwise at least one
        // change must have been heard.
        QVERIFY(!changes.isEmpty() || text.isEmpty());
        if (!changes.isEmpty())
            QCOMPARE(changes.last(), text);
    }

    void formFieldBordersFocusAndValidation()
    {
        // The validator has three outcomes: a key is an error with a text, an empty string is an
        // error without one, and undefined means valid. The plain rectangle is a place to click
        // that takes no focus.
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            Item {
                width: 950; height: 750
                Rectangle { objectName: "elsewhere"; x: 600; y: 500; width: 100; height: 100 }
                CustomFormField { objectName: "field"; x: 20; y: 20; width: 300; hintText: "phone"
                                  validator: (text) => text === "" ? "cantBeEmpty" : text === "0" ? "" : undefined }
            })QML");
        QVERIFY(scene.root);
        auto *form = findItem(scene.root, "field");
        auto *field = findItem(form, "formField");
        auto *border = findItem(form, "formFieldBorder");
        auto *error = findItem(form, "formFieldError");
        // `border` is a grouped property, so the colour is reached through the object behind it. A
        // lambda, because the colour is read again after every step.
        auto borderColor = [&] {
            return border->property("border").value<QObject *>()->property("color").value<QColor>();
        };
        QCOMPARE(borderColor(), QColor("#CBD5E1"));
        QVERIFY(!error->isVisible());

        QVariant valid;
        // An untyped QML function returns a QVariant, so the result is received in one and
        // converted afterwards.
        QMetaObject::invokeMethod(form, "validate", Q_RETURN_ARG(QVariant, valid));
        QCOMPARE(valid.toBool(), false);
        QVERIFY(error->isVisible());
        QCOMPARE(prop(error, "text").toString(), TranslationService::instance()->text("cantBeEmpty"));
        QCOMPARE(borderColor(), QColor("#C94127"));

        // Focused, with or without an error, the border is black.
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(borderColor(), QColor("black"));

        // A press outside the field, on something that takes no focus, takes the focus away.
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(650, 550));
        // The key that follows shows that the focus has really gone: it must not reach the field's
        // text.
        QTRY_VERIFY(!field->hasActiveFocus());
        typeText(scene.window.get(), "5");
        QCOMPARE(prop(field, "text").toString(), QString());

        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(field));
        typeText(scene.window.get(), "5");
        // "5" is neither empty nor "0", so the validator returns undefined and the earlier error
        // has to disappear.
        QMetaObject::invokeMethod(form, "validate", Q_RETURN_ARG(QVariant, valid));
        QCOMPARE(valid.toBool(), true);
        QVERIFY(!error->isVisible());

        // An empty error text is invalid too: the border says so, with no line under it.
        QTest::keyClick(scene.window.get(), Qt::Key_Backspace);
        // The 5 was deleted first, so the text is exactly "0", the one the validator refuses with
        // an empty message.
        typeText(scene.window.get(), "0");
        QMetaObject::invokeMethod(form, "validate", Q_RETURN_ARG(QVariant, valid));
        QCOMPARE(valid.toBool(), false);
        QVERIFY(!error->isVisible());
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(650, 550));
        QTRY_VERIFY(!field->hasActiveFocus());
        // Checked only once the focus is gone, since a focused field has a black border even while
        // it is invalid.
        QCOMPARE(borderColor(), QColor("#C94127"));
    }

    void passwordFieldIsANamedPasswordEdit()
    {
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            TextWithTextField { width: 300; label: "password"; hintText: "*********"; obscureText: true }
        )QML");
        QVERIFY(scene.root);
        auto *field = findItem(scene.root, "formField");
        // As a screen reader's arrival does: the text input then marks itself a password edit.
        QAccessible::setActive(true);
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(scene.window.get(), "secret99");
        // The field's owner gets the real text, while the displayed one must not contain it.
        QCOMPARE(prop(scene.root, "text").toString(), QStringLiteral("secret99"));
        QCOMPARE(prop(field, "displayText").toString().contains("secret"), false);

        QAccessibleInterface *face = accessible(field);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QVERIFY(face->state().passwordEdit);
        QCOMPARE(face->text(QAccessible::Name), TranslationService::instance()->text("password"));
        // What was typed reaches assistive technology masked, as the field shows it.
        QCOMPARE(face->text(QAccessible::Value).size(), 8);
        QVERIFY(!face->text(QAccessible::Value).contains("secret"));
        QVERIFY(face->textInterface());
        QCOMPARE(face->textInterface()->characterCount(), 8);
        QVERIFY(!face->textInterface()->text(0, 8).contains("secret"));
        // The active state belongs to the whole process, so it is switched off for the tests that
        // come after.
        QAccessible::setActive(false);
    }

    // ---- Bottom sheet ----

    void bottomSheetClosesOnClickAboveNotInside()
    {
        // `finished` goes up when the promise returned by baseBottomSheet completes, so it tells a
        // closed sheet from an open one. The sheet is opened from a function, after the page is in
        // its window.
        auto scene = showQml(R"QML(
            import QtQuick
            import QtQuick.Controls.Basic
            import Lumeno
            Item {
                id: page
                width: 950; height: 750
                property int finished: 0
                Component {
                    id: content
                    Item {
                        objectName: "sheetContent"
                        implicitHeight: 300
                        TextField { objectName: "sheetInput"; x: 20; y: 20; width: 200 }
                    }
                }
                function open() {
                    ViewHelpers.baseBottomSheet(content, page).then(() => page.finished++)
                }
            })QML");
        QVERIFY(scene.root);
        QMetaObject::invokeMethod(scene.root, "open");
        QQuickItem *overlay = nullptr;
        // The assignment is repeated at each poll until the panel exists, and leaves the found
        // item in `overlay`.
        QTRY_VERIFY((overlay = findItem(scene.window->contentItem(), "bottomSheetPanel")) != nullptr);
        auto *panel = overlay;
        QTRY_COMPARE(qRound(panel->mapToScene({0, panel->height()}).y()), 750); // slid in to the bottom edge
        // A desktop sheet: 720 wide and centred, the close button in the panel above the content.
        QCOMPARE(panel->width(), 720.0);
        // (950 - 720) / 2 leaves 115 on each side.
        QCOMPARE(panel->mapToScene({0, 0}).x(), 115.0);
        QCOMPARE(prop(panel, "radius").toReal(), 30.0);
        QQuickItem *content = findItem(panel, "sheetContent");
        QCOMPARE(content->height(), 300.0);
        // The content ends where the panel ends, so the extra height of the panel, with the close
        // button, lies above it.
        QCOMPARE(content->mapToScene({0, 300}).y(), panel->mapToScene({0, panel->height()}).y());
        QQuickItem *close = findItem(panel, "closeButton");
        QVERIFY(close && close->mapToScene({0, close->height()}).y() <= content->mapToScene({0, 0}).y());

        auto *input = findItem(scene.window->contentItem(), "sheetInput");
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(input));
        QTRY_VERIFY(input->hasActiveFocus());

        // Inside the panel, away from its content: focus goes, the sheet stays.
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, panel->mapToScene({600, 200}).toPoint());
        QTRY_VERIFY(!input->hasActiveFocus());
        // Something that must not happen cannot be waited for, so the test lets the time pass in
        // which a closing sheet would have gone.
        QTest::qWait(600); // longer than the sheet takes to slide out
        QCOMPARE(prop(scene.root, "finished").toInt(), 0);
        // The very same panel must still be there and at rest, not a new one opened in its place.
        QCOMPARE(findItem(scene.window->contentItem(), "bottomSheetPanel"), panel);
        QCOMPARE(qRound(panel->mapToScene({0, panel->height()}).y()), 750);

        // Above it (or beside it): the sheet closes and its promise completes.
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(300, 100));
        // The click at x 300 is within the panel's columns, 115 to 835, so it falls above the
        // sheet and not beside it.
        QTRY_COMPARE(prop(scene.root, "finished").toInt(), 1);
        // The promise and the removal of the panel are waited for separately.
        QTRY_VERIFY(!findItem(scene.window->contentItem(), "bottomSheetPanel"));
    }

    void bottomSheetOtherWaysToClose_data()
    {
        // An invalid QVariant is what JavaScript's undefined becomes here; only content that
        // finishes with a value passes one on.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("close button") << "close button" << QVariant();
        QTest::newRow("navigator closes the top first") << "navigator" << QVariant();
        QTest::newRow("content finishes with a result") << "done" << QVariant(42);
    }
    void bottomSheetOtherWaysToClose()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, result);
        auto &navigator = Navigator::instance();
        // Two routes are on the stack, so going back would have a screen to remove. The list is
        // kept and compared at the end: closing the sheet must leave it as it was.
        navigator.initialRouteShown(QStringLiteral("/"));
        navigator.push(QStringLiteral("qrc:/test/Screen.qml"));
        const QStringList routes = navigator.routes();

        // `outcome` starts as "open" so that a promise completed with undefined can be told from
        // one still pending. `sheetObject` is bound rather than copied, because the content's
        // `sheet` may be set only after the content is complete.
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            Item {
                id: page
                width: 950; height: 750
                property var outcome: "open"
                property var sheetObject: null
                Component {
                    id: content
                    Item {
                        property var sheet
                        implicitHeight: 200
                        Component.onCompleted: page.sheetObject = Qt.binding(() => sheet)
                    }
                }
                // Without an item: it opens over the window in use.
                function open() {
                    ViewHelpers.baseBottomSheet(content).then((result) => page.outcome = result)
                }
            })QML");
        QVERIFY(scene.root);
        QMetaObject::invokeMethod(scene.root, "open");
        QQuickItem *panel = nullptr;
        QTRY_VERIFY((panel = findItem(scene.window->contentItem(), "bottomSheetPanel")) != nullptr);
        // Calling done() needs the sheet object, so wait until the binding has delivered it.
        QTRY_VERIFY(prop(scene.root, "sheetObject").value<QObject *>());
        // The close button moves with the panel; its centre is worth clicking only once the panel
        // has settled.
        QTRY_COMPARE(qRound(panel->mapToScene({0, panel->height()}).y()), 750);

        if (how == "escape") {
            // Keys reach the active window only (the first window of a run is not yet).
            scene.window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(scene.window.get()));
            QTest::keyClick(scene.window.get(), Qt::Key_Escape);
        } else if (how == "close button") {
            auto *button = findItem(scene.window->contentItem(), "closeButton");
            QVERIFY(button);
            QCOMPARE(accessible(button)->text(QAccessible::Name), TranslationService::instance()->text("close"));
            QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(button));
        } else if (how == "navigator") {
            navigator.back();
        } else {
            // The content's own way to close: the value given to done() must come out of the
            // promise unchanged.
            QMetaObject::invokeMethod(prop(scene.root, "sheetObject").value<QObject *>(), "done",
                                      Q_ARG(QVariant, result));
        }
        QTRY_VERIFY(prop(scene.root, "outcome") != QVariant(QStringLiteral("open")));
        QCOMPARE(prop(scene.root, "outcome"), result);
        QCOMPARE(navigator.routes(), routes);
        // However the sheet was closed, the navigator must no longer count it, or the next step
        // back would be spent on it.
        QCOMPARE(navigator.openOverlays(), 0);
    }

    // ---- Network pictures ----

    void cachedImageIsShownAgainWithoutDownload_data()
    {
        // The second row has the server forbid storing the picture; the disk cache is expected to
        // keep it even so.
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::newRow("no caching headers") << QByteArray();
        QTest::newRow("server says no-cache") << QByteArray("no-cache, no-store, max-age=0");
    }
    void cachedImageIsShownAgainWithoutDownload()
    {
        QFETCH(QByteArray, cacheControl);
        TestHttpServer server;
        const QByteArray png = noisePng();
        server.setHandler([&](const TestHttpServer::Request &) {
            TestHttpServer::Reply reply{200, "image/png", png};
            if (!cacheControl.isEmpty())
                reply.extraHeaders = {{"Cache-Control", cacheControl}, {"Pragma", "no-cache"}};
            return reply;
        });
        // The row's name is part of the address, so the second row cannot find the picture stored
        // by the first.
        const QString url = QString::fromLatin1(server.origin()) + "/avatar-"
            + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".png";

        // Each showing in a process of its own, as after a restart of the client: nothing
        // is left in memory, only the disk cache.
        for (int showing = 1; showing <= 2; ++showing) {
            QProcess child;
            // Starts this same program again; main() sees the option and goes to showCachedImage()
            // instead of the tests.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show-cached-image"), url});
            QVERIFY(child.waitForStarted());
            // Polls with the event loop running rather than blocking until the child ends: the
            // server lives in this process and could not answer otherwise. The limit is longer
            // than the 10 seconds the child itself waits for its picture.
            QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 20000);
            QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("ready"));
            // Checked after each showing: the first makes the single request, and the second must
            // add none.
            QCOMPARE(server.requests.size(), 1);
        }
    }

    void cachedImageStates()
    {
        TestHttpServer server;
        const QByteArray png = noisePng();
        // The path decides the answer: "/never" holds the picture in its loading state for the
        // whole test, "/missing" makes it fail, and the rest get the picture.
        server.setHandler([&](const TestHttpServer::Request &request) {
            if (request.target.startsWith("/never"))
                return TestHttpServer::Reply{200, "image/png", {}, TestHttpServer::Reply::Mode::NoAnswer};
            if (request.target.startsWith("/missing"))
                return TestHttpServer::Reply{404, "text/plain", "no"};
            return TestHttpServer::Reply{200, "image/png", png};
        });
        // The failed download is expected to warn. Qt Test also fails the test if the announced
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("missing.png"));
        auto scene =
            showWithImageCache("import QtQuick\nimport Lumeno\nRow {\n"
                               " CustomCachedImage { objectName: 'loading'; width: 100; height: 80; imageUrl: '"
                               + server.origin()
                               + "/never.png' }\n"
                                 " CustomCachedImage { objectName: 'missing'; width: 100; height: 80; imageUrl: '"
                               + server.origin()
                               + "/missing.png' }\n"
                                 " CustomCachedImage { objectName: 'empty'; width: 100; height: 80; imageUrl: '' }\n"
                                 " CustomCachedImage { objectName: 'loaded'; width: 100; height: 80; fit: "
                                 "Image.PreserveAspectCrop; imageUrl: '"
                               + server.origin() + "/shown.png' }\n}");
        QVERIFY(scene.root);
        // A part that was never created counts as not visible, so the check holds whether the view
        // hides its parts or leaves them out.
        auto visibleIn = [&](const char *image, const char *part) {
            auto *item = findItem(findItem(scene.root, image), part);
            return item && item->isVisible();
        };
        QTRY_VERIFY(visibleIn("loaded", "cachedPicture"));
        QVERIFY(!visibleIn("loaded", "cachedLoading") && !visibleIn("loaded", "cachedFallback"));
        // 2 is Image.PreserveAspectCrop, the fit asked for in the QML.
        QCOMPARE(prop(findItem(findItem(scene.root, "loaded"), "cachedPicture"), "fillMode").toInt(), 2);
        QTRY_VERIFY(visibleIn("missing", "cachedFallback"));
        QVERIFY(!visibleIn("missing", "cachedPicture"));
        QVERIFY(visibleIn("empty", "cachedFallback"));
        // Checked after the others have finished: the unanswered picture must still be loading and
        // not have fallen back.
        QVERIFY(visibleIn("loading", "cachedLoading") && !visibleIn("loading", "cachedFallback"));
        auto *grey = findItem(findItem(scene.root, "loading"), "cachedLoading");
        QCOMPARE(QSizeF(grey->width(), grey->height()), QSizeF(100, 80));
    }

    void imageProgressRing_data()
    {
        // The ring shows received over total. Without a total there is no share to show, and it
        // stands full as soon as bytes arrive.
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<qreal>("progress");
        QTest::newRow("with a length: the share received") << true << 0.25;
        QTest::newRow("without a length: full from the first bytes") << false << 1.0;
    }
    void imageProgressRing()
    {
        QFETCH(bool, sendLength);
        QFETCH(qreal, progress);
        const QByteArray png = noisePng();
        // A quarter of the file goes out now; the rest waits for finish().
        HalfwayServer server(png, png.size() / 4, sendLength);
        auto scene =
            showWithImageCache("import QtQuick\nimport Lumeno\nCustomImage { width: 120; height: 90; imageUrl: '"
                               + server.url().toEncoded() + "' }");
        QVERIFY(scene.root);
        auto *grey = findItem(scene.root, "imageLoading");
        auto *ring = findItem(scene.root, "imageProgress");
        // Progress above 0 means that the head and some of the body have arrived, while the server
        // still holds the rest back.
        QTRY_VERIFY(prop(ring, "progress").toReal() > 0);
        QVERIFY(grey->isVisible());
        QCOMPARE(prop(grey, "color").value<QColor>(), QColor("#B4B4B4"));
        QCOMPARE(prop(ring, "lineWidth").toReal(), 4.0);
        // The quarter was rounded down to whole bytes, so the share is compared with a small
        // tolerance.
        QVERIFY2(qAbs(prop(ring, "progress").toReal() - progress) < 0.01,
                 qPrintable(QString::number(prop(ring, "progress").toReal())));

        server.finish();
        QTRY_VERIFY(findItem(scene.root, "imagePicture")->isVisible());
        QVERIFY(!grey->isVisible());
        QCOMPARE(server.requests, 1);
    }

    void customImageHasNoDiskCacheAndFallsBack()
    {
        TestHttpServer server;
        const QByteArray png = noisePng();
        server.setHandler([&](const TestHttpServer::Request &request) {
            if (request.target.startsWith("/missing"))
                return TestHttpServer::Reply{404, "text/plain", "no"};
            return TestHttpServer::Reply{200, "image/png", png};
        });
        const QByteArray qml = "import QtQuick\nimport Lumeno\nRow {\n"
                               " CustomImage { objectName: 'shown'; width: 100; height: 80; imageUrl: '"
            + server.origin()
            + "/article.png' }\n"
              " CustomImage { objectName: 'missing'; width: 100; height: 80; imageUrl: '"
            + server.origin()
            + "/missing.png' }\n"
              " CustomImage { objectName: 'empty'; width: 100; height: 80 }\n}";
        // Each turn builds an engine, a window and a scene of its own from the same QML, and they
        // are gone before the next begins.
        for (int showing = 1; showing <= 2; ++showing) {
            auto scene = showWithImageCache(qml);
            QVERIFY(scene.root);
            QTRY_VERIFY(findItem(findItem(scene.root, "shown"), "imagePicture")->isVisible());
            QTRY_VERIFY(findItem(findItem(scene.root, "missing"), "imageFallback")->isVisible());
            QVERIFY(findItem(findItem(scene.root, "empty"), "imageFallback")->isVisible());
            QVERIFY(!findItem(findItem(scene.root, "missing"), "imageLoading")->isVisible());
        }
        // Every showing downloads the picture again.
        int articleRequests = 0;
        // The missing picture is requested as well, so only the article's address is counted: one
        // request per showing makes 2.
        for (const auto &request : server.requests)
            articleRequests += request.target == "/article.png" ? 1 : 0;
        QCOMPARE(articleRequests, 2);
    }

    // ---- Toasts ----

    void toastsFloatAtTheBottomAndGoOnClick()
    {
        // The overlay is empty at first; toasts reach it through ToastService, which showError
        // feeds.
        auto scene = showQml("import QtQuick\nimport Lumeno\nItem { width: 950; height: 750; ToastOverlay {} }");
        QVERIFY(scene.root);
        ToastUtils::showError(QStringLiteral("auth.unauthorized"));
        QQuickItem *toast = nullptr;
        // The item is polled for, then caught early: the next check has to see it while it is
        // still below its resting place.
        QTRY_VERIFY((toast = findItem(scene.window->contentItem(), "toastBar")) != nullptr);
        const QString text =
            TranslationService::instance()->text("Invalidcredentials,pleasecheckyourphoneNumberorpassword");

        // It slides up from below the window's edge and settles 10 pixels from the edges.
        QTRY_VERIFY(toast->mapToScene({0, 0}).y() > 740);
        // The bottom left corner is compared: 10 from the left and 750 - 10 from the top. The
        // width of 930 below leaves 10 on the right as well.
        QTRY_COMPARE_WITH_TIMEOUT(toast->mapToScene({0, toast->height()}).toPoint(), QPoint(10, 740), 3000);
        QCOMPARE(toast->width(), 930.0);
        QCOMPARE(prop(toast, "radius").toReal(), 8.0);
        QCOMPARE(prop(toast, "color").value<QColor>(), QColor::fromRgbF(1, 0, 0, 0.9));
        auto *label = findItem(toast, "toastText");
        QCOMPARE(prop(label, "text").toString(), text);
        QCOMPARE(label->mapToItem(toast, {0, 0}).toPoint(), QPoint(16, 16));
        // The toast's parent carries the alert role and the text, not the coloured bar itself.
        QAccessibleInterface *face = accessible(toast->parentItem());
        QCOMPARE(face->role(), QAccessible::AlertMessage);
        QCOMPARE(face->text(QAccessible::Name), text);

        // A click dismisses it: it slides out for a second, then it is gone.
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(toast));
        // The service drops its row at once, while the item stays for as long as it slides out;
        // the two are therefore checked apart.
        QCOMPARE(ToastService::instance().rowCount(), 0);
        QTest::qWait(300);
        QVERIFY(findItem(scene.window->contentItem(), "toastBar"));
        // At rest its top was at 740 less its height; a larger value shows that it is on its way
        // down.
        QVERIFY(toast->mapToScene({0, 0}).y() > 740 - toast->height());
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(scene.window->contentItem(), "toastBar"), 3000);
    }

    void toastGoesOnSwipe()
    {
        auto scene = showQml("import QtQuick\nimport Lumeno\nItem { width: 950; height: 750; ToastOverlay {} }");
        QVERIFY(scene.root);
        ToastUtils::showSuccess(QStringLiteral("passwordResetSuccess"));
        QQuickItem *toast = nullptr;
        QTRY_VERIFY((toast = findItem(scene.window->contentItem(), "toastBar")) != nullptr);
        // Wait until it rests, or the point where the press starts would no longer lie on it.
        QTRY_COMPARE_WITH_TIMEOUT(toast->mapToScene({0, toast->height()}).toPoint(), QPoint(10, 740), 3000);
        QCOMPARE(prop(toast, "color").value<QColor>(), QColor::fromRgbF(0, 0.5, 0, 0.8));
        const QPoint start = centreOf(toast);
        QTest::mousePress(scene.window.get(), Qt::LeftButton, {}, start);
        // Ten moves of 40 pixels, 10 ms apart, so that the view sees a drag in progress instead of
        // a single jump.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(scene.window.get(), start + QPoint(step * 40, 0), 10);
        // The release is where the last move ended, 400 pixels from the start.
        QTest::mouseRelease(scene.window.get(), Qt::LeftButton, {}, start + QPoint(400, 0));
        QTRY_COMPARE(ToastService::instance().rowCount(), 0);
    }

    // ---- Direction and accessible names ----

    void backArrowPointsBackInBothDirections()
    {
        // White ground, so that the arrow is the only dark thing within the button. The mirroring
        // follows the language as it changes.
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            Rectangle {
                width: 950; height: 750; color: "white"
                LayoutMirroring.enabled: Translations.rightToLeft
                LayoutMirroring.childrenInherit: true
                CustomAppBar { objectName: "bar"; width: parent.width; title: "notifications" }
            })QML");
        QVERIFY(scene.root);
        auto *back = findItem(scene.root, "appBarBack");
        QVERIFY(back);
        // In English the button is at the left and the arrow's head at the left.
        auto sceneRect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // 475 is half the window's width.
        QVERIFY(sceneRect(back).center().x() < 475);
        // The icon may be drawn some frames after the button is laid out; zero ink means it is not
        // there yet.
        QTRY_VERIFY(inkHeightByHalf(scene.window.get(), back).first > 0);
        auto [left, right] = inkHeightByHalf(scene.window.get(), back);
        // The head's columns are taller than the shaft's, and the factor of 1.5 keeps a nearly
        // even drawing from passing for an arrow.
        QVERIFY2(left > right * 1.5, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));

        // In Arabic it is at the right and points right; the title is on its left.
        TranslationService::instance()->setLanguage(QStringLiteral("ar"));
        QTRY_VERIFY(sceneRect(back).center().x() > 475);
        // The geometry has changed by now, but the grabbed frame must show the icon redrawn too.
        QTest::qWait(50);
        std::tie(left, right) = inkHeightByHalf(scene.window.get(), back);
        QVERIFY2(right > left * 1.5, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        auto *title = findItem(scene.root, "appBarTitle");
        QVERIFY(sceneRect(title).right() <= sceneRect(back).left());
    }

    void controlsHaveNamesInBothLanguages_data()
    {
        // The key is the translation key whose text must be the accessible name; the role is kept
        // as an int and turned back into QAccessible::Role when compared.
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("role");
        QTest::newRow("app bar back") << QByteArray("CustomAppBar { width: 950; title: 'x' }") << "back"
                                      << int(QAccessible::Button);
        QTest::newRow("close button") << QByteArray("CloseButton {}") << "close" << int(QAccessible::Button);
        QTest::newRow("button label") << QByteArray(
            "CustomButton { height: 52; radius: 10; label: 'login'; pressAction: () => 0 }")
                                      << "login" << int(QAccessible::Button);
        QTest::newRow("field caption") << QByteArray(
            "TextWithTextField { width: 300; label: 'phone'; hintText: '7XXXXXXX' }")
                                       << "phone" << int(QAccessible::EditableText);
        QTest::newRow("field hint") << QByteArray("CustomFormField { width: 300; hintText: 'searchByCountryName' }")
                                    << "searchByCountryName" << int(QAccessible::EditableText);
        QTest::newRow("clickable sentence")
            << QByteArray("CustomRichText { text: 'haventRecievedCode'; actionText: 'resend' }") << "resend"
            << int(QAccessible::Link);
        QTest::newRow("loading animation")
            << QByteArray("LoadingAnimation {}") << "loading" << int(QAccessible::Animation);
    }
    void controlsHaveNamesInBothLanguages()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, key);
        QFETCH(int, role);
        auto scene = showQml("import QtQuick\nimport Lumeno\nItem { " + qml + " }");
        QVERIFY(scene.root);
        // Collects the names of every item with the wanted role, afresh at each poll, since the
        // names change with the language.
        auto named = [&] {
            QStringList found;
            const auto items = allItems(scene.root);
            for (QQuickItem *item : items) {
                QAccessibleInterface *face = accessible(item);
                if (face && face->role() == QAccessible::Role(role))
                    found << face->text(QAccessible::Name);
            }
            return found;
        };
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            TranslationService::instance()->setLanguage(language);
            const QString expected = TranslationService::instance()->text(key);
            // A key without a translation would otherwise be compared with itself and pass.
            QVERIFY(expected != key);
            // The same scene goes through both languages, so a name set once at creation fails in
            // the second.
            QTRY_VERIFY2(named().contains(expected), qPrintable(named().join(" | ")));
        }
    }

    // ---- Everything else builds cleanly and draws what it says ----

    void viewsBuildWithoutWarnings_data()
    {
        // There is little to compare here: a row passes when its view builds in both languages and
        // nothing in it warns, which init() arranges to count as a failure.
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("LoadingAnimation") << QByteArray("LoadingAnimation { color: 'white' }");
        QTest::newRow("Loader") << QByteArray("Loader { width: 200; height: 200 }");
        QTest::newRow("ShimmerUi") << QByteArray("ShimmerUi { width: 100; height: 20 }");
        QTest::newRow("EmptyState") << QByteArray(
            "EmptyState { width: 400; height: 600; image: 'assets/svgs/bottom_navbar/profile.svg'; title: "
            "'noComments'; subtitle: 'noCommentsDesc' }");
        QTest::newRow("CustomAppBar centred")
            << QByteArray("CustomAppBar { width: 950; title: 'countryList'; centerTitle: true }");
        QTest::newRow("CustomButton with a child and a shadow") << QByteArray(
            "CustomButton { height: 48; width: 200; radius: 10; elevation: 4; borderColor: 'red'; pressAction: () => 0;"
            " child: LoadingAnimation { color: 'white' } }");
        QTest::newRow("BoxShadow") << QByteArray(
            "Rectangle { width: 200; height: 100; radius: 12; BoxShadow { anchors.fill: parent; z: -1; radius: 12;"
            " shadows: [ViewHelpers.boxShadow(Qt.rgba(0.46, 0.18, 0.32, 0.18), 32, 8), "
            "ViewHelpers.boxShadow('#22000000', 6, 2)] } }");
        QTest::newRow("TextWithTextField with views at both ends") << QByteArray(
            "TextWithTextField { width: 300; label: 'password'; filled: true; obscureText: true;"
            " prefixIcon: Rectangle { width: 16; height: 16 } suffix: Rectangle { width: 20; height: 20 } }");
    }
    void viewsBuildWithoutWarnings()
    {
        QFETCH(QByteArray, qml);
        for (const QString &language : {QStringLiteral("ar"), QStringLiteral("en")}) {
            TranslationService::instance()->setLanguage(language);
            auto scene = showQml("import QtQuick\nimport Lumeno\nItem { width: 950; height: 750\n" + qml + " }");
            QVERIFY(scene.root);
            // Time for a frame or two, so that warnings from drawing and from late bindings fall
            // within this row.
            QTest::qWait(50);
        }
    }

    void emptyStateIsCentredWithItsGaps()
    {
        auto scene = showQml(R"QML(
            import QtQuick
            import Lumeno
            EmptyState { width: 400; height: 750; image: "assets/svgs/bottom_navbar/profile.svg"
                         title: "noComments"; subtitle: "noCommentsDesc" }
        )QML");
        QVERIFY(scene.root);
        auto *image = findItem(scene.root, "emptyStateImage");
        auto *title = findItem(scene.root, "emptyStateTitle");
        auto *subtitle = findItem(scene.root, "emptyStateSubtitle");
        // The image's height enters all the sums below, so it must have been loaded first.
        QTRY_COMPARE(prop(image, "status").toInt(), 1); // Image.Ready
        const qreal imageTop = image->mapToScene({0, 0}).y();
        const qreal titleTop = title->mapToScene({0, 0}).y();
        const qreal subtitleTop = subtitle->mapToScene({0, 0}).y();
        QCOMPARE(titleTop - (imageTop + image->height()), 20.0);
        QCOMPARE(subtitleTop - (titleTop + title->height()), 4.0);
        QCOMPARE(subtitle->mapToScene({0, 0}).x(), 40.0);
        // 400 less a margin of 40 on each side.
        QCOMPARE(subtitle->width(), 320.0);
        // Centred together with the tenth of the window's height below it.
        const qreal below = 750 - (subtitleTop + subtitle->height());
        // The space above equals the space below less 75, a tenth of 750. A block 300 high would
        // start at 187.5 and leave 262.5 under it. One pixel is allowed for rounding.
        QVERIFY(qAbs(imageTop - (below - 75)) <= 1);
    }

    void shadowBlursTheBoxEdges()
    {
        ShadowPainter::Shadow shadow;
        shadow.color = QColor(0, 0, 0, 200);
        shadow.blurRadius = 10; // sigma 6.27
        qreal extent = 0;
        const QImage image = ShadowPainter::render(QSizeF(100, 60), 0, shadow, &extent);
        // The margin around the box is three sigma, 18.8, rounded up to a whole pixel.
        QCOMPARE(extent, 19.0);
        // The rendered image need not have the size it will be drawn at, so it is scaled to 138 by
        // 98, the box plus the margin on both sides; one pixel is then one unit.
        const QImage drawn = image.scaled(qRound(100 + 2 * extent), qRound(60 + 2 * extent), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
        // Takes coordinates of the box: its corner (0, 0) is pixel (19, 19) of the image.
        auto alphaAt = [&](qreal x, qreal y) { return qAlpha(drawn.pixel(qRound(x + extent), qRound(y + extent))); };
        // Full under the middle of the box, half at its edge, nearly nothing 3 sigma out.
        QVERIFY(qAbs(alphaAt(50, 30) - 200) <= 12);
        // A blurred straight edge is at half strength on the line itself, so 200 becomes 100.
        QVERIFY2(qAbs(alphaAt(0, 30) - 100) <= 20, qPrintable(QString::number(alphaAt(0, 30))));
        QVERIFY(alphaAt(-extent + 1, 30) <= 6);
    }

    // The flags' rounded pictures: the size asked for, clear corners, the picture inside;
    // anything but a plain name under the pictures' folder gives nothing.
    void roundedPictures_data()
    {
        // An id is the corner radius, a slash and the path under the pictures' folder. The refused
        // rows each break one part of that form or name a picture that is not there.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("flag") << "25/flags/jo.svg" << true;
        QTest::newRow("square corners") << "0/flags/iq.svg" << true;
        QTest::newRow("no such picture") << "25/flags/zz.svg" << false;
        QTest::newRow("climbs out") << "25/../images/app_logo.png" << false;
        QTest::newRow("not an svg") << "25/flags/jo" << false;
        QTest::newRow("no radius") << "flags/jo.svg" << false;
        QTest::newRow("radius too large") << "250/flags/jo.svg" << false;
    }
    void roundedPictures()
    {
        QFETCH(QString, id);
        QFETCH(bool, drawn);
        RoundedPictureProvider provider;
        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize(48, 36));
        // A refused id gives a null image, and nothing more can be checked on it.
        QCOMPARE(!image.isNull(), drawn);
        if (!drawn)
            return;
        QCOMPARE(size, QSize(48, 36));
        QCOMPARE(image.size(), QSize(48, 36));
        // The middle of 48 by 36 must be covered by the picture whatever the radius.
        QCOMPARE(qAlpha(image.pixel(24, 18)), 255);
        const int corner = qAlpha(image.pixel(0, 0));
        // With a radius the corner pixel is fully clear; with radius 0 the picture reaches into it
        // and it is opaque.
        QVERIFY2(id.startsWith(QLatin1String("0/")) ? corner == 255 : corner == 0, qPrintable(QString::number(corner)));
    }
};

// The other process of the disk-cache test: shows one cached picture and says how it went.
static int showCachedImage(const QString &url)
{
    // Returns the exit code: 0 for a picture shown, 1 for one that failed, 2 when the QML did not
    // build. The engine is declared first and so outlives the window and the component.
    auto engine = TestSupport::makeEngine();
    ImageCache::install(engine.get());
    QQuickWindow window;
    window.resize(200, 200);
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Lumeno\nCustomCachedImage { width: 100; height: 100; imageUrl: '"
                          + url.toUtf8() + "' }",
                      QUrl(QStringLiteral("qrc:/test/Cached.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning().noquote() << component.errorString();
        return 2;
    }
    root->setParentItem(window.contentItem());
    window.show();
    // Ends at any state other than loading, so a failure is reported at once instead of after the
    // 10 seconds.
    if (!QTest::qWaitFor([root] { return root->property("status").toInt() != 2; }, 10000)) // Image.Loading
        qWarning() << "The picture is still loading";
    const bool ready = root->property("status").toInt() == 1; // Image.Ready
    // The parent reads this word from standard output; the warnings above go elsewhere and do not
    // mix with it.
    printf("%s\n", ready ? "ready" : "failed");
    return ready ? 0 : 1;
}

int main(int argc, char *argv[])
{
    // Far from UTC, so that a date taken in local time would show another day.
    qputenv("TZ", "Pacific/Kiritimati");
    // Makes the C library read the variable again, before any date is worked out.
    tzset();
    // Exactly one value must follow the option; every other command line, Qt Test's own options
    // included, goes on to the tests. This branch returns before useFreshHome(), since a new home
    // would give the child an empty cache and a second download.
    if (argc == 3 && qstrcmp(argv[1], "--show-cached-image") == 0) {
        // The parent's home (and so its cache directory) is inherited.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform is chosen when the application object is made, so the variable has to be
        // set before it.
        QGuiApplication app(argc, argv);
        return showCachedImage(QString::fromLocal8Bit(argv[2]));
    }
    // Before the application and before anything asks for a cache directory; the processes started
    // by the cache test inherit the same home.
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    // The tests compare with translated texts, so the translations are loaded before the first one
    // runs.
    TranslationService::instance()->init();
    TestViews test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_views.moc"
