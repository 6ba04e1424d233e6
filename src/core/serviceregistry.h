#pragma once

#include "controller.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Thrown when a type is looked up that nobody registered: a programming error.
class UnregisteredTypeError : public std::logic_error {
public:
    explicit UnregisteredTypeError(const QByteArray &type)
        : std::logic_error("No service is registered for the type " + type.toStdString())
    {}
};

// Holds at most one instance per type. An entry is either an instance (made now) or a
// factory (run at the first lookup). Permanent entries live for the whole run; the others
// may carry the name of the route whose binding registered them and go away with it.
// Every registered type is a QObject, keyed by its class name, so QML can look entries
// up by name through the same table.
class ServiceRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QObject *()>;

    static ServiceRegistry &instance();

    // Registers an instance and initialises it now. When the type is already registered
    // the new object is discarded and the registered one is returned.
    template <typename T>
    T *put(T *object, bool permanent = false, const QString &route = {})
    {
        return static_cast<T *>(putObject(T::staticMetaObject.className(), object, permanent, route));
    }

    // Registers a factory that runs at the first lookup. A registered type keeps its entry.
    template <typename T, typename F>
    void lazyPut(F &&factory, bool permanent = false, const QString &route = {})
    {
        lazyPutObject(T::staticMetaObject.className(),
                      Factory([f = std::forward<F>(factory)]() -> QObject * { return f(); }), permanent, route);
    }

    template <typename T>
    T *find()
    {
        return static_cast<T *>(findObject(T::staticMetaObject.className()));
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.contains(QByteArray(T::staticMetaObject.className()));
    }

    template <typename T>
    bool remove(bool force = false)
    {
        return removeObject(T::staticMetaObject.className(), force);
    }

    QObject *putObject(const QByteArray &type, QObject *object, bool permanent, const QString &route);
    void lazyPutObject(const QByteArray &type, Factory factory, bool permanent, const QString &route);
    QObject *findObject(const QByteArray &type);
    bool isRegisteredName(const QByteArray &type) const { return m_entries.contains(type); }
    // Removes a non-permanent entry (or any entry with force), closing its controller.
    bool removeObject(const QByteArray &type, bool force = false);
    // Removes every non-permanent entry that the binding of this route registered.
    void removeRouteEntries(const QString &route);
    // Removes everything (end of the process, or between tests).
    void reset();

    QList<QByteArray> registeredTypes() const { return m_order; }

public slots:
    // Runs the pending onReady hooks; connected to the window's frameSwapped signal.
    void frameDrawn();

signals:
    void entryRemoved(const QByteArray &type);

private:
    struct Entry {
        QPointer<QObject> object;
        Factory factory;
        bool permanent = false;
        QString route;
    };
    void initialise(QObject *object);

    QHash<QByteArray, Entry> m_entries;
    QList<QByteArray> m_order;
    std::vector<QPointer<Controller>> m_pendingReady;
};

inline ServiceRegistry &registry()
{
    return ServiceRegistry::instance();
}

// The registry as QML sees it: `Services.find("DNavController")`.
class ServicesQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Services)
    QML_SINGLETON
public:
    using QObject::QObject;
    static ServicesQml *create(QQmlEngine *, QJSEngine *) { return new ServicesQml; }
    Q_INVOKABLE QObject *find(const QString &type);
};
