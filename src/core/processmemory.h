#pragma once

#include <QObject>
#include <QQmlEngine>

// Gives memory the program has freed back to the system. Called by the shell once a whole
// screen has gone (a sign-in or a sign-out replaces every route), where the allocator would
// otherwise keep the old screen's pages and the next screen would be built on fresh ones.
class ProcessMemory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The JavaScript heap's garbage is collected, then the allocator's free pages go back.
    Q_INVOKABLE void release();
    // The allocator's free pages go back to the system (callable from any thread).
    static void returnFreePages();
    // How many times release() has run in this process.
    static int releases();
};
