#pragma once

#include <mpv/client.h>
#include <mpv/render_gl.h>

// The libmpv functions the player calls, listed once.
#define LUMENO_MPV_FUNCTIONS(X)                                                                                        \
    X(mpv_create)                                                                                                      \
    X(mpv_initialize)                                                                                                  \
    X(mpv_terminate_destroy)                                                                                           \
    X(mpv_set_option_string)                                                                                           \
    X(mpv_error_string)                                                                                                \
    X(mpv_request_log_messages)                                                                                        \
    X(mpv_observe_property)                                                                                            \
    X(mpv_set_wakeup_callback)                                                                                         \
    X(mpv_wait_event)                                                                                                  \
    X(mpv_command)                                                                                                     \
    X(mpv_command_async)                                                                                               \
    X(mpv_set_property)                                                                                                \
    X(mpv_set_property_async)                                                                                          \
    X(mpv_get_property)                                                                                                \
    X(mpv_free_node_contents)                                                                                          \
    X(mpv_render_context_create)                                                                                       \
    X(mpv_render_context_free)                                                                                         \
    X(mpv_render_context_render)                                                                                       \
    X(mpv_render_context_update)                                                                                       \
    X(mpv_render_context_set_update_callback)

// libmpv, loaded when the first player is made rather than when the client starts: mpv
// and the media libraries it pulls in cost a noticeable part of a start-up that shows no
// video. The functions keep their C names.
struct MpvLibrary {
#define LUMENO_MPV_MEMBER(name) decltype(&::name) name = nullptr;
    LUMENO_MPV_FUNCTIONS(LUMENO_MPV_MEMBER)
#undef LUMENO_MPV_MEMBER

    // Loads libmpv once per process (thread-safe); null, with one warning in the log, when
    // the library or one of its functions cannot be found.
    static const MpvLibrary *load();
};

// The loaded library; only valid once load() has succeeded.
const MpvLibrary &libmpv();
