#pragma once
// Starting a helper process below the priority of the program that asks for it.
#include <spawn.h>
#include <sys/types.h>

namespace zarn {

// How much lower than the program a background helper runs (added to its nice value).
inline constexpr int kBackgroundNice = 10;

// posix_spawn, done on a thread of this process that lives as long as it and runs
// kBackgroundNice below the program's priority: the child starts at that priority, and a death
// signal it asks for is tied to that thread, so to the program's end. Returns posix_spawn's code.
int spawn_in_background(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);

// Makes that thread now, where the first spawn would: made before a library load starts beside
// it, a later spawn does not wait for that load, whose dynamic loader's lock a new thread takes.
void background_spawn_thread_warm();

}  // namespace zarn
