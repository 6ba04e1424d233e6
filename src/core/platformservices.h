#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// Makes every HTTP client of the program's own code (REST calls, image downloads); install()
// also makes every Qt network access of the process take the desktop's proxy.
// The clients verify server certificates in the ordinary way.
class MyHttpOverrides {
public:
    static void install();
    static bool installed();
    static QNetworkAccessManager *createHttpClient(QObject *parent = nullptr);
    // Makes the engine's own network access (pictures given by address) one of these clients.
    static void useFor(QQmlEngine &engine);
};

// Keeps the display awake while the client runs, through the desktop's screen-saver
// inhibit service on the session bus. Hosts without one only get a debug line.
class KeepAwake {
public:
    static bool enable();
    static void disable();
    static bool active();
};

// The user's documents directory, as the desktop's own settings (XDG user dirs) name it.
QString documentsDirectory();
