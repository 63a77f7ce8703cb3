#pragma once
// Installing the staged application update: one rename of the staged copy onto the AppImage,
// then either a relaunch (a small shell loop that waits until this process has ended and runs
// the new file) or, at quit, nothing more: the next start runs the new version.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "app/src/state.h"
#include "zarn-base/src/result.h"
#include "zarn/src/runtime/input/turn_effects.h"

namespace vantorell {

inline constexpr const char* kNotReadyText = "no update is ready";
std::string replace_error_text(std::string_view why);

// Installs the staged update and asks the application to quit, with the new version to start
// once it has (hidden when `automatic`). The daemon is stopped only once an update is known
// to be staged. A failure leaves `update` at CheckFailed with its text.
void restart_into_update(AppState& state, zarn::TurnEffects& requests, bool automatic);

// At quit, with automatic updates on: installs the staged update without a relaunch.
void install_at_quit(AppState& state);

// The relaunch shell: waits while process `wait_for` exists, then runs `appimage` (with
// "--background" when `automatic`), in a process group of its own and with none of the
// AppImage runtime's variables, which belong to the old image.
zarn::Result<pid_t> start_relaunch_shell(const std::filesystem::path& appimage, bool automatic,
                                         pid_t wait_for);

}  // namespace vantorell
