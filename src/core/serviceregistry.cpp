/*
 * Keeps one entry per type name and drives the life of its object: onInit() when it is put or
 * first built, onReady() at the next drawn frame, onClose() at removal, then deletion through the
 * event loop. m_entries holds the entries and m_order their registration order, so both must
 * change together. Instances and factory-made objects pass through the same initialise() step, the
 * latter at their first lookup.
 */
#include "serviceregistry.h"

#include "logger.h"

#include <QJSEngine>
#include <QQmlEngine>

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

QObject *ServiceRegistry::putObject(const QByteArray &type, QObject *object, bool permanent, const QString &route)
{
    Q_ASSERT(object);
    auto it = m_entries.find(type);
    if (it != m_entries.end()) {
        // For a lazy entry this lookup runs its factory, so putting an object over an unused lazy
        // entry builds that service and deletes the object passed in, which the caller must no
        // longer use.
        QObject *existing = findObject(type);
        if (existing != object) {
            qCDebug(lcApp) << "Service" << type << "is already registered; keeping the first instance";
            delete object;
        }
        return existing;
    }
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    m_entries.insert(type, Entry{object, {}, permanent, route});
    m_order.append(type);
    initialise(object);
    return object;
}

void ServiceRegistry::lazyPutObject(const QByteArray &type, Factory factory, bool permanent, const QString &route)
{
    if (m_entries.contains(type)) {
        qCDebug(lcApp) << "Service" << type << "is already registered; keeping its entry";
        return;
    }
    m_entries.insert(type, Entry{nullptr, std::move(factory), permanent, route});
    m_order.append(type);
}

QObject *ServiceRegistry::findObject(const QByteArray &type)
{
    auto it = m_entries.find(type);
    if (it == m_entries.end()) {
        qCCritical(lcApp) << "Lookup of an unregistered service:" << type;
        throw UnregisteredTypeError(type);
    }
    if (!it->object && it->factory) {
        QObject *made = it->factory();
        QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
        it = m_entries.find(type); // the factory may have registered other entries
        // Stored before initialise(), so a lookup of this type from onInit() returns this object
        // instead of running the factory again.
        it->object = made;
        it->factory = nullptr;
        initialise(made);
    }
    return it->object;
}

void ServiceRegistry::initialise(QObject *object)
{
    if (auto *controller = qobject_cast<Controller *>(object)) {
        controller->onInit();
        m_pendingReady.emplace_back(controller);
    }
}

void ServiceRegistry::frameDrawn()
{
    if (m_pendingReady.empty())
        return;
    // Taking the list away first lets an onReady() hook register controllers; those wait for the
    // next frame instead of growing the list being walked.
    auto ready = std::move(m_pendingReady);
    m_pendingReady.clear();
    for (const auto &controller : ready) {
        if (controller)
            controller->onReady();
    }
}

bool ServiceRegistry::removeObject(const QByteArray &type, bool force)
{
    auto it = m_entries.find(type);
    if (it == m_entries.end() || (it->permanent && !force))
        return false;
    // Copied out because erase() destroys the entry; by the time onClose() runs, the type is no
    // longer registered.
    QPointer<QObject> object = it->object;
    m_entries.erase(it);
    m_order.removeAll(type);
    if (object) {
        if (auto *controller = qobject_cast<Controller *>(object.data()))
            controller->onClose();
        // A coroutine of the object may still be waiting on a reply: let the event loop
        // finish its turn before the object goes.
        object->deleteLater();
    }
    emit entryRemoved(type);
    return true;
}

void ServiceRegistry::removeRouteEntries(const QString &route)
{
    // A copy, since removeObject() shrinks m_order during the walk.
    const QList<QByteArray> types = m_order;
    for (const QByteArray &type : types) {
        const auto it = m_entries.constFind(type);
        if (it != m_entries.constEnd() && !it->permanent && it->route == route)
            removeObject(type);
    }
}

void ServiceRegistry::reset()
{
    const QList<QByteArray> types = m_order;
    // Newest first, so a service closes before those registered ahead of it, which it may rely on.
    for (auto it = types.crbegin(); it != types.crend(); ++it)
        removeObject(*it, true);
    m_pendingReady.clear();
}

QObject *ServicesQml::find(const QString &type)
{
    try {
        return ServiceRegistry::instance().findObject(type.toUtf8());
    } catch (const UnregisteredTypeError &error) {
        // JavaScript callers get a script error in place of the C++ exception.
        if (QJSEngine *engine = qjsEngine(this))
            engine->throwError(QString::fromUtf8(error.what()));
        return nullptr;
    }
}
