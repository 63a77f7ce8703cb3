#pragma once
// The launch-ready file: with ZARN_READY_DIR set, the first time the app is ready it writes
// "<exe>.<pid>" there, holding the milliseconds from process start, and removes it at exit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn-base/src/monotonic_clock.h"

namespace zarn {

// Called by the window host at its ready point; only the first call in a process acts.
void launch_perf_elapsed();

// Removes the ready file (registered at exit after a successful write). Leaves it in place
// when a writer holds the lock.
void launch_ready_remove();

// The event loop's start instant, recorded once; the fallback start time of the ready file.
void note_process_start(Instant at);
std::optional<Instant> process_start();

// The process start in clock ticks since boot from the text of /proc/self/stat (the 20th field
// after the command name's closing parenthesis).
std::optional<double> stat_start_ticks(std::string_view stat);

// max(uptime − start / ticks, 0) seconds in whole milliseconds; nothing when it cannot be computed.
std::optional<uint64_t> ready_ms_from(double start_ticks, long ticks_per_second, double uptime_seconds);

// The file's one line (with its newline): {"pid":…,"bundle_id":"…","ready_ms":…,"zarn":"0.0.1"}
std::string ready_file_line(int64_t pid, std::string_view bundle, uint64_t ready_ms);

}  // namespace zarn
