#include "zarn/src/app/windowed_host.h"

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

}  // namespace zarn
