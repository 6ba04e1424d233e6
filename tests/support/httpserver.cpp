/*
 * Plays a small HTTP server on the local machine that records each complete request and replies as
 * the current handler decides. Bytes gather in a buffer per connection until headers and body are
 * there; the request is then stored in requests before the handler runs. Besides plain answers, a
 * reply can stay silent, drop the connection or break off its body, so a client's error paths can
 * be tried. It works from the event loop of its thread, which must keep turning.
 */
#include "httpserver.h"

#include <QPointer>
#include <QTcpSocket>

// Names match without regard to case, and the first match wins; a missing header gives an empty
// value.
QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
    // No port is named, so the system picks a free one and servers can run side by side.
    m_server.listen(QHostAddress::LocalHost);
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    answer(200, "{}");
}

void TestHttpServer::answer(int status, const QByteArray &body, const QByteArray &contentType)
{
    // Captures copies, because the handler outlives the arguments.
    m_handler = [=](const Request &) { return Reply{status, contentType, body}; };
}

// Binds a free port and releases it again, so that a connection to it is refused as long as nobody
// else takes it.
quint16 TestHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void TestHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Shared with the lambda, which keeps it alive between reads.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
                if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // Waits for the rest of the body: with the blank line at 100 and a length of 20, 124
            // bytes are needed.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            request.raw = buffer->left(end + 4 + length);
            request.arrivedMs = m_clock.elapsed();
            buffer->remove(0, end + 4 + length);
            requests.append(request);

            const Reply reply = m_handler(request);
            switch (reply.mode) {
            // The socket stays open, so the client runs into its own time limit.
            case Reply::Mode::NoAnswer: return;
            case Reply::Mode::CloseWithoutAnswer: socket->abort(); return;
            case Reply::Mode::Answer:
            case Reply::Mode::CutBody: {
                const bool cut = reply.mode == Reply::Mode::CutBody;
                QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
                out += "Content-Type: " + reply.contentType + "\r\n";
                bool lengthGiven = false; // a reply may announce a length of its own
                for (const auto &[name, value] : reply.extraHeaders) {
                    out += name + ": " + value + "\r\n";
                    lengthGiven = lengthGiven || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
                }
                // A cut reply announces four times its size, 40 for 10 bytes, so the client
                // notices the missing rest.
                if (!lengthGiven)
                    out += "Content-Length: " + QByteArray::number(cut ? reply.body.size() * 4 : reply.body.size())
                        + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += reply.body;
                socket->write(out);
                // Needed before abort(), which discards unsent bytes; disconnectFromHost() sends
                // them first.
                socket->flush();
                if (cut)
                    socket->abort();
                else
                    socket->disconnectFromHost();
                return;
            }
            }
        });
    }
}
