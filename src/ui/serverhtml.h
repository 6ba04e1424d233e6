#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

// HTML from the server (notification messages, article teasers and bodies). Before it is
// shown it goes through Qt's own rich-text parser, and every picture whose address is not
// an absolute http or https address is dropped (no file:, qrc:, data: or relative address, which would
// resolve against the client's own files). Links open in the system browser only when
// they are http or https.
class ServerHtml : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ServerHtml *create(QQmlEngine *, QJSEngine *) { return new ServerHtml; }

    static bool isWebAddress(const QUrl &url);
    // The HTML with only web pictures left, as Qt's rich text writes it back.
    Q_INVOKABLE static QString sanitize(const QString &html);
    // Opens a web link in the system browser; anything else is refused (false).
    Q_INVOKABLE static bool openLink(const QString &link);

private:
    ServerHtml() = default;
};
