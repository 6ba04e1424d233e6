#pragma once

#include <QObject>
#include <QQmlEngine>

#include <QQuickItem>

// The window the user works in, for views that open over "the window" without an item of
// their own to start from (a bottom sheet opened from a controller's callback).
class ActiveWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ActiveWindow *create(QQmlEngine *, QJSEngine *) { return new ActiveWindow; }
    // The content item of the Qt Quick window that has the keyboard focus, else of the
    // first visible one; null when there is none.
    Q_INVOKABLE QQuickItem *contentItem() const;

private:
    ActiveWindow() = default;
};
