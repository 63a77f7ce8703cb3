#pragma once
// Changes to this process's environment while other threads run. glibc's setenv and unsetenv
// replace and move entries under a lock of their own that readers don't take, so a thread
// copying the environment for a child could miss a variable that stays: the changes and the
// copies (child_process.cpp) both hold `environment_mutex`.
#include <mutex>

namespace zarn {

std::mutex& environment_mutex();
void environment_set(const char* name, const char* value);
void environment_unset(const char* name);

}  // namespace zarn
