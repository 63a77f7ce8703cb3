#pragma once
// The portal back end of Wayland sessions: the desktop portal's GlobalShortcuts interface,
// spoken from the "zarn-shortcuts-portal" thread. Each shortcut has a portal session of its own;
// every signal is taken only from the connection that owns the portal's name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/shortcuts/backend.h"

namespace zarn {

ShortcutSpawned portal_backend_spawn(ShortcutActivated on_activated);

// "/org/freedesktop/portal/desktop/request/1_42/zarn_7_create" for ":1.42" and that token; none
// for a connection without a unique name.
std::optional<std::string> portal_request_path(std::string_view unique_name, std::string_view token);

// A D-Bus failure by its error name and text.
ShortcutError portal_error_from_dbus(std::string_view name, std::string_view text);

// An "Activated" signal's shortcut id: an optional '+', then ASCII digits, at most 4294967295.
std::optional<uint32_t> portal_shortcut_id(std::string_view text);

}  // namespace zarn
