// One line of the screen-capture channel, read as a call and handled as the guard does.
#include "core/localchannel.h"
#include "core/windowsscreenprivacy.h"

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
    static WindowsScreenPrivacy guard;
    if (const auto call = LocalChannel::parseCall(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        guard.handleMethodCall(call->method);
    return 0;
}
