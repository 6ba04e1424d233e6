#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <qcoro/qcorotask.h>

// The sign-in gate's decision: without a stored token, the login route after a second;
// with one, the profile, then the navigation shell (or the login route when that fails).
class UserStateGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // While the gate waits its second without a token (the gate's page uses the time).
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
public:
    static constexpr int kNoTokenDelayMs = 1000;

    using QObject::QObject;
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool waiting() const { return m_waiting; }

    // Waits for the gate's first frame, then runs fetchData.
    Q_INVOKABLE void checkUserState();
    QCoro::Task<> fetchData();

signals:
    void windowChanged();
    void waitingChanged();
    void finished();

private:
    void setWaiting(bool waiting);

    QPointer<QQuickWindow> m_window;
    bool m_started = false;
    bool m_waiting = false;
};
