#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QThread;
class PdfTransfer;

// One PDF file fetched with a plain GET (none of the platform's API headers) into a
// directory under a name made from the lesson's title. The body goes to a temporary file
// beside the target, which replaces the target only when the whole body has arrived with
// a 2xx status: a failed, cut or cancelled download leaves an older file of that name as
// it was and nothing partial behind. Redirects are followed only to https or within the
// origin of the address. Destroying the object cancels a running download.
//
// The transfer runs on a thread of its own, in libcurl's own loop: the body is read and
// written there, so neither the interface's frames slow the download nor tens of megabytes
// of copying hold the interface up. Results come back as this object's signals.
class PdfDownload : public QObject {
    Q_OBJECT
public:
    explicit PdfDownload(QObject *parent = nullptr);
    ~PdfDownload() override;

    // The file name for a title: blanks and every character that cannot stand in a file
    // name here (path separators, NUL, control characters) become "_", as do the names
    // "." and ".."; a name longer than the file system allows (nameMax bytes with ".pdf")
    // is shortened at a character boundary. Letters of every script stay.
    static QString fileNameFor(const QString &title, int nameMax = 255);
    // The user's documents directory (XDG's), made when missing; empty when there is none.
    static QString documentsDirectory();

    // Starts fetching url into directory/fileNameFor(title). One download per object.
    void start(const QUrl &url, const QString &directory, const QString &title);
    // Stops the download and removes its temporary file before it returns; no signal of
    // the download is emitted after it.
    void cancel();
    bool isRunning() const { return m_running; }
    QString targetPath() const { return m_targetPath; }

signals:
    // Bytes received so far, and the whole size (-1 while unknown). Once when the file's
    // answer begins (0 bytes), then at most every 100 ms, and once at the end.
    void progress(qint64 received, qint64 total);
    // The file is in place at path.
    void saved(const QString &path);
    // The download failed; error says why ("HTTP 500 Internal Server Error", the network's text).
    void failed(const QString &error);

private:
    friend class PdfTransfer;
    void stopTransfer();

    std::unique_ptr<PdfTransfer> m_transfer; // works on m_thread
    std::unique_ptr<QThread> m_thread;
    QString m_targetPath;
    bool m_started = false;
    bool m_running = false;
};
