#pragma once

#include <mpv/client.h>
#include <mpv/render_gl.h>

// libmpv, loaded when the first player is made rather than when the client starts: mpv
// and the media libraries it pulls in cost a noticeable part of a start-up that shows no
// video. The functions keep their C names.
struct MpvLibrary {
    decltype(&::mpv_create) mpv_create = nullptr;
    decltype(&::mpv_initialize) mpv_initialize = nullptr;
    decltype(&::mpv_terminate_destroy) mpv_terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) mpv_set_option_string = nullptr;
    decltype(&::mpv_error_string) mpv_error_string = nullptr;
    decltype(&::mpv_request_log_messages) mpv_request_log_messages = nullptr;
    decltype(&::mpv_observe_property) mpv_observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) mpv_set_wakeup_callback = nullptr;
    decltype(&::mpv_wait_event) mpv_wait_event = nullptr;
    decltype(&::mpv_command) mpv_command = nullptr;
    decltype(&::mpv_command_async) mpv_command_async = nullptr;
    decltype(&::mpv_set_property) mpv_set_property = nullptr;
    decltype(&::mpv_set_property_async) mpv_set_property_async = nullptr;
    decltype(&::mpv_get_property) mpv_get_property = nullptr;
    decltype(&::mpv_free_node_contents) mpv_free_node_contents = nullptr;
    decltype(&::mpv_render_context_create) mpv_render_context_create = nullptr;
    decltype(&::mpv_render_context_free) mpv_render_context_free = nullptr;
    decltype(&::mpv_render_context_render) mpv_render_context_render = nullptr;
    decltype(&::mpv_render_context_update) mpv_render_context_update = nullptr;
    decltype(&::mpv_render_context_set_update_callback) mpv_render_context_set_update_callback = nullptr;

    // Loads libmpv once per process (thread-safe); null, with one warning in the log, when
    // the library or one of its functions cannot be found.
    static const MpvLibrary *load();
};

// The loaded library; only valid once load() has succeeded.
const MpvLibrary &libmpv();
