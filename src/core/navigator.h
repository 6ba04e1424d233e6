#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

// The stack of named routes. The shell's StackView draws it; controllers change it through
// the navigator operations without knowing about the view.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(QStringList routes READ routes NOTIFY stackChanged)
public:
    static Navigator &instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    QString currentRoute() const { return m_routes.isEmpty() ? QString() : m_routes.last(); }
    QStringList routes() const { return m_routes; }

    // Replaces every route by the named one.
    Q_INVOKABLE void offAllNamed(const QString &route, const QVariant &argument = {});
    // Pushes a named route over the current one.
    Q_INVOKABLE void toNamed(const QString &route, const QVariant &argument = {});
    // Closes the top route.
    Q_INVOKABLE void back();
    // The shell reports the route it shows first.
    Q_INVOKABLE void initialRouteShown(const QString &route);

signals:
    void stackChanged();
    void replaceAllRequested(const QString &route, const QVariant &argument);
    void pushRequested(const QString &route, const QVariant &argument);
    void popRequested();

private:
    Navigator() = default;
    QStringList m_routes;
};
