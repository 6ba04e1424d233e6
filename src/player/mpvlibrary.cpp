/*
 * Loads libmpv at run time and fills one process-wide table of function pointers, which callers
 * reach through libmpv(). The first load() does the work and later calls return the remembered
 * outcome, so it must have succeeded before a pointer from the table is called.
 */
#include "mpvlibrary.h"

#include <QLibrary>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace {
MpvLibrary g_library;

bool resolveAll(QLibrary &library, MpvLibrary &into)
{
    bool complete = true;
    auto resolve = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        // The run goes on after a missing function, so the log names each one that is lacking.
        if (!function) {
            qCWarning(lcPlayer) << "libmpv lacks" << name;
            complete = false;
        }
    };
#define LUMENO_MPV_RESOLVE(name) resolve(into.name, #name);
    LUMENO_MPV_FUNCTIONS(LUMENO_MPV_RESOLVE)
#undef LUMENO_MPV_RESOLVE
    return complete;
}
} // namespace

const MpvLibrary *MpvLibrary::load()
{
    static const bool loaded = [] {
        // The library of the API major version the client was built against; it stays
        // loaded for the rest of the run.
        QLibrary library(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
        if (!library.load()) {
            qCWarning(lcPlayer).noquote() << "libmpv cannot be loaded:" << library.errorString();
            return false;
        }
        return resolveAll(library, g_library);
    }();
    return loaded ? &g_library : nullptr;
}

const MpvLibrary &libmpv()
{
    return g_library;
}
