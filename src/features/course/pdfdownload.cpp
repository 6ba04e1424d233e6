#include "pdfdownload.h"

#include "core/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kProgressIntervalMs = 100;
// What the reply holds for us at most, and the piece written at a time: the network thread
// waits while the buffer is full, so the interface thread never copies or writes tens of
// megabytes in one go.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;
constexpr qint64 kPieceBytes = 1024 * 1024;
constexpr int kMaxRedirects = 10;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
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

// Everything here runs on the download's thread; results reach the owner through its
// event queue, and stop once stop() has run.
class PdfTransfer : public QObject {
public:
    explicit PdfTransfer(PdfDownload *owner) : m_owner(owner) {}
    ~PdfTransfer() override { stop(); }

    void start(const QUrl &url, const QString &directory, const QString &targetPath);
    // Drops the reply and the temporary file; nothing is reported after it.
    void stop()
    {
        m_stopped = true;
        discard();
    }

private:
    void onReadyRead();
    void onFinished();
    void fail(const QString &error);
    void discard();
    void reportProgress(bool force);
    template<typename F>
    void report(F &&deliver)
    {
        if (m_stopped)
            return;
        QMetaObject::invokeMethod(m_owner, std::forward<F>(deliver), Qt::QueuedConnection);
    }

    PdfDownload *m_owner;
    bool m_stopped = false;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryFile> m_temporary;
    QString m_targetPath;
    QUrl m_url;
    QString m_error;
    qint64 m_received = 0;
    qint64 m_total = -1;
    QElapsedTimer m_sinceProgress;
    QByteArray m_piece; // the buffer pieces of the body pass through
};

void PdfTransfer::start(const QUrl &url, const QString &directory, const QString &targetPath)
{
    m_url = url;
    m_targetPath = targetPath;
    m_temporary = std::make_unique<QTemporaryFile>(QDir(directory).filePath(QStringLiteral(".lumeno-pdf-XXXXXX.part")));
    if (!m_temporary->open()) {
        const QString error = m_temporary->errorString();
        m_temporary.reset();
        return fail(error);
    }

    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Lumeno-Desktop/%1").arg(QCoreApplication::applicationVersion()));
    QNetworkReply *reply = m_manager->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    m_reply = reply;
    m_sinceProgress.start();
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
        // Away from the file's origin only over https.
        if (target.scheme() == QLatin1String("https") || sameOrigin(target, m_url)) {
            emit reply->redirectAllowed();
            return;
        }
        m_error = QStringLiteral("redirect to %1 refused").arg(target.toDisplayString());
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        if (!status.isValid() || (code >= 300 && code < 400))
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            m_total = length.toLongLong();
        // An error page is not the file: none of it is written.
        if (code < 200 || code > 299)
            m_error = QStringLiteral("HTTP %1 %2")
                          .arg(code)
                          .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                          .trimmed();
    });
    connect(reply, &QNetworkReply::readyRead, this, &PdfTransfer::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &PdfTransfer::onFinished);
}

void PdfTransfer::onReadyRead()
{
    if (!m_reply || !m_temporary)
        return;
    if (!m_error.isEmpty()) {
        // An error page: read and dropped, so that the bounded buffer never holds the reply up.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    if (m_piece.size() < kPieceBytes)
        m_piece.resize(kPieceBytes);
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const qint64 read = m_reply->read(m_piece.data(), m_piece.size());
        if (read <= 0)
            break;
        if (m_temporary->write(m_piece.constData(), read) != read) {
            m_error = m_temporary->errorString();
            m_reply->abort();
            return;
        }
        m_received += read;
    }
    reportProgress(false);
}

void PdfTransfer::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    if (m_error.isEmpty() && reply->error() == QNetworkReply::NoError) {
        // Whatever remains unread, then a check that the body is whole.
        const QByteArray rest = reply->readAll();
        if (m_temporary->write(rest) != rest.size())
            m_error = m_temporary->errorString();
        m_received += rest.size();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_error.isEmpty() && length.isValid() && length.toLongLong() != m_received)
            m_error = QStringLiteral("the file arrived incomplete (%1 of %2 bytes)").arg(m_received).arg(length.toLongLong());
    } else if (m_error.isEmpty()) {
        m_error = reply->errorString();
    }
    if (!m_error.isEmpty())
        return fail(m_error);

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
    discard();
    report([owner = m_owner, error] {
        if (!owner->m_running)
            return;
        owner->stopTransfer();
        emit owner->failed(error);
    });
}

void PdfTransfer::discard()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_temporary.reset(); // removes the temporary file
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
        QMetaObject::invokeMethod(this, [this] {
            if (!m_running)
                return;
            m_running = false;
            emit failed(QStringLiteral("no documents directory"));
        }, Qt::QueuedConnection);
        return;
    }
    m_targetPath = QDir(directory).filePath(fileNameFor(title));
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("pdf-download"));
    m_transfer = new PdfTransfer(this);
    m_transfer->moveToThread(m_thread);
    // The transfer goes with its thread's end, on that thread.
    connect(m_thread, &QThread::finished, m_transfer, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(m_transfer, [transfer = m_transfer, url, directory, target = m_targetPath] {
        transfer->start(url, directory, target);
    }, Qt::QueuedConnection);
}

void PdfDownload::stopTransfer()
{
    m_running = false;
    if (!m_thread)
        return;
    // The reply and the temporary file are gone when this returns.
    QMetaObject::invokeMethod(m_transfer, [transfer = m_transfer] { transfer->stop(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_transfer = nullptr;
}

void PdfDownload::cancel()
{
    stopTransfer();
}
