/*
 * Carries one-line JSON calls between processes over a local socket. On the serving side, listen
 * claims the name if nobody answers on it, serve puts limits on each connection and feeds complete
 * lines to answer, and answer runs the handler and writes the reply. This happens on the event
 * loop, so a slow handler delays the other peers. On the calling side, call blocks on a socket of
 * its own until the reply line arrives.
 */
#include "localchannel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Its own category: the screen-capture sender builds this file without the client's logger.
Q_LOGGING_CATEGORY(lcChannel, "lumeno.channel")
} // namespace

LocalChannel::LocalChannel(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

LocalChannel::~LocalChannel()
{
    if (m_server.isListening())
        m_server.close();
}

QString LocalChannel::socketPath(const QString &name)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString dir = QDir(runtime).filePath(QStringLiteral("lumeno"));
    QDir().mkpath(dir);
    // Set at each call, because mkpath leaves the permissions of a directory that already exists
    // as they are.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(dir).filePath(name);
}

bool LocalChannel::listen(Handler handler)
{
    // Stored before the server listens, so the first call already finds it.
    m_handler = std::move(handler);
    const QString path = socketPath(m_name);
    // listen() would silently replace a live server's socket: ask first whether one answers.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        // A live server gets 200 ms to accept. When it does, this process must stop here, since
        // the next step deletes the socket file by its path.
        if (probe.waitForConnected(200)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(path); // a socket file left by a process that died
    // Has to come before listen, which applies the option as it creates the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path))
        return false;
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // Several peers may be waiting by the time the signal is handled, so the queue is emptied.
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    return true;
}

void LocalChannel::serve(QLocalSocket *socket)
{
    const auto close =
        [this, socket](const char *why) {
            qCWarning(lcChannel).noquote()
                << QStringLiteral("The %1 channel closed a connection: %2").arg(m_name, QLatin1String(why));
            socket->abort();
            socket->deleteLater();
        };
    // Too many at once: the oldest open one goes, so a caller that comes now (the guard's
    // sender) is still answered. The sockets are the server's children, oldest first,
    // until they are deleted.
    const auto open = m_server.findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly);
    // The new socket is already among the children: with 16 open, the next one makes 17 and the
    // first of the list goes.
    if (open.size() > kMaxConnections) {
        QLocalSocket *oldest = open.constFirst();
        qCWarning(lcChannel).noquote()
            << QStringLiteral("The %1 channel closed its oldest connection: too many at once").arg(m_name);
        // This object's handlers are cut first, so that aborting the socket cannot run them.
        // Removing the parent takes it out of the children at once, whereas deleteLater alone
        // would leave it to be counted again for the next connection in the same loop.
        oldest->disconnect(this);
        oldest->abort();
        oldest->setParent(nullptr);
        oldest->deleteLater();
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Nothing beyond one line's bound is taken from the peer.
    socket->setReadBufferSize(kMaxLineBytes);
    // A child of the socket, so it goes with it and cannot fire for a deleted connection.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->start(kIdleMs);
    connect(idle, &QTimer::timeout, socket, [close] { close("no call came in time"); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle, close] {
        while (socket->canReadLine()) {
            // Only a complete line restarts the wait. A peer that sends a line byte by byte is
            // still closed once kIdleMs has passed.
            idle->start(kIdleMs);
            const QByteArray line = socket->readLine();
            if (!answer(socket, line.trimmed()))
                qCWarning(lcChannel).noquote()
                    << QStringLiteral("The %1 channel ignored a line that is not a method call (%2 bytes)")
                           .arg(m_name)
                           .arg(line.size());
        }
        // What is left after the loop has no line end. At 64 KiB the read buffer is full, so the
        // rest of the line could not come in and the connection would only sit until the idle
        // timer.
        if (socket->bytesAvailable() >= kMaxLineBytes) {
            close("a line longer than the channel takes");
            return;
        }
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            close("the peer does not read its answers");
            return;
        }
        socket->flush();
    });
}

std::optional<LocalChannel::Call> LocalChannel::parseCall(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonObject call = document.object();
    // A missing "arguments" is accepted and reaches the handler as an undefined value; other
    // members of the object are ignored.
    if (!document.isObject() || !call.value(QLatin1String("method")).isString())
        return std::nullopt;
    return Call{call.value(QLatin1String("method")).toString(), call.value(QLatin1String("arguments"))};
}

bool LocalChannel::answer(QLocalSocket *socket, const QByteArray &line)
{
    const std::optional<Call> call = parseCall(line);
    if (!call) {
        socket->write(R"({"error":"not a method call"})"
                      "\n");
        return false;
    }
    // The reply is written after the handler returns and says only that it ran. A method name the
    // handler does not know is still answered with a null result.
    if (m_handler)
        m_handler(call->method, call->arguments);
    socket->write(R"({"result":null})"
                  "\n");
    return true;
}

QString LocalChannel::call(const QString &name, const QString &method, const QJsonValue &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return QStringLiteral("No running client answers on %1: %2").arg(name, socket.errorString());
    const QJsonObject call{{QStringLiteral("method"), method}, {QStringLiteral("arguments"), arguments}};
    socket.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        // The timeout holds for each wait, not for the whole call: connecting may take up to
        // timeoutMs, and each arrival of part of the reply starts a new wait.
        if (!socket.waitForReadyRead(timeoutMs))
            return QStringLiteral("The client did not answer: %1").arg(socket.errorString());
    }
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    if (answer.contains(QLatin1String("error")))
        return answer.value(QLatin1String("error")).toString();
    return {};
}
