#include "zarn/src/app/windowed_host.h"

#include <atomic>
#include <cstdlib>

namespace zarn {

std::optional<std::string> activation_token_from_env(bool wayland) {
  const char* name = wayland ? "XDG_ACTIVATION_TOKEN" : "DESKTOP_STARTUP_ID";
  std::optional<std::string> token;
  if (const char* v = std::getenv(name); v && *v) token = v;
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  return token;
}

uint64_t next_hidden_generation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1) + 1;
}

}  // namespace zarn
