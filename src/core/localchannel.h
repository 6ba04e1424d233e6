#pragma once

#include <QJsonValue>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// A named channel of method calls between processes of the same user, over a local socket
// in the user's runtime directory (which only the user can enter; the socket itself is
// user-only too). Each call is one line of JSON, {"method": name, "arguments": any}, and
// is answered with one line, {"result": null}.
class LocalChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &method, const QJsonValue &arguments)>;

    explicit LocalChannel(QString name, QObject *parent = nullptr);
    ~LocalChannel() override;

    // The socket's path for a channel name.
    static QString socketPath(const QString &name);
    // Starts answering calls. False when another live process already serves the name
    // (its socket is never taken over) or the socket cannot be made.
    bool listen(Handler handler);
    bool isListening() const { return m_server.isListening(); }

    // Sends one call to the process serving the name and waits for its answer.
    // Returns an error text, empty on success.
    static QString call(const QString &name, const QString &method, const QJsonValue &arguments = {},
                        int timeoutMs = 3000);

private:
    QString m_name;
    QLocalServer m_server;
    Handler m_handler;
};
