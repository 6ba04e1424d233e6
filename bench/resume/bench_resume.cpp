// One PDF download through the client's own download, timed from its start to the file in
// place: prints "elapsed-ms <ms> size <bytes> sha256 <hex>" and ends, or says why it failed.
// Arguments: the file's address and the directory to save it in. The product's policy: the
// tries after a break wait out the REST client's back-off.

#include "core/connectivity.h"
#include "features/course/pdfdownload.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: bench_resume URL DIRECTORY\n");
        return 2;
    }
    // The machine's own report of its connection plays no part in a loopback download.
    ConnectivityService::instance().setOverride(QList{ConnectivityResult::ethernet});
    PdfDownload download;
    QElapsedTimer clock;
    int status = 1;
    QObject::connect(&download, &PdfDownload::saved, &app, [&](const QString &path) {
        const qint64 elapsed = clock.elapsed();
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            std::fprintf(stderr, "the saved file cannot be read\n");
        } else {
            std::printf("elapsed-ms %lld size %lld sha256 %s\n", static_cast<long long>(elapsed),
                        static_cast<long long>(file.size()), hash.result().toHex().constData());
            status = 0;
        }
        QFile::remove(path);
        app.quit();
    });
    QObject::connect(&download, &PdfDownload::failed, &app, [&](const QString &error) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error));
        app.quit();
    });
    clock.start();
    download.start(QUrl(arguments.at(1)), arguments.at(2), QStringLiteral("bench-resume"));
    app.exec();
    return status;
}
