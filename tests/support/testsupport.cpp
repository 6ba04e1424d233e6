/*
 * Groundwork shared by the UI tests: a private home directory, QML engines and windows, lookups in
 * the item tree, checks of layout and accessibility, and requests to the platform server. The
 * checks return text that names the first fault found, or a list of faults, and an empty result
 * means that nothing is wrong. ShellTest binds these helpers to m_window, which has to be set
 * before any of its methods runs. Its methods use QtTest's checking macros, which on failure mark
 * the test as failed and return from the helper alone, so the calling test carries on unless it
 * checks for itself.
 */
#include "testsupport.h"

#include "app/accessibility.h"
#include "core/navigator.h"
#include "net/restapiservice.h"
#include "ui/tintedicons.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QProcess>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>

// The modules' plugins are linked statically, and a static plugin is registered only when some
// source names it. Without these two lines the engine could fail to find the client's QML types.
Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace TestSupport {

QString useFreshHome()
{
    // Static, so the directory lasts until the process ends and is then removed. A second call
    // returns the same path, not another new home.
    static QTemporaryDir home;
    const QString path = home.path();
    qputenv("HOME", path.toUtf8());
    qputenv("XDG_CONFIG_HOME", (path + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (path + "/.cache").toUtf8());
    QDir(path).mkpath(QStringLiteral("Documents"));
    return path;
}

void failOnQmlWarnings()
{
    // A message fails the test when it contains any one of these pieces. QtTest forgets the
    // pattern after each test function, which is why a test repeats the call in its init().
    QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|file:/|QML|qml:")));
}

std::unique_ptr<QQmlEngine> makeEngine()
{
    // The client's accessible interfaces, as the client installs them before its root view.
    Accessibility::install();
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    addImageProviders(*engine);
    return engine;
}

Scene showQml(const QByteArray &qml, int width, int height)
{
    Scene scene;
    scene.engine = makeEngine();
    scene.window = std::make_unique<QQuickWindow>();
    scene.window->resize(width, height);
    QQmlComponent component(scene.engine.get());
    // The text is compiled as if it came from this address, although no such resource has to
    // exist. Relative paths in the QML resolve against it, and it appears in error messages.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
    // The error text carries the qrc:/ address, so this warning also fails the test when
    // failOnQmlWarnings() is in force. The scene comes back with a null root and its window never
    // shown.
    if (component.isError()) {
        qWarning().noquote() << component.errorString();
        return scene;
    }
    QObject *object = component.create();
    scene.root = qobject_cast<QQuickItem *>(object);
    if (!scene.root) {
        qWarning() << "The scene's root is not an item";
        // The object may be of a type that is not an item, and is then freed here. When creation
        // itself failed it is null, and deleting null does nothing.
        delete object;
        return scene;
    }
    // An item is drawn only once it has a visual parent in the window.
    scene.root->setParentItem(scene.window->contentItem());
    scene.window->show();
    if (!QTest::qWaitForWindowExposed(scene.window.get()))
        qWarning() << "The window was never exposed";
    return scene;
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    // Follows QObject parents, which can differ from visual parents. An item that is only visually
    // below the root is missed here, and findVisual() finds it.
    return root->findChild<QQuickItem *>(objectName);
}

// Searches depth first, the root included, and returns the first match whether or not it is
// visible. Callers that care must test isVisible() themselves.
QQuickItem *findVisual(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisual(child, objectName))
            return found;
    }
    return nullptr;
}

void click(QQuickWindow *window, QQuickItem *target)
{
    if (!target) {
        // Marks the test as failed but does not stop it: the caller continues after click()
        // returns.
        QTest::qFail("No item to click", __FILE__, __LINE__);
        return;
    }
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // The last argument is a wait in milliseconds before the press, which keeps two calls in a row
    // from joining into a double click.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint(), 450);
}

QString notWhole(QQuickWindow *window, QQuickItem *text)
{
    if (!text || !text->isVisible())
        return QStringLiteral("not shown");
    // An item without a "truncated" property gives an invalid value, which reads as false, so it
    // passes this step.
    if (text->property("truncated").toBool())
        return QStringLiteral("cut: ") + text->property("text").toString();
    const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    // Only the left and right edges count, with one pixel allowed for rounding. In a window 950
    // wide a right edge at 951 passes and one at 951.5 does not.
    if (box.left() < -1 || box.right() > window->width() + 1)
        return QStringLiteral("outside the window");
    return {};
}

QRectF sceneBox(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

namespace {
QString boxText(const QRectF &box)
{
    return QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
}
// The last shown item of that name: the sheet on top when several are open.
QQuickItem *lastShown(QQuickItem *root, const QString &objectName)
{
    QQuickItem *found = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
        for (QQuickItem *child : node->childItems()) {
            // isVisible() already takes the ancestors into account, so nothing below a hidden item
            // can be shown and the whole branch is skipped.
            if (!child->isVisible())
                continue;
            if (child->objectName() == objectName)
                found = child;
            walk(child);
        }
    };
    walk(root);
    return found;
}
} // namespace

QString sheetFault(QQuickWindow *window)
{
    QQuickItem *sheet = lastShown(window->contentItem(), QStringLiteral("bottomSheet"));
    // Panel and button are looked up inside the chosen sheet, not the window, so that those of
    // another open sheet are not measured by mistake.
    QQuickItem *panel = sheet ? findVisual(sheet, QStringLiteral("bottomSheetPanel")) : nullptr;
    QQuickItem *close = sheet ? findVisual(sheet, QStringLiteral("closeButton")) : nullptr;
    if (!panel || !close || !close->isVisible())
        return QStringLiteral("no sheet with a close button shown");
    const QRectF box = sceneBox(panel);
    const QRectF closeBox = sceneBox(close);
    if (box.width() > 720.5)
        return QStringLiteral("the panel is %1 pixels wide").arg(box.width());
    // For example, a 720 pixel panel in a 950 pixel window should run from 115 to 835, with its
    // centre at 475.
    if (std::abs(box.center().x() - window->width() / 2.0) > 1)
        return QStringLiteral("the panel is off centre: ") + boxText(box);
    if (!box.contains(closeBox))
        return QStringLiteral("the close button %1 lies outside the panel %2").arg(boxText(closeBox), boxText(box));
    if (box.bottom() > window->height() + 1)
        return QStringLiteral("the panel runs below the window: ") + boxText(box);
    return {};
}

QString overlapFault(QQuickItem *a, QQuickItem *b)
{
    if (!a || !b || !a->isVisible() || !b->isVisible())
        return QStringLiteral("not both shown");
    const QRectF boxA = sceneBox(a);
    const QRectF boxB = sceneBox(b);
    // Boxes that only touch do not intersect: 0 to 100 beside 100 to 200 passes. An item of zero
    // width or height overlaps nothing.
    if (boxA.intersects(boxB))
        return QStringLiteral("%1 (%2) overlaps %3 (%4)")
            .arg(a->objectName(), boxText(boxA), b->objectName(), boxText(boxB));
    return {};
}

bool grab(QQuickWindow *window, const QString &name)
{
    const QByteArray dir = qgetenv("LUMENO_SCREENSHOT_DIR");
    // Without a directory no picture is wanted, and that counts as success. False therefore means
    // that a requested picture could not be saved.
    if (dir.isEmpty())
        return true;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    return window->grabWindow().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Call it from a test's _data function. It adds four rows, named like "ar 950x750", which the test
// reads with QFETCH.
void addLayoutRows()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    for (const char *language : {"ar", "en"}) {
        QTest::addRow("%s 950x750", language) << QString::fromLatin1(language) << QSize(950, 750);
        QTest::addRow("%s 1920x1080", language) << QString::fromLatin1(language) << QSize(1920, 1080);
    }
}

namespace {
QString roleName(QAccessible::Role role)
{
    // A role without a key gives a null pointer, which becomes an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// Adds the nodes below the given one, not that node itself, each parent before its children. A
// path grows by one step per level, such as: window / Button "Save" #saveButton. The depth limit
// ends the walk should the tree loop back on itself.
void collect(QAccessibleInterface *face, const QString &path, QList<AccessibleNode> *nodes, int depth)
{
    if (!face || !face->isValid() || depth > 200)
        return;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *child = face->child(i);
        if (!child || !child->isValid())
            continue;
        AccessibleNode node;
        node.role = child->role();
        node.name = child->text(QAccessible::Name);
        node.description = child->text(QAccessible::Description);
        node.state = child->state();
        node.object = child->object();
        node.path =
            path + QStringLiteral(" / ") + roleName(node.role) + QStringLiteral(" \"") + node.name + QLatin1Char('"');
        if (node.object && !node.object->objectName().isEmpty())
            node.path += QStringLiteral(" #") + node.object->objectName();
        nodes->append(node);
        collect(child, node.path, nodes, depth + 1);
    }
}

// Shown means visible through every ancestor and not fully transparent through any.
bool drawn(QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        // An item's opacity property holds its own value only, and a transparent parent leaves
        // isVisible() true, so each ancestor has to be asked.
        if (qFuzzyIsNull(up->opacity()))
            return false;
    }
    return true;
}

bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::StaticText:
    case QAccessible::EditableText:
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Graphic:
    case QAccessible::AlertMessage:
    case QAccessible::Dialog: return true;
    // Other roles, such as plain containers, may go without a name.
    default: return false;
    }
}
} // namespace

QList<AccessibleNode> accessibleTree(QQuickWindow *window)
{
    QAccessible::setActive(true);
    QList<AccessibleNode> nodes;
    collect(QAccessible::queryAccessibleInterface(window), QStringLiteral("window"), &nodes, 0);
    return nodes;
}

QStringList accessibilityFaults(QQuickWindow *window)
{
    QStringList faults;
    for (const AccessibleNode &node : accessibleTree(window)) {
        auto *item = qobject_cast<QQuickItem *>(node.object);
        // A node whose object is not an item is judged by its reported state alone. A hidden node
        // is listed once, as not shown, even if it also lacks a name.
        if (node.state.invisible || (item && !drawn(item)))
            faults << QStringLiteral("not shown: ") + node.path;
        else if (needsName(node.role) && node.name.trimmed().isEmpty())
            faults << QStringLiteral("no name: ") + node.path;
    }
    return faults;
}

bool setPassword(const QString &mobile, const QString &countryCode, const QString &password,
                 const std::function<QString()> &console)
{
    const QRegularExpression line(
        QStringLiteral("One-time code for \\+%1 %2: (\\d{5})")
            .arg(QRegularExpression::escape(countryCode), QRegularExpression::escape(mobile)));
    auto codes = [&] {
        QStringList found;
        for (auto it = line.globalMatch(console()); it.hasNext();)
            found << it.next().captured(1);
        return found;
    };
    // Codes printed earlier for the same number also match, so they are counted before the
    // request. With two before, only a third line is taken as the new code.
    const qsizetype before = codes().size();
    auto &rest = RestApiService::shared();
    const nlohmann::ordered_json who = {{"mobile", mobile.toStdString()}, {"country_code", countryCode.toStdString()}};
    if (await(rest.post(QStringLiteral("send-otp"), who)).statusCode() != 200)
        return false;
    // The code of this request is the newest line.
    QString code;
    QElapsedTimer clock;
    clock.start();
    while (code.isEmpty() && clock.elapsed() < 5000) {
        const QStringList found = codes();
        if (found.size() > before)
            code = found.last();
        else
            QTest::qWait(20);
    }
    if (code.isEmpty())
        return false;
    nlohmann::ordered_json check = who;
    check["code"] = code.toStdString();
    if (await(rest.post(QStringLiteral("validate-user"), check)).statusCode() != 200)
        return false;
    nlohmann::ordered_json reset = who;
    reset["password"] = password.toStdString();
    reset["password_confirmation"] = password.toStdString();
    reset["code"] = code.toStdString();
    return await(rest.post(QStringLiteral("reset-password-mobile"), reset)).statusCode() == 200;
}

void checkAccessibleTree(QQuickWindow *window, const QString &where)
{
    const QStringList faults = accessibilityFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(where + QStringLiteral(":\n") + faults.join(QLatin1Char('\n'))));
}

bool runFfmpeg(const QStringList &arguments, const QString &workingDirectory, int timeoutMs)
{
    QProcess ffmpeg;
    if (!workingDirectory.isEmpty())
        ffmpeg.setWorkingDirectory(workingDirectory);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    // False covers a program that did not start, ran out of time, crashed or returned a non-zero
    // code.
    if (!ffmpeg.waitForFinished(timeoutMs) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

QString logIn(const QString &mobile, const QString &country)
{
    const nlohmann::ordered_json body = {
        {"username", mobile.toStdString()}, {"password", "lumeno2026"}, {"country_code", country.toStdString()}};
    const RestResponse response = await(RestApiService::shared().post(QStringLiteral("login"), body));
    // With exceptions turned off, a body that is not JSON gives a discarded value, which is no
    // object and so leads to an empty token.
    const auto answer = nlohmann::ordered_json::parse(response.utf8Body().toStdString(), nullptr, false);
    if (!answer.is_object() || !answer["data"].is_object() || !answer["data"]["token"].is_string())
        return {};
    return QString::fromStdString(answer["data"]["token"].get<std::string>());
}

} // namespace TestSupport

namespace TestSupport {

QQuickItem *ShellTest::shown(const QString &name) const
{
    QQuickItem *found = item(name);
    // The first item of that name decides: if it is hidden the result is null, even when a later
    // one is visible.
    return found && found->isVisible() ? found : nullptr;
}

void ShellTest::key(int key) const
{
    QTest::keyClick(m_window, Qt::Key(key));
}

void ShellTest::settle()
{
    // The fixed wait comes first because the navigator may not be busy yet right after an input.
    // Testing at once could pass before the transition begins.
    QTest::qWait(450);
    QTRY_VERIFY(!item(QStringLiteral("navigator"))->property("busy").toBool());
}

void ShellTest::backToShell()
{
    while (Navigator::instance().routes().size() > 1 || Navigator::instance().openOverlays() > 0) {
        Navigator::instance().back();
        // Each step back must come to rest before the counts are read again and the next one is
        // sent.
        settle();
    }
    QCOMPARE(Navigator::instance().routes(), QStringList{QStringLiteral("/dektop-nav")});
}

void ShellTest::resize(int width, int height)
{
    m_window->resize(width, height);
    // The window system may apply a new size later, so the size is awaited before the layout is
    // left to settle.
    QTRY_COMPARE(m_window->size(), QSize(width, height));
    settle();
}

void ShellTest::checkWhole(QQuickItem *text, const QString &what)
{
    // Tested first so that a missing item is reported as not found, where notWhole() would call it
    // not shown.
    QVERIFY2(text, qPrintable(what + QStringLiteral(": not found")));
    const QString problem = notWhole(m_window, text);
    QVERIFY2(problem.isEmpty(), qPrintable(what + QStringLiteral(": ") + problem));
}

void ShellTest::grab(const QString &name)
{
    // The qualified name is needed, since the member grab() hides the free function.
    QVERIFY(TestSupport::grab(m_window, name));
}

} // namespace TestSupport
