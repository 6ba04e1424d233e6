/*
 * Accepts connections on loopback, gathers each one's bytes until a whole request is there, and
 * then takes the script's action on it once. incomingConnection adds an entry to connections and
 * ties the socket to it by index; onBytes appends to that entry and decides when to act. Call
 * useTls before a client connects, because the key is looked at when the connection is accepted,
 * while the script is looked up only when a request is complete.
 */
#include "rawserver.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <sys/socket.h>

namespace {
// Closes the connection with a reset (RST), not an orderly close.
void resetConnection(QTcpSocket *socket)
{
    // Lingering switched on with a time of zero makes the close send RST instead of FIN. It has to
    // be set before abort() closes the descriptor.
    linger option{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    socket->abort();
    socket->deleteLater();
}

qsizetype headEnd(const QByteArray &bytes)
{
    // Gives the offset of the first body byte, or -1 while the head is unfinished. For "GET /
    // HTTP/1.1\r\n\r\n" the blank line is found at 14, so the result is 18.
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    return end < 0 ? -1 : end + 4;
}
} // namespace

QList<QPair<QByteArray, QByteArray>> RawServer::Connection::headers() const
{
    QList<QPair<QByteArray, QByteArray>> found;
    const qsizetype end = headEnd(received);
    const QList<QByteArray> lines = received.left(end < 0 ? received.size() : end - 4).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            found.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return found;
}

QByteArray RawServer::Connection::body() const
{
    const qsizetype end = headEnd(received);
    return end < 0 ? QByteArray() : received.mid(end);
}

RawServer::RawServer(QObject *parent) : QTcpServer(parent)
{
    m_clock.start();
    listen(QHostAddress::LocalHost);
}

QByteArray RawServer::origin() const
{
    return (m_key.isNull() ? "http" : "https") + QByteArray("://127.0.0.1:") + QByteArray::number(port());
}

void RawServer::useTls(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
}

QByteArray RawServer::answer(int status, const QByteArray &body, const QList<QByteArray> &extraHeaders)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray &header : extraHeaders)
        bytes += header + "\r\n";
    return bytes + "\r\n" + body;
}

void RawServer::incomingConnection(qintptr descriptor)
{
    // The index stays right while the list grows; a reference kept in the lambda below could
    // dangle after a later append.
    const int index = int(connections.size());
    connections.append(Connection{m_clock.elapsed(), {}});
    QTcpSocket *socket = nullptr;
    if (!m_key.isNull()) {
        auto *tls = new QSslSocket(this);
        tls->setSocketDescriptor(descriptor);
        // The configuration is a copy, so it must be set back, and before the handshake starts.
        QSslConfiguration configuration = tls->sslConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(m_key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(configuration);
        connect(tls, &QSslSocket::sslErrors, tls, [tls] { tls->ignoreSslErrors(); });
        tls->startServerEncryption();
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { onBytes(socket, index); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void RawServer::onBytes(QTcpSocket *socket, int index)
{
    Connection &connection = connections[index];
    // Bytes that come after the action are still recorded.
    connection.received += socket->readAll();
    if (connection.acted)
        return;
    const qsizetype end = headEnd(connection.received);
    if (end < 0)
        return;
    // Whole once the body announced by Content-Length has come (none for a GET).
    qsizetype length = 0;
    for (const auto &[name, value] : connection.headers()) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // With a head of 60 bytes and a Content-Length of 5, nothing happens before 65 bytes are in.
    if (connection.received.size() < end + length)
        return;
    connection.acted = true;
    // Without a script every whole request is answered by a reset.
    const Action action = m_script ? m_script(index, connection.received) : reset();
    switch (action.kind) {
    case Action::Kind::Reset: resetConnection(socket); break;
    case Action::Kind::Write:
        socket->write(action.bytes);
        // The close waits until the pending bytes are written.
        socket->disconnectFromHost();
        break;
    case Action::Kind::WriteThenReset:
        socket->write(action.bytes);
        socket->flush();
        // abort() drops whatever the socket still buffers, so the bytes get up to a second to go
        // out first.
        socket->waitForBytesWritten(1000);
        resetConnection(socket);
        break;
    case Action::Kind::Silent: break;
    }
}
