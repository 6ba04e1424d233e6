#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The real local platform server, started as a process on a free loopback port for the
// length of a test. Its console is collected, so a test can read what it printed (the
// one-time codes) and check what it must never print.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();

    // Starts the server with the API key and the extra arguments; false (with a test
    // warning) when it does not come up.
    bool start(const QString &apiKey, const QStringList &arguments = {});
    void stop();

    QString origin() const { return m_origin; }
    QString apiBase() const { return m_origin + QStringLiteral("/api/development/"); }
    int port() const { return m_port; }

    // Everything the server printed so far.
    QString console();
    // Waits until the console shows a line matching the pattern; returns its match.
    QRegularExpressionMatch waitForLine(const QRegularExpression &pattern, int timeoutMs = 5000);

    // A request to the control endpoint (the fault switches); returns status and body.
    struct Answer {
        int status = 0;
        nlohmann::ordered_json body;
    };
    Answer control(const QByteArray &method, const QString &path, const nlohmann::ordered_json &body = nullptr);
    // The logged requests whose path contains the text, oldest first, once every answered
    // request is listed: all of them since the start, though the server lists only its
    // latest. Each carries "seq", its running number in the server's log.
    QList<nlohmann::ordered_json> requests(const QString &pathPart);
    // How many requests with this path (a part of it) the server has logged.
    int requestCount(const QString &pathPart) { return int(requests(pathPart).size()); }
    // The running number of the newest request the server has listed (0 for none).
    qint64 lastSeq();
    // Waits, the client's events running, until no request has come for quietMs (at most
    // timeoutMs): what an earlier step set going (a language switch's refetches) has ended.
    void waitUntilQuiet(int quietMs = 300, int timeoutMs = 5000);
    // The targets (path and query, less the API base) of the API requests whose path
    // contains the text, listed after a running number, oldest first.
    QStringList apiTargetsSince(qint64 seq, const QString &pathPart = QStringLiteral("/api/development/"));

private:
    QProcess m_process;
    QString m_origin;
    int m_port = 0;
    QList<nlohmann::ordered_json> m_seen; // every listed request so far, by running number
    qint64 m_seenSeq = 0;
    QByteArray m_output;
};

// Writes every picture of the server's media manifest into media/images as a plain
// coloured square, so that screens showing the demo's pictures load them all.
bool writeDemoPictures(const QString &media);

// A plain HTTP request, without the platform's headers: status, body and the time it took.
struct PlainAnswer {
    int status = 0;
    int error = 0; // QNetworkReply::NetworkError
    QByteArray body;
    QByteArray contentType;
    qint64 elapsedMs = 0;
};
PlainAnswer plainRequest(const QByteArray &method, const QString &url,
                         const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {});
