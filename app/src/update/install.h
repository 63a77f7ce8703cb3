#pragma once
// Installing the staged application update: one rename of the staged copy onto the AppImage,
// then either a restart (the run starts the new file once it has ended, and the new process
// waits until this one has gone) or, at quit, nothing more: the next start runs the new version.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "app/src/state.h"
#include "zarn-base/src/result.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace vantorell {

inline constexpr const char* kNotReadyText = "no update is ready";
std::string replace_error_text(std::string_view why);

// Installs the staged update and asks the application to restart into the new version (hidden
// when `automatic`). The daemon is stopped only once an update is known
// to be staged. A failure leaves `update` at CheckFailed with its text.
void restart_into_update(AppState& state, zarn::TurnEffects& requests, bool automatic);

// At quit, with automatic updates on: installs the staged update without a relaunch.
void install_at_quit(AppState& state);

}  // namespace vantorell
