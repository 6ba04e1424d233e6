// A developer window with the lesson player: plays a lesson of the platform's web origin
// (the local server's, with build/lumeno-local.json) with buttons to switch lessons, and can
// save a picture of itself.
//
//   lumeno-player-demo --config build/lumeno-local.json [--lesson lesson-2 | --url URL]
//                      [--language en] [--screenshot FILE [--after MS]]

#include "app/startup.h"
#include "core/appconfig.h"
#include "core/translationservice.h"
#include "net/systemproxy.h"
#include "player/mpvvideoitem.h"
#include "player/playerdemowindow.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Refers to the statically linked plugin so that the linker keeps it in the executable; without
// the two imports, the demo's QML could not resolve its Lumeno and Lumeno.Core imports.
Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

int main(int argc, char *argv[])
{
    Startup::setUpMalloc();
    // Must come before the first Qt Quick window is created, as the API cannot change after that.
    // Qt's default differs by platform, and the video item can draw only when the scene graph runs
    // on OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumeno-player-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a lesson of the platform's web origin in the client's player."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("config"), QStringLiteral("The client configuration (webOrigin, speedTestUrl)."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("lesson"), QStringLiteral("The lesson to open first (default lesson-1)."),
                      QStringLiteral("name"), QStringLiteral("lesson-1")});
    parser.addOption({QStringLiteral("url"), QStringLiteral("An HLS address to open instead of a lesson."),
                      QStringLiteral("address")});
    parser.addOption(
        {QStringLiteral("language"), QStringLiteral("ar or en, for this run only."), QStringLiteral("code")});
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Save a picture of the window once the video plays, then quit."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("after"), QStringLiteral("Milliseconds after the first frame (default 5000)."),
                      QStringLiteral("ms"), QStringLiteral("5000")});
    // Handles --help and unknown options by ending the process itself, so the code below runs only
    // with arguments that parsed.
    parser.process(app);

    // Has to succeed before webOrigin() is read for the lesson addresses. An empty string means
    // success; any other text is printed and ends the run with code 1.
    if (const QString error = AppConfig::instance().loadFromArguments(app.arguments()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The playlists and the read-out take the desktop's proxy, as in the client.
    SystemProxy::install();
    TranslationService::instance()->init();
    if (parser.isSet(QStringLiteral("language"))) {
        // For this run only: the client's saved choice is put back at the end.
        const QString saved = TranslationService::instance()->language();
        TranslationService::instance()->setLanguage(parser.value(QStringLiteral("language")));
        // The saved language is captured by value because the local variable is gone long before
        // aboutToQuit is emitted.
        QObject::connect(&app, &QCoreApplication::aboutToQuit,
                         [saved] { TranslationService::instance()->setLanguage(saved); });
    }
    Startup::loadTypeface();

    const QString origin = AppConfig::instance().webOrigin();
    QVariantList lessons;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("lesson-%1").arg(i);
        lessons.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("url"), origin + QStringLiteral("/media/hls/") + name + QStringLiteral("/index.m3u8")}});
    }
    // --url wins over --lesson. With --lesson lesson-2 the address equals the one built for the
    // second button, so that button is highlighted; an address outside the list opens just as
    // well, with no button highlighted.
    const QString firstUrl = parser.isSet(QStringLiteral("url")) ? parser.value(QStringLiteral("url"))
                                                                 : origin + QStringLiteral("/media/hls/")
            + parser.value(QStringLiteral("lesson")) + QStringLiteral("/index.m3u8");

    // Declared after app, so it is destroyed before it: the QML objects go while the application
    // object still exists.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Must precede loadData(): both are required properties of the window, and creating it without
    // them fails. The window opens firstUrl itself once it is completed.
    engine.setInitialProperties({{QStringLiteral("lessons"), lessons}, {QStringLiteral("firstUrl"), firstUrl}});
    engine.loadData(kPlayerDemoQml, QUrl(QStringLiteral("qrc:/demo/PlayerDemo.qml")));
    // loadData() returns nothing, so an empty list of root objects is the sign that the QML failed
    // to load.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    if (parser.isSet(QStringLiteral("screenshot"))) {
        const QString file = parser.value(QStringLiteral("screenshot"));
        const int after = parser.value(QStringLiteral("after")).toInt();
        auto *video = window->findChild<MpvVideoItem *>(QStringLiteral("videoOutput"));
        // Follows the first lesson's video item only, since a change of lesson creates a new
        // player. The window is the context object, so neither the slot nor the timer inside it
        // runs once the window is gone.
        QObject::connect(video, &MpvVideoItem::firstFrameDrawn, window, [window, file, after] {
            QTimer::singleShot(after, window, [window, file] {
                const bool saved = window->grabWindow().save(file);
                std::fprintf(stderr, saved ? "saved %s\n" : "could not save %s\n", qPrintable(file));
                // The exit code tells a calling script the outcome: 0 when the picture was
                // written, 1 when it was not.
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
        // A stream that never plays still ends the run.
        QTimer::singleShot(60000, window, [] {
            std::fprintf(stderr, "no video frame within 60 s\n");
            QCoreApplication::exit(2);
        });
    }
    return app.exec();
}
