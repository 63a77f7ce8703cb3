#pragma once
// One running copy of the application per state directory. The first copy holds a lock on a
// file there and answers on a socket beside it; a later copy asks it to show its window and
// ends, so two copies never run two updaters, two events threads or two tray icons.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "zarn-base/src/result.h"

namespace vantorell {

inline constexpr std::string_view kInstanceLockFile = "vantorell-connect.lock";
inline constexpr std::string_view kInstanceSocketFile = "vantorell-connect.sock";

// Held for the whole process; the lock goes with the process, and no child inherits it.
struct InstanceLock {
  int fd = -1;
  std::filesystem::path state_dir;
};

struct InstanceClaim {
  std::optional<InstanceLock> lock;  // none: another copy holds it
};

// Takes the lock, creating the state directory when needed.
zarn::Result<InstanceClaim> claim_instance(const std::filesystem::path& state_dir);

// Asks the copy that holds the lock to show its window; waits at most `limit` for it to
// answer, since it may still be starting.
zarn::Status ask_to_show(const std::filesystem::path& state_dir,
                         std::chrono::nanoseconds limit = std::chrono::seconds(3));

// Answers show requests on a thread of its own for the rest of the process; `on_show` runs on
// that thread for each one, from this user only.
zarn::Status serve_show_requests(const InstanceLock& lock, std::function<void()> on_show);

}  // namespace vantorell
