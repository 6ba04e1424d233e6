/*
 * Shows one QML window in the Cairo typeface and logs two lines once its first frame has been
 * swapped, then stays in the event loop. Fonts are registered and set before the QML is loaded, so
 * its text is laid out with them from the start.
 */
#include <QDebug>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The client's typeface, loaded and set as the client sets it.
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("Cairo_*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    QFont font(QStringLiteral("Cairo"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);

    QQmlApplicationEngine engine;
    // Initial properties apply while the root object is created, so they must be set before
    // load().
    if (QCoreApplication::arguments().contains(QStringLiteral("--picture")))
        engine.setInitialProperties({{QStringLiteral("picture"), true}});
    engine.load(QUrl(QStringLiteral("qrc:/BareWindow/bare/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    // The first frame holds the form with its text: both end points are logged.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            // frameSwapped comes with each frame, so the flag lets only the first be logged.
            static bool first = true;
            if (first) {
                first = false;
                qInfo("First frame drawn");
                qInfo("Login form drawn");
            }
        },
        Qt::QueuedConnection);
    return app.exec();
}
