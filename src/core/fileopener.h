#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>

// Opens a local file or folder with the desktop's application for its type, and tells
// whether there was one: the desktop's launcher starts whatever it is given, so on an
// XDG desktop the default application for the type is asked for first (xdg-mime, in a
// process of its own, so the window never waits). Where the launcher reports failure
// itself (Windows, macOS), its answer is the outcome.
class FileOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Outcome { Opened, NoApplication, Missing };
    Q_ENUM(Outcome)

    explicit FileOpener(QObject *parent = nullptr);

    // Calls done with the outcome, later, on this thread; not at all once context is gone.
    static void open(const QString &path, QObject *context, std::function<void(Outcome)> done);
    // For QML: the outcome comes as finished().
    Q_INVOKABLE void openPath(const QString &path);
    // The folder a file lies in.
    Q_INVOKABLE static QString folderOf(const QString &path);

signals:
    void finished(const QString &path, FileOpener::Outcome outcome);
};
