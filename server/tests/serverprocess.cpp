/*
 * Runs the platform server as a child process for a test and talks to it over its console and
 * plain HTTP. Starting it reads the origin from the console, and the control calls build their
 * URLs on that origin, so they need a successful start first. The request queries all go through
 * one function that copies the server's log into a list kept here; counts, running numbers and the
 * wait for quiet are worked out from that list. The free functions at the end need no running
 * instance.
 */
#include "serverprocess.h"

#include <algorithm>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkReply>
#include <QTest>
#include <QThread>
#include <QTimer>

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QString &apiKey, const QStringList &arguments)
{
    // The running numbers belong to one server process, so the copied log starts afresh with each
    // start.
    m_seen.clear();
    m_seenSeq = 0;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets each test have a free port, which is known only once the server prints it.
    m_process.start(QStringLiteral(LUMENO_SERVER),
                    QStringList{QStringLiteral("--api-key"), apiKey, QStringLiteral("--port"), QStringLiteral("0"),
                                // a test killed on its time limit leaves no server behind
                                QStringLiteral("--exit-with-parent")}
                        + arguments);
    if (!m_process.waitForStarted(5000)) {
        qWarning() << "the server did not start:" << m_process.errorString();
        return false;
    }
    const QRegularExpressionMatch listening =
        waitForLine(QRegularExpression(QStringLiteral(R"(listening on (http://127\.0\.0\.1:(\d+)))")));
    if (!listening.hasMatch()) {
        qWarning().noquote() << "the server did not listen:" << console();
        return false;
    }
    m_origin = listening.captured(1);
    m_port = listening.captured(2).toInt();
    return true;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Gives the server five seconds to end by itself before it is killed.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString ServerProcess::console()
{
    // readAll empties the process's buffer, so the output is accumulated here and earlier lines
    // can still be matched later.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

QRegularExpressionMatch ServerProcess::waitForLine(const QRegularExpression &pattern, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(console());
        // Also returns without a match, on timeout or once the server has ended, so callers must
        // check hasMatch().
        if (match.hasMatch() || timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
            return match;
        // Waits in short slices so that the time limit and the process state are looked at again
        // even when nothing is printed.
        m_process.waitForReadyRead(50);
        QCoreApplication::processEvents();
    }
}

ServerProcess::Answer ServerProcess::control(const QByteArray &method, const QString &path,
                                             const nlohmann::ordered_json &body)
{
    // A null body, the default, is sent as no body at all rather than as the text "null".
    const PlainAnswer plain = plainRequest(method, m_origin + path, {},
                                           body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    Answer answer;
    answer.status = plain.status;
    // Parsing without exceptions: an answer that is not JSON becomes a discarded value, and the
    // status stays readable.
    answer.body = nlohmann::ordered_json::parse(plain.body.toStdString(), nullptr, false);
    return answer;
}

QList<nlohmann::ordered_json> ServerProcess::requests(const QString &pathPart)
{
    // Waits (a little) for requests whose answers are out but not yet logged.
    Answer answer = control("GET", QStringLiteral("/control/requests"));
    QElapsedTimer waited;
    waited.start();
    while (answer.body.value("unlogged", 0) > 0 && waited.elapsed() < 1000) {
        QThread::msleep(5);
        answer = control("GET", QStringLiteral("/control/requests"));
    }
    // The server lists only its latest requests; everything listed is kept here by running
    // number, so counts and their differences hold however many requests came before.
    for (const auto &request : answer.body["requests"]) {
        const qint64 seq = request["seq"].get<qint64>();
        // Successive listings overlap; entries already copied are skipped, so none is counted
        // twice.
        if (seq <= m_seenSeq)
            continue;
        // Running numbers have no gaps in an unbroken copy. With 40 copied last and 44 listed
        // next, 44 - 40 - 1 = 3 requests were dropped from the listing before they could be
        // copied.
        if (seq != m_seenSeq + 1)
            qWarning() << "The server's request log moved on past" << seq - m_seenSeq - 1 << "requests unseen";
        m_seen.append(request);
        m_seenSeq = seq;
    }
    QList<nlohmann::ordered_json> found;
    for (const auto &request : std::as_const(m_seen)) {
        if (QString::fromStdString(request["path"].get<std::string>()).contains(pathPart))
            found.append(request);
    }
    return found;
}

qint64 ServerProcess::lastSeq()
{
    qint64 last = 0;
    // An empty text is contained in every path, so this covers the whole log, control requests
    // included.
    for (const auto &request : requests(QString()))
        last = std::max(last, request["seq"].get<qint64>());
    return last;
}

void ServerProcess::waitUntilQuiet(int quietMs, int timeoutMs)
{
    // The client's requests only: the test's own control requests are listed too.
    const auto lastClientSeq = [this] {
        qint64 last = 0;
        // Polling adds control requests to the log; counting them would make the log look busy
        // forever.
        for (const auto &request : requests(QStringLiteral("/api/")))
            last = std::max(last, request["seq"].get<qint64>());
        return last;
    };
    QElapsedTimer total;
    total.start();
    qint64 seen = lastClientSeq();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMs && total.elapsed() < timeoutMs) {
        // qWait runs the event loop, so a client in the test's own process can go on sending
        // during the wait.
        QTest::qWait(50);
        const qint64 now = lastClientSeq();
        if (now != seen) {
            seen = now;
            // Each new request begins the quiet period again: with 300 ms asked for, one noticed
            // at 200 ms moves the earliest end to about 500 ms. The total timer is not restarted,
            // so steady traffic cannot hold the test past its limit.
            quiet.restart();
        }
    }
}

QStringList ServerProcess::apiTargetsSince(qint64 seq, const QString &pathPart)
{
    QStringList targets;
    for (const auto &request : requests(pathPart)) {
        // Strictly greater, so a number taken from lastSeq() before a step leaves out everything
        // listed up to then.
        if (request["seq"].get<qint64>() > seq)
            targets << QString::fromStdString(request["target"].get<std::string>())
                           .remove(QStringLiteral("/api/development/"));
    }
    return targets;
}

bool writeDemoPictures(const QString &media)
{
    QProcess manifest;
    manifest.start(QStringLiteral(LUMENO_SERVER), {QStringLiteral("--media-manifest")});
    if (!manifest.waitForFinished(10000) || manifest.exitCode() != 0)
        return false;
    QDir(media).mkpath(QStringLiteral("images"));
    int written = 0;
    for (const QByteArray &line : manifest.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Other kinds of manifest lines, and the empty piece after the last newline, are passed
        // over.
        if (fields.size() < 5 || fields[0] != "image")
            continue;
        QImage picture(64, 48, QImage::Format_RGB32);
        // The fifth field is a hexadecimal RGB colour: "ff8000" fills the picture with red 255,
        // green 128, blue 0. Trimming drops a line-end character that would make the number
        // unreadable.
        picture.fill(QColor::fromRgb(fields[4].trimmed().toUInt(nullptr, 16)));
        if (!picture.save(media + QStringLiteral("/images/") + QString::fromUtf8(fields[1])))
            return false;
        ++written;
    }
    // A manifest that names no pictures counts as a failure.
    return written > 0;
}

PlainAnswer plainRequest(const QByteArray &method, const QString &url,
                         const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // A redirect is reported with its own status instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    // The finished signal comes through the event loop, so connecting after the request is sent
    // does not miss it.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait, so a server that never answers cannot hang the test.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    PlainAnswer answer;
    answer.elapsedMs = timer.elapsed();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    delete reply;
    return answer;
}
