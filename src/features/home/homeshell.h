#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// What the navigation shell asks of the application: the signed-in user's name and the
// logout.
class HomeShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The same name, for bindings: it follows the profile (a language switch fetches it again).
    Q_PROPERTY(QString currentUserName READ userName NOTIFY userNameChanged)
public:
    static HomeShell *create(QQmlEngine *, QJSEngine *) { return new HomeShell; }

    // The signed-in user's full name, or empty while no user is known.
    Q_INVOKABLE QString userName() const;
    // Signs the user out and opens the login.
    Q_INVOKABLE void logout();

signals:
    void userNameChanged();

private:
    HomeShell();
};
