/*
 * Keeps the list of open routes and tells the view by signals what to draw. An operation that
 * opens or replaces a route makes its checks first, so a refusal changes nothing. It then updates
 * m_stack, runs the route's binding if there is one, and only after that emits the page request
 * and stackChanged, so the services are registered by the time a page is asked for. Overlays sit
 * in a second list, tied to the routes by the stack depth recorded when each opened.
 */
#include "navigator.h"

#include "logger.h"
#include "serviceregistry.h"

Navigator &Navigator::instance()
{
    static Navigator *navigator = new Navigator;
    return *navigator;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    // C++ callers share this object, so the engine must not own it and delete it along with
    // itself.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void Navigator::setRoutes(QList<RouteDefinition> table)
{
    m_routeTable = std::move(table);
}

// The result points into m_routeTable and is good only until the next setRoutes(). The first of
// two equal names wins; an unknown name gives null.
const RouteDefinition *Navigator::findRoute(const QString &name) const
{
    for (const RouteDefinition &route : m_routeTable) {
        if (route.name == name)
            return &route;
    }
    return nullptr;
}

QStringList Navigator::routes() const
{
    QStringList names;
    for (const Entry &entry : m_stack)
        names << entry.name;
    return names;
}

QVariantMap Navigator::pageProperties(const QString &name, const QVariant &argument)
{
    return {{QStringLiteral("routeName"), name}, {QStringLiteral("routeArgument"), argument}};
}

void Navigator::leave(const QList<Entry> &removed)
{
    // A route's services go with the route, unless the route is still on the stack.
    for (const Entry &entry : removed) {
        // The caller has already taken the removed entries off m_stack. After popping the top of
        // /a, /b, /a, the name /a is still listed and keeps its services.
        if (entry.name.isEmpty() || routes().contains(entry.name))
            continue;
        registry().removeRouteEntries(entry.name);
    }
}

bool Navigator::holdsBlankPage(const char *operation, const QString &target) const
{
    if (m_stack.isEmpty() || m_stack.first().name != QLatin1String(kBlankPage))
        return false;
    qCWarning(lcUi) << "The blank page stays:" << operation << target << "refused";
    return true;
}

bool Navigator::offAllNamed(const QString &route, const QVariant &argument)
{
    const RouteDefinition *definition = findRoute(route);
    if (!definition) {
        qCWarning(lcUi) << "No route is named" << route;
        return false;
    }
    if (route != QLatin1String(kBlankPage) && holdsBlankPage("replacing every route by", route))
        return false;
    qCDebug(lcUi) << "Replacing every route by" << route;
    // The stack is emptied before leave() so that a route replacing itself still loses its old
    // services. The registry keeps an existing entry, so the binding could not renew them
    // otherwise.
    const QList<Entry> removed = m_stack;
    m_stack.clear();
    leave(removed);
    m_stack.append({route, argument});
    if (definition->binding)
        definition->binding();
    emit replaceAllRequested(definition->page, pageProperties(route, argument));
    emit stackChanged();
    return true;
}

bool Navigator::toNamed(const QString &route, const QVariant &argument)
{
    const RouteDefinition *definition = findRoute(route);
    if (!definition) {
        qCWarning(lcUi) << "No route is named" << route;
        return false;
    }
    if (definition->needsArgument && !argument.isValid()) {
        qCWarning(lcUi) << "The route" << route << "needs an argument";
        return false;
    }
    if (holdsBlankPage("opening", route))
        return false;
    qCDebug(lcUi) << "Opening" << route << "over" << currentRoute();
    m_stack.append({route, argument});
    if (definition->binding)
        definition->binding();
    emit pushRequested(definition->page, pageProperties(route, argument));
    emit stackChanged();
    return true;
}

void Navigator::push(const QString &page, const QVariantMap &properties)
{
    if (holdsBlankPage("opening", page))
        return;
    // The empty name makes leave() pass over this screen, which has no route services.
    m_stack.append({QString(), QVariant()});
    emit pushRequested(page, properties);
    emit stackChanged();
}

void Navigator::back()
{
    while (!m_overlays.isEmpty() && !m_overlays.last().object)
        m_overlays.removeLast();
    // A sheet opened at depth 2 closes first while the stack holds 2 routes. With a third route
    // pushed over it, 2 >= 3 fails and that route is popped instead.
    if (!m_overlays.isEmpty() && m_overlays.last().depth >= m_stack.size()) {
        QPointer<QObject> overlay = m_overlays.takeLast().object;
        QMetaObject::invokeMethod(overlay, "close");
        return;
    }
    if (m_stack.size() <= 1)
        return;
    const Entry popped = m_stack.takeLast();
    leave({popped});
    emit popRequested();
    emit stackChanged();
}

void Navigator::initialRouteShown(const QString &route)
{
    if (!m_stack.isEmpty())
        return;
    m_stack.append({route, QVariant()});
    emit stackChanged();
}

void Navigator::overlayOpened(QObject *overlay)
{
    // Drops an earlier record of the same overlay, so reopening moves it to the top with the
    // current depth.
    overlayClosed(overlay);
    m_overlays.append({overlay, m_stack.size()});
}

void Navigator::overlayClosed(QObject *overlay)
{
    m_overlays.removeIf([overlay](const Overlay &entry) { return !entry.object || entry.object == overlay; });
}

void Navigator::reset()
{
    const QList<Entry> removed = m_stack;
    m_stack.clear();
    m_overlays.clear();
    leave(removed);
    emit stackChanged();
}
