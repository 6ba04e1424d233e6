#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <functional>

// A small HTTP/1.1 server on loopback, in the test's own process, that records every
// request exactly as it arrived and answers as the test says: normally, never, by closing
// the connection before answering, or by cutting the body in the middle.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order they arrived
        QByteArray body;
        QByteArray raw;
        qint64 arrivedMs = 0; // since the server started
        QByteArray header(const QByteArray &name) const;
    };
    struct Reply {
        enum class Mode { Answer, NoAnswer, CloseWithoutAnswer, CutBody };
        Reply(int status = 200, QByteArray contentType = "application/json", QByteArray body = {},
              Mode mode = Mode::Answer, QList<QPair<QByteArray, QByteArray>> extraHeaders = {})
            : status(status), contentType(std::move(contentType)), body(std::move(body)), mode(mode),
              extraHeaders(std::move(extraHeaders))
        {}
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        Mode mode = Mode::Answer;
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
    };
    using Handler = std::function<Reply(const Request &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QByteArray origin() const { return "http://127.0.0.1:" + QByteArray::number(port()); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request with this status and JSON body.
    void answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json");

    QList<Request> requests;

    static Reply json(int status, const QByteArray &body) { return Reply{status, "application/json", body}; }
    // A port on which nothing listens.
    static quint16 closedPort();

private:
    void onConnection();
    QTcpServer m_server;
    Handler m_handler;
    QElapsedTimer m_clock;
};
