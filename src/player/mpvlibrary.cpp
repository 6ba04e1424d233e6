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
        if (!function) {
            qCWarning(lcPlayer) << "libmpv lacks" << name;
            complete = false;
        }
    };
#define LUMENO_MPV_RESOLVE(name) resolve(into.name, #name)
    LUMENO_MPV_RESOLVE(mpv_create);
    LUMENO_MPV_RESOLVE(mpv_initialize);
    LUMENO_MPV_RESOLVE(mpv_terminate_destroy);
    LUMENO_MPV_RESOLVE(mpv_set_option_string);
    LUMENO_MPV_RESOLVE(mpv_error_string);
    LUMENO_MPV_RESOLVE(mpv_request_log_messages);
    LUMENO_MPV_RESOLVE(mpv_observe_property);
    LUMENO_MPV_RESOLVE(mpv_set_wakeup_callback);
    LUMENO_MPV_RESOLVE(mpv_wait_event);
    LUMENO_MPV_RESOLVE(mpv_command);
    LUMENO_MPV_RESOLVE(mpv_command_async);
    LUMENO_MPV_RESOLVE(mpv_set_property);
    LUMENO_MPV_RESOLVE(mpv_set_property_async);
    LUMENO_MPV_RESOLVE(mpv_get_property);
    LUMENO_MPV_RESOLVE(mpv_free_node_contents);
    LUMENO_MPV_RESOLVE(mpv_render_context_create);
    LUMENO_MPV_RESOLVE(mpv_render_context_free);
    LUMENO_MPV_RESOLVE(mpv_render_context_render);
    LUMENO_MPV_RESOLVE(mpv_render_context_update);
    LUMENO_MPV_RESOLVE(mpv_render_context_set_update_callback);
#undef LUMENO_MPV_RESOLVE
    return complete;
}
} // namespace

const MpvLibrary *MpvLibrary::load()
{
    static const bool loaded = [] {
        // The library of the API major version the client was built against.
        static QLibrary library(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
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
