#pragma once

#include <QAccessible>
#include <QEventLoop>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace TestSupport {
// Gives the test process its own home, configuration, cache and documents directories,
// so no test sees the user's files or another test's. Call before the application object.
QString useFreshHome();
// Makes every QML warning (a binding error, a missing property) fail the running test.
void failOnQmlWarnings();
// An engine that finds the client's QML modules.
std::unique_ptr<QQmlEngine> makeEngine();
// Builds an item from QML text (which may use the client's modules) inside a visible
// window of the given size and waits until the window is exposed.
struct Scene {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *root = nullptr;
};
Scene showQml(const QByteArray &qml, int width = 950, int height = 750);
// The first descendant of an item with the given objectName.
QQuickItem *findItem(QQuickItem *root, const QString &objectName);
// The same through the visual tree: pages built by a route view and pop-ups in the
// window's overlay are found too.
QQuickItem *findVisual(QQuickItem *root, const QString &objectName);
// A left click at the centre of an item, apart from the click before (no double click).
void click(QQuickWindow *window, QQuickItem *target);
// Why a text is not drawn in full inside the window (hidden, elided, leaving the window),
// or nothing when it is.
QString notWhole(QQuickWindow *window, QQuickItem *text);
// Why the open bottom sheet is not a desktop sheet (no sheet shown, its panel wider than
// 720 logical pixels or off the window's centre, its close button outside the panel), or
// nothing when it is.
QString sheetFault(QQuickWindow *window);
// Why two shown items overlap on the screen (or one is missing), or nothing when they do not.
QString overlapFault(QQuickItem *a, QQuickItem *b);
// Where an item lies in the window.
QRectF sceneBox(QQuickItem *item);
// Saves a picture of the window as NAME.png in LUMENO_SCREENSHOT_DIR, when that is set.
bool grab(QQuickWindow *window, const QString &name);
// The rows of a layout test: "language" ("ar", "en") by "size" (the smallest window and
// full HD).
void addLayoutRows();
// One node of the accessibility tree, as a screen reader or UI automation reads it.
struct AccessibleNode {
    QString path; // the roles and names from the window down to the node, for messages
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QAccessible::State state;
    QObject *object = nullptr;
};
// Turns accessibility on in the process (as an assistive technology's arrival does) and
// lists the tree below the window, depth first.
QList<AccessibleNode> accessibleTree(QQuickWindow *window);
// What the tree should not hold: a node the window does not show (hidden itself or through
// an ancestor, fully transparent), and a control or text without a name.
QStringList accessibilityFaults(QQuickWindow *window);
// Fails the running test with every such node, under a heading that says where.
void checkAccessibleTree(QQuickWindow *window, const QString &where);

// Sets a demo student's password through the platform's reset requests (send a code, check
// it, reset), as a student who forgot it would. `console` gives everything the server printed
// so far: the one-time code appears there. True when the server took the password.
bool setPassword(const QString &mobile, const QString &countryCode, const QString &password,
                 const std::function<QString()> &console);

// Runs ffmpeg quietly with these arguments (after its common options: no banner, errors
// only, no questions, outputs overwritten), in `workingDirectory` when given; true when it
// ends well within the time.
bool runFfmpeg(const QStringList &arguments, const QString &workingDirectory = {}, int timeoutMs = 120000);

// Signs a demo student in through the client's REST service; returns the access token.
QString logIn(const QString &mobile = QStringLiteral("791111111"), const QString &country = QStringLiteral("962"));

// The base of the tests that drive the client's real shell window: lookups through the
// visual tree (the route view's pages and the pop-ups alike), input, and waiting for the
// route view to come to rest. The test sets m_window once its shell is loaded.
class ShellTest : public QObject {
protected:
    QQuickWindow *m_window = nullptr;

    static QQuickItem *find(QQuickItem *root, const QString &name) { return findVisual(root, name); }
    QQuickItem *item(const QString &name) const { return find(m_window->contentItem(), name); }
    // The item when it is visible, else null.
    QQuickItem *shown(const QString &name) const;
    void click(QQuickItem *target) const { TestSupport::click(m_window, target); }
    void key(int key) const;
    static QRectF sceneBox(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // Lets animations end (navigation 300 ms, sheets 250 ms), and the route view finish its
    // transition, which takes longer while a heavy page is built or taken down.
    void settle();
    // Closes every pop-up and route above the navigation shell.
    void backToShell();
    void resize(int width, int height);
    // A text drawn in full: not elided, and inside the window.
    void checkWhole(QQuickItem *text, const QString &what);
    void grab(const QString &name);
    void checkAccessibleTree(const QString &where) const { TestSupport::checkAccessibleTree(m_window, where); }
};

namespace detail {
template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, QEventLoop *loop,
                       bool *done)
{
    try {
        result->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

// Runs a task to its end in a nested event loop and returns its value, or rethrows its
// error (QCoro's own waitFor never returns when the task raises).
template <typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    detail::runToEnd(std::move(task), &result, &error, &loop, &done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// The same for a task without a value.
inline void await(QCoro::Task<> task)
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    await(wrapped(std::move(task)));
}
} // namespace TestSupport
