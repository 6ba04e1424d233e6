/*
 * Picks a Qt Quick window by focus, then by visibility, and returns its content item with
 * ownership pinned to C++.
 */
#include "activewindow.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

QQuickItem *ActiveWindow::contentItem() const
{
    // A focused window that is no QQuickWindow casts to null too, so the search below also runs
    // then.
    QQuickWindow *host = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (host)
            break;
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
            host = quick;
    }
    if (!host)
        return nullptr;
    // The window owns its content item; QML must never collect it.
    QQmlEngine::setObjectOwnership(host->contentItem(), QQmlEngine::CppOwnership);
    return host->contentItem();
}
