#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <memory>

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
}
