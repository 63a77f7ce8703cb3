#pragma once
// The new side of a relaunch: a process started again by its predecessor (which put its own
// id in ZARN_RELAUNCH_AFTER) waits until that process has gone, so that whatever the old one
// held, a single-instance lock first of all, is free when the new one starts.
#include <chrono>
#include <string_view>

namespace zarn {

// Waits at most 10 s, polling every 25 ms; at most once per process, later calls return at
// once. The variable is removed once read, so that programs this one starts don't wait too.
// A missing or malformed value, or this process's own id, means no wait.
void relaunch_wait();

// The wait for a value of the variable (an unsigned 32-bit decimal, "+" allowed), at most
// `limit`. A process that started after this one is not its predecessor but a newer holder of
// a reused id: it is not waited for, nor is one that took the id during the wait.
void relaunch_wait_on(std::string_view value, std::chrono::nanoseconds limit);

}  // namespace zarn
