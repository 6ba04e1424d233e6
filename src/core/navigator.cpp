#include "navigator.h"

#include "logger.h"

Navigator &Navigator::instance()
{
    static Navigator *navigator = new Navigator;
    return *navigator;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void Navigator::offAllNamed(const QString &route, const QVariant &argument)
{
    qCDebug(lcUi) << "Replacing every route by" << route;
    m_routes = QStringList{route};
    emit replaceAllRequested(route, argument);
    emit stackChanged();
}

void Navigator::toNamed(const QString &route, const QVariant &argument)
{
    m_routes.append(route);
    emit pushRequested(route, argument);
    emit stackChanged();
}

void Navigator::back()
{
    if (m_routes.size() <= 1)
        return;
    m_routes.removeLast();
    emit popRequested();
    emit stackChanged();
}

void Navigator::initialRouteShown(const QString &route)
{
    if (!m_routes.isEmpty())
        return;
    m_routes.append(route);
    emit stackChanged();
}
