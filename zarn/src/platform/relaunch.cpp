#include "zarn/src/platform/relaunch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/process_args.h"

namespace zarn {
namespace {

std::mutex target_lock;
std::optional<RelaunchTarget> named_target;

Status check_runnable(const std::filesystem::path& program) {
  if (!program.is_absolute()) return error("the program path " + program.string() + " isn't absolute");
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return error(program.string() + ": " + os_error_text(errno));
  if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
    return error(program.string() + " isn't an executable file");
  return {};
}

Result<std::filesystem::path> self_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return error("the running program's path: " + ec.message());
  return p;
}

}  // namespace

Status relaunch_set_target(const std::filesystem::path& program, std::vector<std::string> args) {
  if (auto ok = check_runnable(program); !ok) return ok;
  std::lock_guard guard(target_lock);
  named_target = RelaunchTarget{program, std::move(args), true};
  return {};
}

Result<RelaunchTarget> relaunch_target_pick(const std::optional<std::string>& appimage,
                                            const Result<std::filesystem::path>& exe,
                                            std::vector<std::string> args) {
  if (appimage && !appimage->empty()) {
    if (auto ok = check_runnable(*appimage); !ok) return error(ok.error());
    return RelaunchTarget{*appimage, std::move(args), true};
  }
  if (!exe) return error(exe.error());
  constexpr std::string_view kDeleted = " (deleted)";
  const std::string path = exe->string();
  if (path.size() >= kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    return error("the program was replaced on disk while it ran (" + path + ")");
  if (auto ok = check_runnable(*exe); !ok) return error(ok.error());
  return RelaunchTarget{*exe, std::move(args), false};
}

Result<RelaunchTarget> relaunch_target() {
  {
    std::lock_guard guard(target_lock);
    if (named_target) return *named_target;
  }
  std::optional<std::string> appimage;
  if (const char* v = std::getenv("APPIMAGE")) appimage = v;
  return relaunch_target_pick(appimage, self_exe(), process_arguments());
}

bool relaunch_possible() {
  auto target = relaunch_target();
  if (!target) log("couldn't start the app again: " + target.error());
  return static_cast<bool>(target);
}

Result<pid_t> relaunch_after_exit() {
  auto fail = [](const std::string& why) -> Result<pid_t> {
    log("couldn't start the app again: " + why);
    return error(why);
  };
  auto target = relaunch_target();
  if (!target) return fail(target.error());
  EnvChanges env{{"ZARN_RELAUNCH_AFTER", std::to_string(::getpid())}};
  if (target->from_appimage)
    for (const char* name : {"APPIMAGE", "APPDIR", "ARGV0", "OWD"}) env.emplace_back(name, std::nullopt);
  auto pid = spawn_detached(ChildCommand{target->program, target->args, std::nullopt}, -1, -1, env);
  if (!pid) return fail(pid.error());
  return *pid;
}

}  // namespace zarn
