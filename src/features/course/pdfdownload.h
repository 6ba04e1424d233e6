#pragma once

#include "net/restapiservice.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QThread;
class PdfTransfer;

// One PDF file fetched with a plain GET (none of the platform's API headers) into a
// directory under a name made from the lesson's title. The body goes to a temporary file
// beside the target, which replaces the target only when the whole file has arrived: a
// failed or cancelled download leaves an older file of that name as it was and nothing
// partial behind. Redirects are followed only to https or within the origin of the address.
// Destroying the object cancels a running download.
//
// A connection that breaks (a reset, a body short of its length, no byte for the stall
// limit, the host unreachable) does not lose what has arrived: the next request asks for
// the rest ("Range: bytes=N-") on condition that the file is still the one begun
// ("If-Range" with the first answer's ETag, else its Last-Modified). A 206 from N goes on
// with the file; a 200 (a server without ranges, or a file that has changed) starts it again
// from its first byte; any other answer ends the download. After a break the download tries
// again by itself, with the REST client's back-off, up to `retries` times in a row without
// a new byte; while the host reports no connection it waits for one without counting. When
// the tries run out, the bytes are kept for resume() until the object is cancelled or
// destroyed.
//
// Each exchange runs on a thread of its own, in libcurl's own loop: the body is read and
// written there, so neither the interface's frames slow the download nor tens of megabytes
// of copying hold the interface up. The waits between tries run on this object's thread;
// results come back as this object's signals.
class PdfDownload : public QObject {
    Q_OBJECT
public:
    struct Policy {
        int retries = 5;
        RestPolicy backOff; // the delays between tries (RestApiService::delayFor)
        std::chrono::milliseconds stallTimeout{60000};
    };

    explicit PdfDownload(QObject *parent = nullptr);
    ~PdfDownload() override;

    // The file name for a title: blanks and every character that cannot stand in a file
    // name here (path separators, NUL, control characters) become "_", as do the names
    // "." and ".."; a name longer than the file system allows (nameMax bytes with ".pdf")
    // is shortened at a character boundary. Letters of every script stay.
    static QString fileNameFor(const QString &title, int nameMax = 255);
    // The user's documents directory (XDG's), made when missing; empty when there is none.
    static QString documentsDirectory();

    void setPolicy(const Policy &policy) { m_policy = policy; }
    const Policy &policy() const { return m_policy; }

    // Starts fetching url into directory/fileNameFor(title). One download per object.
    void start(const QUrl &url, const QString &directory, const QString &title);
    // After failed() with canResume(): goes on from the bytes kept, with a new round of tries.
    void resume();
    // Stops the download and removes its temporary file before it returns; no signal of
    // the download is emitted after it.
    void cancel();
    bool isRunning() const { return m_running; }
    // The tries ran out after a break, and the bytes so far are kept for resume().
    bool canResume() const { return m_resumable; }
    QString targetPath() const { return m_targetPath; }

signals:
    // Bytes of the file received so far (those kept from before a break included), and the
    // whole size (-1 while unknown). Once when an answer begins, then at most every 100 ms,
    // and once at the end.
    void progress(qint64 received, qint64 total);
    // A try broke; the next one starts in waitMs (try is its number in this row, from 1).
    void retrying(int attempt, qint64 waitMs);
    // A try broke while the host reports no connection: the next waits for one.
    void waitingForConnection();
    // The file is in place at path.
    void saved(const QString &path);
    // The download failed; error says why ("HTTP 500 Internal Server Error", the network's
    // text). canResume() tells whether resume() can go on from the bytes kept.
    void failed(const QString &error);

private:
    friend class PdfTransfer;
    struct AttemptEnd;
    void runAttempt();
    void attemptEnded(const AttemptEnd &end);
    void stopTransfer();
    void stopWaiting();
    bool hostOffline() const;

    Policy m_policy;
    std::unique_ptr<PdfTransfer> m_transfer; // its exchanges run on m_thread
    std::unique_ptr<QThread> m_thread;
    QTimer m_backOff;
    QMetaObject::Connection m_connectivity;
    QString m_targetPath;
    bool m_started = false;
    bool m_running = false;
    bool m_resumable = false;
    int m_tries = 0; // tries in a row since the last new byte
    qint64 m_furthest = 0; // the most bytes held in this round
};
