/*
 * An event filter on the target's window sees presses before the window delivers them and compares
 * the position with the target's bounds. The filter follows the target: a new target, or a target
 * that changes windows, moves it through watchWindow.
 */
#include "tapoutside.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>

TapOutside::TapOutside(QObject *parent) : QObject(parent) {}

void TapOutside::setTarget(QQuickItem *target)
{
    if (target == m_target)
        return;
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    // The signal tells only of later changes, so the current window is picked up by the direct
    // call below.
    if (m_target)
        connect(m_target, &QQuickItem::windowChanged, this, &TapOutside::watchWindow);
    watchWindow();
    emit targetChanged();
}

void TapOutside::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void TapOutside::watchWindow()
{
    QQuickWindow *window = m_target ? m_target->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool TapOutside::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_enabled || !m_target || watched != m_window)
        return false;
    QPointF scenePosition;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: {
        auto *pointerEvent = static_cast<QPointerEvent *>(event);
        // A press without points has no position to compare.
        if (pointerEvent->pointCount() == 0)
            return false;
        scenePosition = pointerEvent->point(0).scenePosition();
        break;
    }
    default: return false;
    }
    // Mapping into the target's own coordinates takes its position, scale and rotation into
    // account.
    const QPointF local = m_target->mapFromScene(scenePosition);
    if (!QRectF(0, 0, m_target->width(), m_target->height()).contains(local))
        emit tapped();
    return false;
}
