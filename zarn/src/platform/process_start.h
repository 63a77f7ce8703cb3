#pragma once
// When a process started, in clock ticks since boot (field 22 of /proc/PID/stat): with its id
// it names one process, where an id alone may have been handed to a newer one.
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace zarn {

// None when the process does not exist (or its record can't be read).
std::optional<uint64_t> process_start_ticks(pid_t pid);

}  // namespace zarn
