#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>

// One named route of the client: its page and the binding that registers its services
// before the page is built.
struct RouteDefinition {
    QString name;
    QString page; // the QML page, a URL of the module
    std::function<void()> binding; // registers the route's lazy services, or nothing
    bool needsArgument = false;
};

// The stack of routes. The shell's StackView draws it; controllers change it through the
// four navigator operations without knowing about the view. A route's binding runs before
// its page is built, and its services are removed from the registry when the route leaves
// the stack. Sheets and dialogs opened over the routes are closed first by back().
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(QStringList routes READ routes NOTIFY stackChanged)
public:
    static constexpr int kTransitionMs = 300;
    // The screen-capture guard's page. Once it has replaced the routes, nothing navigates
    // away from it for the rest of the run (a late answer or a forced logout included).
    static constexpr const char *kBlankPage = "/blankPage";

    static Navigator &instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // The named routes, given by the application at start-up (the table and its bindings
    // live with the application, above this floor). A name outside the table is refused.
    void setRoutes(QList<RouteDefinition> table);
    const RouteDefinition *findRoute(const QString &name) const;

    QString currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.last().name; }
    // A route or a pushed screen (which has no route name) is up: start-up has shown its first.
    bool isShowingAScreen() const { return !m_stack.isEmpty(); }
    // Route names from the bottom of the stack; an unnamed screen is an empty name.
    QStringList routes() const;

    // Replaces every route by the named one.
    Q_INVOKABLE bool offAllNamed(const QString &route, const QVariant &argument = {});
    // Pushes a named route over the current one.
    Q_INVOKABLE bool toNamed(const QString &route, const QVariant &argument = {});
    // Pushes a screen that has no name (a QML page URL with its properties).
    Q_INVOKABLE void push(const QString &page, const QVariantMap &properties = {});
    // Closes the sheet or dialog on top, else the top route. A route pushed while a sheet is
    // open sits above that sheet, so it closes first.
    Q_INVOKABLE void back();
    // The shell reports the route it shows first (its page is built by the shell itself).
    Q_INVOKABLE void initialRouteShown(const QString &route);

    // Sheets and dialogs register themselves while they are open; back() calls their close().
    // A sheet remembers how deep the stack was when it opened.
    Q_INVOKABLE void overlayOpened(QObject *overlay);
    Q_INVOKABLE void overlayClosed(QObject *overlay);
    int openOverlays() const { return int(m_overlays.size()); }

    // Forgets the stack (between tests), the blank page's hold included.
    void reset();

signals:
    void stackChanged();
    // For the view: build the page with these properties and show it.
    void replaceAllRequested(const QString &page, const QVariantMap &properties);
    void pushRequested(const QString &page, const QVariantMap &properties);
    void popRequested();

private:
    // Whether the blank page holds the stack; then the refused operation is logged.
    bool holdsBlankPage(const char *operation, const QString &target) const;

    struct Entry {
        QString name;
        QVariant argument;
    };
    Navigator() = default;
    static QVariantMap pageProperties(const QString &name, const QVariant &argument);
    void leave(const QList<Entry> &removed);

    QList<RouteDefinition> m_routeTable;
    QList<Entry> m_stack;
    struct Overlay {
        QPointer<QObject> object;
        qsizetype depth = 0;
    };
    QList<Overlay> m_overlays;
};
