#include "localchannel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>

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
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(dir).filePath(name);
}

bool LocalChannel::listen(Handler handler)
{
    m_handler = std::move(handler);
    const QString path = socketPath(m_name);
    // listen() would silently replace a live server's socket: ask first whether one answers.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(path); // a socket file left by a process that died
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path))
        return false;
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    QJsonParseError error;
                    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
                    const QJsonObject call = document.object();
                    if (!document.isObject() || !call.value(QLatin1String("method")).isString()) {
                        socket->write(R"({"error":"not a method call"})" "\n");
                        continue;
                    }
                    if (m_handler)
                        m_handler(call.value(QLatin1String("method")).toString(), call.value(QLatin1String("arguments")));
                    socket->write(R"({"result":null})" "\n");
                }
                socket->flush();
            });
        }
    });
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
        if (!socket.waitForReadyRead(timeoutMs))
            return QStringLiteral("The client did not answer: %1").arg(socket.errorString());
    }
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    if (answer.contains(QLatin1String("error")))
        return answer.value(QLatin1String("error")).toString();
    return {};
}
