#pragma once
// The old side of a relaunch: once the loop has exited, the program is started again with this
// process's id in ZARN_RELAUNCH_AFTER, so that the new process waits for this one to end.
// It runs the installed program: the updater's freshly installed file when one was named, the
// AppImage the process was started from, else the running executable, but never an image that
// was replaced on disk (it would start the old version, or nothing).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"

namespace zarn {

struct RelaunchTarget {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program name
  bool from_appimage = false;     // the AppImage runtime's variables belong to the old image
};

// Names what the relaunch runs (the updater's target) with its arguments. Fails, changing
// nothing, when the file is not an executable regular file: the caller tells the user while
// the window is still there.
Status relaunch_set_target(const std::filesystem::path& program, std::vector<std::string> args);

// What a relaunch would run now. `appimage` is the APPIMAGE value, `self_exe` the resolution
// of /proc/self/exe (as the kernel gives it, " (deleted)" included) and `args` this process's
// arguments after the program name.
Result<RelaunchTarget> relaunch_target_pick(const std::optional<std::string>& appimage,
                                            const Result<std::filesystem::path>& self_exe,
                                            std::vector<std::string> args);

// This process's target: the named one, else picked from the process's own values.
Result<RelaunchTarget> relaunch_target();

// Checks, before the run ends for a restart, that there is a program to start again; without
// one the line "zarn: couldn't start the app again: {}" is written and the run goes on.
bool relaunch_possible();

// Starts the target, not waiting for it, with every stream on the null device and the working
// directory inherited. A failure is the line "zarn: couldn't start the app again: {}" and the
// error returned, for the caller to tell the user where one still can.
Result<pid_t> relaunch_after_exit();

}  // namespace zarn
