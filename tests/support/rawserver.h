#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <functional>

// A TCP server on loopback that speaks HTTP only as far as the test writes it: it records
// when every connection was accepted and every byte that came on it, and does to each
// connection what the test says once a whole request has arrived: reset it, write bytes
// and close, write bytes and reset, or say nothing. With a certificate and key it speaks
// TLS first.
class RawServer : public QTcpServer {
    Q_OBJECT
public:
    struct Action {
        enum class Kind { Reset, Write, WriteThenReset, Silent };
        Kind kind = Kind::Reset;
        QByteArray bytes;
    };
    // Given the connection's number (from 0) and the request's bytes.
    using Script = std::function<Action(int, const QByteArray &)>;

    struct Connection {
        qint64 acceptedMs = 0; // since the server started
        QByteArray received; // every byte, as it came
        bool acted = false; // the script's action has been taken
        // The request head's header lines, in order, as (name, value).
        QList<QPair<QByteArray, QByteArray>> headers() const;
        QByteArray body() const;
    };

    explicit RawServer(QObject *parent = nullptr);
    quint16 port() const { return serverPort(); }
    QByteArray origin() const;
    void setScript(Script script) { m_script = std::move(script); }
    void useTls(const QSslCertificate &certificate, const QSslKey &key);

    QList<Connection> connections;

    // An answer's bytes: status line, Content-Type, Content-Length, the extra headers, body.
    static QByteArray answer(int status, const QByteArray &body, const QList<QByteArray> &extraHeaders = {});
    static Action reset() { return {Action::Kind::Reset, {}}; }
    static Action write(QByteArray bytes) { return {Action::Kind::Write, std::move(bytes)}; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onBytes(QTcpSocket *socket, int index);
    Script m_script;
    QElapsedTimer m_clock;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
