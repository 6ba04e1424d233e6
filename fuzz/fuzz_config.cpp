// The client's configuration file.
#include "core/appconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nlumeno.*=false"));
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One directory serves the whole process, so each input overwrites the same file instead of
    // leaving another behind.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lumeno.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    // Closing flushes QFile's buffer, so the whole input is written out before load() is given the
    // path.
    file.close();
    (void)AppConfig::instance().load(path);
    return 0;
}
