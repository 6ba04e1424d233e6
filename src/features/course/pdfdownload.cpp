#include "pdfdownload.h"

#include "core/logger.h"
#include "net/curlhttp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

bool replacedInFileName(char32_t c)
{
    return c == U'/' || c == U'\\' || c == 0 || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

} // namespace

PdfDownload::PdfDownload(QObject *parent) : QObject(parent) {}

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

// run() works on the download's thread from the start to the end of the download, in
// libcurl's own loop (no event loop there); results reach the owner through its event queue,
// and stop once stop() has run.
class PdfTransfer {
public:
    PdfTransfer(PdfDownload *owner, const QUrl &url, const QString &directory, const QString &targetPath)
        : m_owner(owner), m_url(url), m_directory(directory), m_targetPath(targetPath)
    {}

    void run();
    // From the owner's thread: the exchange ends at once, and nothing is reported after it.
    // The temporary file is removed by run() on its way out.
    void stop()
    {
        m_stopped = true;
        m_http.cancel();
    }

private:
    void onHead(int status, const QByteArray &reason, const CurlHttp::HeaderList &headers);
    bool onBody(const char *data, qsizetype size);
    void finish();
    void fail(const QString &error);
    void reportProgress(bool force);
    template <typename F>
    void report(F &&deliver)
    {
        if (m_stopped)
            return;
        QMetaObject::invokeMethod(m_owner, std::forward<F>(deliver), Qt::QueuedConnection);
    }

    PdfDownload *m_owner;
    const QUrl m_url; // the address asked for
    const QString m_directory;
    const QString m_targetPath;
    std::atomic<bool> m_stopped{false};
    CurlHttp::Blocking m_http;
    std::unique_ptr<QTemporaryFile> m_temporary;
    int m_status = 0;
    QByteArray m_location;
    QString m_error;
    qint64 m_received = 0;
    qint64 m_total = -1;
    QElapsedTimer m_sinceProgress;
};

void PdfTransfer::run()
{
    m_temporary =
        std::make_unique<QTemporaryFile>(QDir(m_directory).filePath(QStringLiteral(".lumeno-pdf-XXXXXX.part")));
    if (!m_temporary->open())
        return fail(m_temporary->errorString());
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
        CurlHttp::Request request;
        request.method = "GET";
        request.url = current.toEncoded();
        request.timeout = std::chrono::milliseconds(0);
        request.decodeContent = false;
        const CurlHttp::Outcome outcome = m_http.run(std::move(request), handlers);
        if (m_stopped)
            return m_temporary.reset(); // removes the temporary file
        if (!m_error.isEmpty())
            return fail(m_error);
        if (outcome.failure != CurlHttp::Outcome::Failure::None)
            return fail(outcome.error);
        if (outcome.status < 300 || outcome.status > 399 || m_location.isEmpty())
            return finish();
        const QUrl target = current.resolved(QUrl::fromEncoded(m_location));
        if (redirects == kMaxRedirects)
            return fail(QStringLiteral("too many redirects"));
        // Away from the file's origin only over https.
        if (target.scheme() != QLatin1String("https") && !sameOrigin(target, m_url))
            return fail(QStringLiteral("redirect to %1 refused").arg(target.toDisplayString()));
        current = target;
    }
}

void PdfTransfer::onHead(int status, const QByteArray &reason, const CurlHttp::HeaderList &headers)
{
    m_status = status;
    for (const auto &[name, value] : headers) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0)
            m_location = value;
        else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 && status >= 200 && status <= 299)
            m_total = value.toLongLong();
    }
    const bool redirect = status >= 300 && status <= 399 && !m_location.isEmpty();
    // An error page is not the file: none of it is written.
    if (!redirect && (status < 200 || status > 299))
        m_error = QStringLiteral("HTTP %1 %2").arg(status).arg(QString::fromLatin1(reason)).trimmed();
    else if (!redirect)
        reportProgress(true); // the size is known from here on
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

void PdfTransfer::finish()
{
    if (m_total >= 0 && m_total != m_received)
        return fail(QStringLiteral("the file arrived incomplete (%1 of %2 bytes)").arg(m_received).arg(m_total));
    if (!m_temporary->flush())
        return fail(m_temporary->errorString());
    const QString temporaryPath = m_temporary->fileName();
    // A temporary file is the owner's alone; the saved document gets the usual rights.
    m_temporary->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                | QFileDevice::ReadOther);
    m_temporary->close();
    // rename() replaces the target in one step: readers see the old file or the new one.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_temporary->setAutoRemove(false);
    m_temporary.reset();
    m_total = m_received;
    reportProgress(true);
    report([owner = m_owner, path = m_targetPath] {
        if (!owner->m_running)
            return;
        owner->stopTransfer();
        emit owner->saved(path);
    });
}

void PdfTransfer::fail(const QString &error)
{
    m_temporary.reset(); // removes the temporary file
    report([owner = m_owner, error] {
        if (!owner->m_running)
            return;
        owner->stopTransfer();
        emit owner->failed(error);
    });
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
    m_transfer = std::make_unique<PdfTransfer>(this, url, directory, m_targetPath);
    m_thread.reset(QThread::create([transfer = m_transfer.get()] { transfer->run(); }));
    m_thread->setObjectName(QStringLiteral("pdf-download"));
    m_thread->start();
}

void PdfDownload::stopTransfer()
{
    m_running = false;
    if (!m_thread)
        return;
    // The exchange and the temporary file are gone when the thread has ended.
    m_transfer->stop();
    m_thread->wait();
    m_thread.reset();
    m_transfer.reset();
}

void PdfDownload::cancel()
{
    stopTransfer();
}
