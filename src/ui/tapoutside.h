#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <QQuickItem>
class QQuickWindow;

// Reports a press anywhere in the target's window outside the target's bounds, before the
// press reaches whatever is under it. The press itself goes on unchanged.
class TapOutside : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    explicit TapOutside(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void targetChanged();
    void enabledChanged();
    void tapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    bool m_enabled = true;
};
