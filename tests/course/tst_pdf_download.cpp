#include "features/course/pdfdownload.h"
#include "support/httpserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <thread>

// One host name whose lookup takes three seconds, as with a name server that is slow to
// answer; every other name is looked up as usual. Defined in the test program, it takes the
// place of the C library's function for libcurl's resolver thread.
constexpr const char *kSlowName = "slow-name.lumeno.test";
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    if (node && std::strcmp(node, kSlowName) == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

QByteArray pdfBody(int size)
{
    QByteArray body("%PDF-1.4\n");
    while (body.size() < size)
        body.append(char('a' + body.size() % 26));
    return body;
}

struct Outcome {
    QString savedPath;
    QString error;
    QList<QPair<qint64, qint64>> progress; // received, total
};

// Runs one download to its end.
Outcome download(const QUrl &url, const QString &directory, const QString &title)
{
    PdfDownload download;
    QSignalSpy saved(&download, &PdfDownload::saved);
    QSignalSpy failed(&download, &PdfDownload::failed);
    QSignalSpy progress(&download, &PdfDownload::progress);
    download.start(url, directory, title);
    if (!QTest::qWaitFor([&] { return saved.count() + failed.count() > 0; }, 10000))
        return {{}, QStringLiteral("no end"), {}};
    Outcome outcome{saved.isEmpty() ? QString() : saved.first().first().toString(),
                    failed.isEmpty() ? QString() : failed.first().first().toString(),
                    {}};
    for (const QList<QVariant> &values : std::as_const(progress))
        outcome.progress.append({values.at(0).toLongLong(), values.at(1).toLongLong()});
    return outcome;
}

QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// PDF downloads against a server in this process: names that cannot leave the directory,
// a body that replaces the target only when whole, redirects kept to safe places.
class TestPdfDownload : public QObject {
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks") << "Course syllabus copy"
                                << "Course_syllabus_copy.pdf";
        QTest::newRow("climbing") << "../../etc/passwd"
                                  << ".._.._etc_passwd.pdf";
        QTest::newRow("both separators") << "a/b\\c"
                                         << "a_b_c.pdf";
        QTest::newRow("only blanks") << "   "
                                     << "___.pdf";
        QTest::newRow("reserved elsewhere") << "CON"
                                            << "CON.pdf";
        QTest::newRow("newline") << "line one\nline two"
                                 << "line_one_line_two.pdf";
        QTest::newRow("controls and NUL") << QString::fromUtf8("a\tb\x01"
                                                               "c")
                + QChar(0) + "d"
                                          << "a_b_c_d.pdf";
        QTest::newRow("dot") << "."
                             << "_.pdf";
        QTest::newRow("dot dot") << ".."
                                 << "_.pdf";
        QTest::newRow("empty") << ""
                               << "_.pdf";
        QTest::newRow("arabic") << QString::fromUtf8("ملخص الوحدة") << QString::fromUtf8("ملخص_الوحدة.pdf");
    }
    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(PdfDownload::fileNameFor(title), name);
    }

    // A name too long for the file system is cut between letters, keeping ".pdf"; every
    // odd title lands directly in the directory.
    void namesStayInTheDirectory()
    {
        const QString arabic = QString(300, QChar(0x0628)); // 300 letters, 600 bytes
        const QString cut = PdfDownload::fileNameFor(arabic);
        QVERIFY(cut.endsWith(".pdf"));
        QVERIFY(cut.toUtf8().size() <= 255);
        QVERIFY(cut.toUtf8().size() >= 253);
        QCOMPARE(cut.chopped(4), QString((255 - 4) / 2, QChar(0x0628)));
        // A letter and its mark stay together.
        const QString marked = QString(200, QChar(0x0628)).replace(QChar(0x0628), QStringLiteral("\u0628\u064E"));
        QVERIFY(!PdfDownload::fileNameFor(marked).chopped(4).endsWith(QChar(0x0628)));

        TestHttpServer server;
        server.answer(200, pdfBody(300), "application/pdf");
        QTemporaryDir documents;
        for (const QString &title :
             {QStringLiteral("../../etc/passwd"), QStringLiteral("a/b\\c"), QStringLiteral("   "),
              QStringLiteral("CON"), arabic, QStringLiteral("line one\nline two"), QStringLiteral("..")}) {
            const Outcome outcome = download(QUrl(server.origin() + "/f.pdf"), documents.path(), title);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            const QFileInfo file(outcome.savedPath);
            QCOMPARE(file.absolutePath(), QDir(documents.path()).absolutePath());
            QVERIFY(file.isFile());
        }
        QCOMPARE(entries(documents.path()).size(), 7);
    }

    // A whole body replaces the file of the same name; a refused, cut or cancelled one
    // leaves the old file as it was and nothing beside it.
    void onlyAWholeBodyReplacesTheFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("500") << 500 << int(TestHttpServer::Reply::Mode::Answer) << "HTTP 500";
        QTest::newRow("404") << 404 << int(TestHttpServer::Reply::Mode::Answer) << "HTTP 404";
        QTest::newRow("cut") << 200 << int(TestHttpServer::Reply::Mode::CutBody) << "";
        QTest::newRow("closed") << 200 << int(TestHttpServer::Reply::Mode::CloseWithoutAnswer) << "";
    }
    void onlyAWholeBodyReplacesTheFile()
    {
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(QString, error);
        QTemporaryDir documents;
        const QString target = documents.filePath("Unit_exercises.pdf");
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old file");
        }
        TestHttpServer server;
        server.setHandler([status, mode](const TestHttpServer::Request &) {
            TestHttpServer::Reply reply{status, "application/pdf", pdfBody(200000)};
            reply.mode = TestHttpServer::Reply::Mode(mode);
            return reply;
        });
        const Outcome failed =
            download(QUrl(server.origin() + "/store/files/x.pdf"), documents.path(), "Unit exercises");
        QCOMPARE(failed.savedPath, QString());
        QVERIFY(!failed.error.isEmpty());
        QVERIFY2(failed.error.startsWith(error), qPrintable(failed.error));
        QCOMPARE(entries(documents.path()), QStringList{"Unit_exercises.pdf"});
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old file"));
        old.close();

        server.answer(200, pdfBody(200000), "application/pdf");
        const Outcome saved =
            download(QUrl(server.origin() + "/store/files/x.pdf"), documents.path(), "Unit exercises");
        QCOMPARE(saved.error, QString());
        QCOMPARE(saved.savedPath, target);
        // The size shows from the answer's head on, before any of the body; the end is whole.
        QVERIFY(saved.progress.size() >= 2);
        QCOMPARE(saved.progress.first(), (QPair<qint64, qint64>(0, 200000)));
        QCOMPARE(saved.progress.last(), (QPair<qint64, qint64>(200000, 200000)));
        QFile fresh(target);
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        QCOMPARE(fresh.readAll(), pdfBody(200000));
        QCOMPARE(entries(documents.path()), QStringList{"Unit_exercises.pdf"});
    }

    // Cancelling stops the transfer, leaves no file and reports nothing.
    void cancelling()
    {
        TestHttpServer server;
        server.setHandler([](const TestHttpServer::Request &) {
            TestHttpServer::Reply reply{200, "application/pdf", {}};
            reply.mode = TestHttpServer::Reply::Mode::NoAnswer;
            return reply;
        });
        QTemporaryDir documents;
        PdfDownload download;
        QSignalSpy saved(&download, &PdfDownload::saved);
        QSignalSpy failed(&download, &PdfDownload::failed);
        download.start(QUrl(server.origin() + "/slow.pdf"), documents.path(), "Slow");
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY(download.isRunning());
        download.cancel();
        QVERIFY(!download.isRunning());
        QTest::qWait(100); // a late signal would come within this
        QCOMPARE(saved.count() + failed.count(), 0);
        QCOMPARE(entries(documents.path()), QStringList{});
    }

    // A cancel while the server's name is still being looked up returns at once: the window
    // does not wait for the name server.
    void cancellingDuringANameLookup()
    {
        QTemporaryDir documents;
        PdfDownload download;
        QSignalSpy failed(&download, &PdfDownload::failed);
        download.start(QUrl(QStringLiteral("http://%1:8/slow.pdf").arg(kSlowName)), documents.path(), "Slow");
        QTest::qWait(300); // the lookup is under way
        QElapsedTimer clock;
        clock.start();
        download.cancel();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!download.isRunning());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(entries(documents.path()), QStringList{});
    }

    // Redirects go on within the origin or to https only; the request carries none of the
    // platform's headers.
    void redirectsAndHeaders_data()
    {
        QTest::addColumn<QString>("location"); // "{origin}" stands for the server's origin
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin") << "{origin}/real.pdf" << true;
        QTest::newRow("relative") << "/real.pdf" << true;
        QTest::newRow("other origin over http") << "http://localhost:{port}/real.pdf" << false;
    }
    void redirectsAndHeaders()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        TestHttpServer server;
        TestHttpServer other;
        other.answer(200, pdfBody(100), "application/pdf");
        const QString target =
            QString(location).replace("{origin}", server.origin()).replace("{port}", QString::number(other.port()));
        server.setHandler([target](const TestHttpServer::Request &request) {
            if (request.target == "/real.pdf")
                return TestHttpServer::Reply{200, "application/pdf", pdfBody(100)};
            TestHttpServer::Reply reply{302, "text/plain", "moved"};
            reply.extraHeaders.append({"Location", target.toUtf8()});
            return reply;
        });
        QTemporaryDir documents;
        const Outcome outcome = download(QUrl(server.origin() + "/moved.pdf"), documents.path(), "Moved");
        QCOMPARE(outcome.error.isEmpty(), followed);
        QCOMPARE(other.requests.size(), 0);
        if (!followed) {
            QVERIFY2(outcome.error.contains("refused"), qPrintable(outcome.error));
            QCOMPARE(entries(documents.path()), QStringList{});
        }
        for (const TestHttpServer::Request &request : server.requests) {
            QCOMPARE(request.method, QByteArray("GET"));
            for (const QByteArray name : {"x-api-key", "authorization", "x-locale"})
                QCOMPARE(request.header(name), QByteArray());
        }
    }
};

int main(int argc, char **argv)
{
    TestSupport::useFreshHome();
    QGuiApplication app(argc, argv);
    TestPdfDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdf_download.moc"
