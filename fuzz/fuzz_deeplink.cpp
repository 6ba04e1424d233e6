// A deep link as a second launch hands it over: read from the arguments and opened.
#include "core/deeplinks.h"

#include <QCoreApplication>
#include <QLoggingCategory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nlumeno.*=false"));
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QUrl &link : DeepLinkService::linksIn({QStringLiteral("lumeno-desktop"), text}))
        DeepLinkService::openAppLink(link);
    DeepLinkService::openAppLink(QUrl(text, QUrl::StrictMode));
    return 0;
}
