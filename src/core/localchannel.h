#pragma once

#include <QJsonValue>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// A named channel of method calls between processes of the same user, over a local socket
// in the user's runtime directory (which only the user can enter; the socket itself is
// user-only too). Each call is one line of JSON, {"method": name, "arguments": any}, and
// is answered with one line, {"result": null}; a line that is no call is answered with
// {"error": ...} and a warning.
//
// What a peer can make the serving process spend is bounded: a line longer than
// kMaxLineBytes closes its connection (nothing more of it is read), as does a peer that
// sends no line for kIdleMs or leaves kMaxUnsentBytes of answers unread; beyond
// kMaxConnections open at once, a new connection is closed at once.
class LocalChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &method, const QJsonValue &arguments)>;

    static constexpr qint64 kMaxLineBytes = 64 * 1024;
    static constexpr qint64 kMaxUnsentBytes = 64 * 1024;
    static constexpr int kMaxConnections = 16;
    static constexpr int kIdleMs = 5000;

    explicit LocalChannel(QString name, QObject *parent = nullptr);
    ~LocalChannel() override;

    // The socket's path for a channel name.
    static QString socketPath(const QString &name);
    // Starts answering calls. False when another live process already serves the name
    // (its socket is never taken over) or the socket cannot be made.
    bool listen(Handler handler);
    bool isListening() const { return m_server.isListening(); }

    // One line read as a call: its method and arguments, or nothing when it is no call.
    struct Call {
        QString method;
        QJsonValue arguments;
    };
    static std::optional<Call> parseCall(const QByteArray &line);

    // Sends one call to the process serving the name and waits for its answer.
    // Returns an error text, empty on success.
    static QString call(const QString &name, const QString &method, const QJsonValue &arguments = {},
                        int timeoutMs = 3000);

private:
    void serve(class QLocalSocket *socket);
    // Answers one line; false when it was not a method call.
    bool answer(class QLocalSocket *socket, const QByteArray &line);

    QString m_name;
    QLocalServer m_server;
    Handler m_handler;
};
