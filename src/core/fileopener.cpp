/*
 * Opens a path with the desktop's application and reports the outcome through a callback. A
 * missing path is answered at once through the event loop. On an XDG desktop, xdg-mime is asked
 * for the type's default application, and only a clear answer that none is installed stops the
 * launch. Failed or overdue queries, unknown types and other platforms go straight to the
 * launcher, whose own result becomes the outcome.
 */
#include "fileopener.h"

#include "logger.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// How long the query may take before it is given up and the launcher is tried.
constexpr int kQueryTimeoutMs = 5000;

FileOpener::Outcome launch(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? FileOpener::Opened : FileOpener::NoApplication;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
// Whether the desktop entry the query named is there: a default can outlive its application
// (a mimeapps.list names what was removed since), and the launcher then finds nothing.
bool installed(const QString &entry)
{
    // Empty output means no default is set. A slash is refused because the name is looked up below
    // the applications folders and must not lead out of them.
    if (entry.isEmpty() || entry.contains(QLatin1Char('/')) || !entry.endsWith(QLatin1String(".desktop")))
        return false;
    if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry).isEmpty())
        return true;
    // "vendor-app.desktop" may lie at "vendor/app.desktop".
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return false;
    // Only the first dash becomes a folder: "a-b-c.desktop" is looked for as "a/b-c.desktop".
    QString nested = entry;
    nested[dash] = QLatin1Char('/');
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested).isEmpty();
}
#endif

} // namespace

FileOpener::FileOpener(QObject *parent) : QObject(parent) {}

QString FileOpener::folderOf(const QString &path)
{
    // A relative path is resolved against the working directory; the file itself need not exist.
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

void FileOpener::openPath(const QString &path)
{
    // With this object as the context, nothing is emitted after it is destroyed.
    open(path, this, [this, path](Outcome outcome) { emit finished(path, outcome); });
}

void FileOpener::open(const QString &path, QObject *context, std::function<void(Outcome)> done)
{
    QPointer<QObject> guard(context);
    const auto deliver = [guard, done](Outcome outcome) {
        if (guard)
            done(outcome);
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        // Deferred to the event loop, so done never runs before open() has returned.
        QTimer::singleShot(0, context, [deliver] { deliver(Missing); });
        return;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    // A type the host does not know is left to the launcher.
    if (!query.isEmpty() && mime.isValid() && !mime.isDefault()) {
        const QString type = mime.name();
        // Owned by the context, so a query still running goes away with it; the timer in turn
        // belongs to the process.
        auto *process = new QProcess(context);
        auto *timeout = new QTimer(process);
        timeout->setSingleShot(true);
        // Answered once: by the query's end, its failure to start, or its time running out
        // (then the launcher is tried, as without the query).
        auto answered = std::make_shared<bool>(false);
        const auto answer = [process, answered, deliver, path](bool known, bool hasApplication) {
            if (*answered)
                return;
            *answered = true;
            // Deleted later, because this runs inside a signal of the process or of its timer.
            process->deleteLater();
            // (true, false) is the only pair that reports NoApplication without launching. (false,
            // false), from a query that failed, still tries the launcher.
            if (known && !hasApplication) {
                qCInfo(lcUi).noquote() << "No application opens" << QFileInfo(path).suffix() << "files here";
                deliver(NoApplication);
                return;
            }
            deliver(launch(path));
        };
        QObject::connect(process, &QProcess::finished, process,
                         [process, answer, type](int code, QProcess::ExitStatus status) {
                             // A crash or a non-zero exit code says nothing about the
                             // applications, so its output is not taken as an answer.
                             const bool known = status == QProcess::NormalExit && code == 0;
                             const QString entry = QString::fromLocal8Bit(process->readAllStandardOutput().trimmed());
                             qCDebug(lcUi).noquote() << "The desktop's application for" << type << "is"
                                                     << (entry.isEmpty() ? QStringLiteral("none") : entry);
                             answer(known, installed(entry));
                         });
        QObject::connect(process, &QProcess::errorOccurred, process, [answer](QProcess::ProcessError error) {
            // After a failed start no finished() follows, so it is answered here; a crash does
            // bring finished() and is left to that handler.
            if (error == QProcess::FailedToStart)
                answer(false, false);
        });
        QObject::connect(timeout, &QTimer::timeout, process, [process, answer] {
            answer(false, false);
            process->kill();
        });
        // The query gets no input to wait for, and its error messages stay out of the output read
        // as the entry's name.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setStandardErrorFile(QProcess::nullDevice());
        timeout->start(kQueryTimeoutMs);
        process->start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
        return;
    }
#endif
    QTimer::singleShot(0, context, [deliver, path] { deliver(launch(path)); });
}
