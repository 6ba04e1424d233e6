#include "pdfdownload.h"

#include "core/connectivity.h"
#include "core/logger.h"
#include "net/curlhttp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kProgressIntervalMs = 100;
constexpr int kMaxRedirects = 10;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// "bytes FIRST-LAST/SIZE": FIRST and SIZE (-1 for "*"); false when it does not read so.
bool parseContentRange(const QByteArray &value, qint64 &first, qint64 &size)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    const qsizetype dash = text.indexOf('-');
    const qsizetype slash = text.indexOf('/');
    if (dash < 0 || slash < dash)
        return false;
    bool ok = false;
    first = text.mid(6, dash - 6).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    const QByteArray whole = text.mid(slash + 1).trimmed();
    size = whole == "*" ? -1 : whole.toLongLong(&ok);
    return ok;
}

bool replacedInFileName(char32_t c)
{
    return c == U'/' || c == U'\\' || c == 0 || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

} // namespace

PdfDownload::PdfDownload(QObject *parent) : QObject(parent)
{
    // A precise timer: a coarse one may end up to 5 % early, shorter than the back-off.
    m_backOff.setTimerType(Qt::PreciseTimer);
    m_backOff.setSingleShot(true);
    connect(&m_backOff, &QTimer::timeout, this, &PdfDownload::runAttempt);
}

PdfDownload::~PdfDownload()
{
    cancel();
}

QString PdfDownload::fileNameFor(const QString &title, int nameMax)
{
    QString stem;
    stem.reserve(title.size());
    for (const char32_t c : title.toUcs4()) {
        if (replacedInFileName(c))
            stem += QLatin1Char('_');
        else
            stem += QString::fromUcs4(&c, 1);
    }
    if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
        stem = QStringLiteral("_");
    const QString suffix = QStringLiteral(".pdf");
    const qsizetype budget = qMax(1, nameMax) - suffix.toUtf8().size();
    if (stem.toUtf8().size() > budget) {
        // Cut at the last grapheme boundary that fits, so no letter is split.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stem);
        qsizetype cut = 0;
        qsizetype bytes = 0;
        qsizetype previous = 0;
        while (true) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0)
                break;
            bytes += stem.mid(previous, next - previous).toUtf8().size();
            if (bytes > budget)
                break;
            cut = next;
            previous = next;
        }
        stem.truncate(cut);
        if (stem.isEmpty())
            stem = QStringLiteral("_");
    }
    return stem + suffix;
}

QString PdfDownload::documentsDirectory()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (directory.isEmpty() || !QDir().mkpath(directory))
        return {};
    return directory;
}

// ---- The transfer, on the download's own thread ----------------------------------------

// How one try ended.
struct PdfDownload::AttemptEnd {
    enum class Kind { Saved, Broken, Failed, Stopped };
    Kind kind = Kind::Failed;
    QString error;
};

// The file being fetched, across its tries: the temporary file, the bytes in it and what
// the first answer said of the file. attempt() works on a try's thread, in libcurl's own
// loop (no event loop there); between tries only the owner touches it. Results reach the
// owner through its event queue, and stop once stop() has run.
class PdfTransfer {
public:
    PdfTransfer(PdfDownload *owner, const QUrl &url, const QString &directory, const QString &targetPath,
                std::chrono::milliseconds stallTimeout)
        : m_owner(owner), m_url(url), m_directory(directory), m_targetPath(targetPath), m_stallTimeout(stallTimeout)
    {}

    PdfDownload::AttemptEnd attempt();
    // From the owner's thread: the exchange ends at once, and nothing is reported after it.
    void stop()
    {
        m_stopped = true;
        m_http.cancel();
    }
    qint64 received() const { return m_received; }
    template <typename F>
    void report(F &&deliver)
    {
        if (m_stopped)
            return;
        QMetaObject::invokeMethod(m_owner, std::forward<F>(deliver), Qt::QueuedConnection);
    }

private:
    void onHead(int status, const QByteArray &reason, const CurlHttp::HeaderList &headers);
    bool onBody(const char *data, qsizetype size);
    PdfDownload::AttemptEnd finish();
    void reportProgress(bool force);
    static PdfDownload::AttemptEnd ended(PdfDownload::AttemptEnd::Kind kind, const QString &error = {})
    {
        return {kind, error};
    }

    PdfDownload *m_owner;
    const QUrl m_url; // the address asked for
    const QString m_directory;
    const QString m_targetPath;
    const std::chrono::milliseconds m_stallTimeout;
    std::atomic<bool> m_stopped{false};
    CurlHttp::Blocking m_http;
    std::unique_ptr<QTemporaryFile> m_temporary;
    // What the answer that began the file said: its strong ETag, else its Last-Modified
    // (empty: the file cannot be resumed, only fetched again), and its size.
    QByteArray m_validator;
    qint64 m_total = -1;
    qint64 m_received = 0; // bytes in the temporary file
    // Of the exchange under way.
    qint64 m_asked = -1; // the first byte asked for with Range, -1 for the whole file
    int m_status = 0;
    QByteArray m_location;
    QString m_error;
    QElapsedTimer m_sinceProgress;
};

PdfDownload::AttemptEnd PdfTransfer::attempt()
{
    using Kind = PdfDownload::AttemptEnd::Kind;
    if (!m_temporary) {
        m_temporary =
            std::make_unique<QTemporaryFile>(QDir(m_directory).filePath(QStringLiteral(".lumeno-pdf-XXXXXX.part")));
        if (!m_temporary->open()) {
            const QString error = m_temporary->errorString();
            m_temporary.reset();
            return ended(Kind::Failed, error);
        }
    }
    if (!m_temporary->seek(m_received))
        return ended(Kind::Failed, m_temporary->errorString());
    m_sinceProgress.start();
    CurlHttp::AnswerHandlers handlers;
    handlers.head = [this](int status, const QByteArray &reason, const CurlHttp::HeaderList &headers) {
        onHead(status, reason, headers);
    };
    handlers.body = [this](const char *data, qsizetype size) { return onBody(data, size); };
    QUrl current = m_url; // the address of this exchange, after redirects
    for (int redirects = 0;; ++redirects) {
        m_status = 0;
        m_location.clear();
        m_error.clear();
        CurlHttp::Request request;
        request.method = "GET";
        request.url = current.toEncoded();
        request.timeout = std::chrono::milliseconds(0);
        request.stallTimeout = m_stallTimeout;
        request.decodeContent = false;
        // The rest of the file, if it is still the one begun; else all of it.
        m_asked = m_received > 0 && !m_validator.isEmpty() ? m_received : -1;
        if (m_asked >= 0) {
            request.headers.append({"Range", "bytes=" + QByteArray::number(m_asked) + '-'});
            request.headers.append({"If-Range", m_validator});
        }
        const CurlHttp::Outcome outcome = m_http.run(std::move(request), handlers);
        if (m_stopped)
            return ended(Kind::Stopped);
        if (!m_error.isEmpty())
            return ended(Kind::Failed, m_error);
        switch (outcome.failure) {
        case CurlHttp::Outcome::Failure::None: break;
        case CurlHttp::Outcome::Failure::Connect:
        case CurlHttp::Outcome::Failure::Timeout:
        case CurlHttp::Outcome::Failure::CutAnswer: return ended(Kind::Broken, outcome.error);
        case CurlHttp::Outcome::Failure::Other:
            // A GET changes nothing on the server: one closed before its answer is sent again.
            return ended(outcome.closedBeforeAnswer ? Kind::Broken : Kind::Failed, outcome.error);
        }
        if (outcome.status < 300 || outcome.status > 399 || m_location.isEmpty())
            return finish();
        const QUrl target = current.resolved(QUrl::fromEncoded(m_location));
        if (redirects == kMaxRedirects)
            return ended(Kind::Failed, QStringLiteral("too many redirects"));
        // Away from the file's origin only over https.
        if (target.scheme() != QLatin1String("https") && !sameOrigin(target, m_url))
            return ended(Kind::Failed, QStringLiteral("redirect to %1 refused").arg(target.toDisplayString()));
        current = target;
    }
}

void PdfTransfer::onHead(int status, const QByteArray &reason, const CurlHttp::HeaderList &headers)
{
    m_status = status;
    qint64 length = -1;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentRange;
    for (const auto &[name, value] : headers) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0)
            m_location = value;
        else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
        else if (name.compare("ETag", Qt::CaseInsensitive) == 0)
            etag = value.trimmed();
        else if (name.compare("Last-Modified", Qt::CaseInsensitive) == 0)
            lastModified = value.trimmed();
        else if (name.compare("Content-Range", Qt::CaseInsensitive) == 0)
            contentRange = value;
    }
    if (status >= 300 && status <= 399 && !m_location.isEmpty())
        return;
    if (status >= 200 && status <= 299 && status != 206) {
        // The whole file from its first byte: what is kept from before goes.
        if (m_received > 0) {
            if (!m_temporary->resize(0) || !m_temporary->seek(0)) {
                m_error = m_temporary->errorString();
                return;
            }
            m_received = 0;
        }
        m_total = length;
        // A weak tag cannot make a range conditional; a date can.
        m_validator = !etag.isEmpty() && !etag.startsWith("W/") ? etag : lastModified;
        reportProgress(true); // the size is known from here on
        return;
    }
    if (status == 206 && m_asked >= 0) {
        qint64 first = -1;
        qint64 size = -1;
        if (!parseContentRange(contentRange, first, size) || first != m_asked
            || (m_total >= 0 && size >= 0 && size != m_total)) {
            m_error =
                QStringLiteral("the server sent another part of the file (%1)")
                    .arg(QString::fromLatin1(contentRange.isEmpty() ? QByteArray("no Content-Range") : contentRange));
            return;
        }
        if (m_total < 0)
            m_total = size;
        reportProgress(true);
        return;
    }
    // An error page is not the file: none of it is written.
    m_error = QStringLiteral("HTTP %1 %2").arg(status).arg(QString::fromLatin1(reason)).trimmed();
}

bool PdfTransfer::onBody(const char *data, qsizetype size)
{
    // A redirect's or an error page's body is read and dropped.
    if (m_status < 200 || m_status > 299 || !m_error.isEmpty())
        return true;
    if (m_temporary->write(data, size) != size) {
        m_error = m_temporary->errorString();
        return false;
    }
    m_received += size;
    reportProgress(false);
    return true;
}

PdfDownload::AttemptEnd PdfTransfer::finish()
{
    using Kind = PdfDownload::AttemptEnd::Kind;
    if (m_total >= 0 && m_total != m_received)
        return ended(Kind::Broken,
                     QStringLiteral("the file arrived incomplete (%1 of %2 bytes)").arg(m_received).arg(m_total));
    if (!m_temporary->flush())
        return ended(Kind::Failed, m_temporary->errorString());
    const QString temporaryPath = m_temporary->fileName();
    // A temporary file is the owner's alone; the saved document gets the usual rights.
    m_temporary->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                | QFileDevice::ReadOther);
    m_temporary->close();
    // rename() replaces the target in one step: readers see the old file or the new one.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0)
        return ended(Kind::Failed, QString::fromLocal8Bit(std::strerror(errno)));
    m_temporary->setAutoRemove(false);
    m_temporary.reset();
    m_total = m_received;
    reportProgress(true);
    return ended(Kind::Saved);
}

void PdfTransfer::reportProgress(bool force)
{
    if (!force && m_sinceProgress.elapsed() < kProgressIntervalMs)
        return;
    m_sinceProgress.restart();
    report([owner = m_owner, received = m_received, total = m_total] {
        if (owner->m_running)
            emit owner->progress(received, total);
    });
}

// ---- PdfDownload -------------------------------------------------------------------------

void PdfDownload::start(const QUrl &url, const QString &directory, const QString &title)
{
    if (m_started)
        return;
    m_started = true;
    m_running = true;
    if (directory.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_running)
                    return;
                m_running = false;
                emit failed(QStringLiteral("no documents directory"));
            },
            Qt::QueuedConnection);
        return;
    }
    m_targetPath = QDir(directory).filePath(fileNameFor(title));
    m_transfer = std::make_unique<PdfTransfer>(this, url, directory, m_targetPath, m_policy.stallTimeout);
    m_tries = 0;
    m_furthest = 0;
    runAttempt();
}

void PdfDownload::resume()
{
    if (!m_resumable || !m_transfer)
        return;
    m_resumable = false;
    m_running = true;
    m_tries = 0;
    m_furthest = m_transfer->received();
    runAttempt();
}

void PdfDownload::runAttempt()
{
    m_thread.reset(QThread::create([this, transfer = m_transfer.get()] {
        const AttemptEnd end = transfer->attempt();
        transfer->report([this, end] { attemptEnded(end); });
    }));
    m_thread->setObjectName(QStringLiteral("pdf-download"));
    m_thread->start();
}

bool PdfDownload::hostOffline() const
{
    return ConnectivityService::instance().current().contains(ConnectivityResult::none);
}

void PdfDownload::attemptEnded(const AttemptEnd &end)
{
    if (!m_running)
        return;
    // The try's thread has nothing left to do.
    m_thread->wait();
    m_thread.reset();
    switch (end.kind) {
    case AttemptEnd::Kind::Stopped: return;
    case AttemptEnd::Kind::Saved:
        m_running = false;
        m_transfer.reset();
        emit saved(m_targetPath);
        return;
    case AttemptEnd::Kind::Failed:
        m_running = false;
        m_transfer.reset(); // removes the temporary file
        emit failed(end.error);
        return;
    case AttemptEnd::Kind::Broken: break;
    }
    const qint64 received = m_transfer->received();
    qCDebug(lcNet).noquote() << "The PDF download broke at" << received << "bytes:" << end.error;
    if (received > m_furthest) {
        // A try that brought new bytes: the next round of tries starts afresh.
        m_furthest = received;
        m_tries = 0;
    }
    if (hostOffline()) {
        emit waitingForConnection();
        m_connectivity = connect(&ConnectivityService::instance(), &ConnectivityService::connectivityChanged, this,
                                 [this](const QList<ConnectivityResult> &results) {
                                     if (results.contains(ConnectivityResult::none))
                                         return;
                                     stopWaiting();
                                     runAttempt();
                                 });
        return;
    }
    if (m_tries >= m_policy.retries) {
        m_running = false;
        m_resumable = true;
        emit failed(end.error);
        return;
    }
    ++m_tries;
    const auto wait = RestApiService::delayFor(m_tries, QRandomGenerator::global()->generateDouble(), m_policy.backOff);
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wait);
    emit retrying(m_tries, waitMs.count());
    m_backOff.start(waitMs);
}

void PdfDownload::stopWaiting()
{
    m_backOff.stop();
    if (m_connectivity)
        disconnect(m_connectivity);
    m_connectivity = {};
}

void PdfDownload::stopTransfer()
{
    m_running = false;
    m_resumable = false;
    stopWaiting();
    if (m_transfer)
        m_transfer->stop();
    // The exchange and the temporary file are gone when the thread has ended.
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    m_transfer.reset();
}

void PdfDownload::cancel()
{
    stopTransfer();
}
