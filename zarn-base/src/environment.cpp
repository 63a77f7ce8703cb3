/*
 * Sets and unsets environment variables under one shared mutex, made on first use and held until
 * the C call returns.
 */
#include "zarn-base/src/environment.h"

#include <cstdlib>

namespace zarn {

std::mutex& environment_mutex() {
  static std::mutex m;
  return m;
}

void environment_set(const char* name, const char* value) {
  std::lock_guard lock(environment_mutex());
  ::setenv(name, value, 1);
}

void environment_unset(const char* name) {
  std::lock_guard lock(environment_mutex());
  ::unsetenv(name);
}

}  // namespace zarn
