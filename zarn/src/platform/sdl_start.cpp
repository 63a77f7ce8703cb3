#include "zarn/src/platform/sdl_start.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "zarn-base/src/environment.h"

namespace zarn {

int sdl_start_without_bus(uint32_t flags) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) return SDL_Init(flags);
  const std::string kept = address;
  // An address of a kind libdbus does not know: SDL's connect fails at once, with no I/O, and
  // SDL does not try again. The variable is only ever replaced, never added or removed, so a
  // library's thread reading the environment meanwhile reads one value or the other.
  environment_set("DBUS_SESSION_BUS_ADDRESS", "none:");
  const int started = SDL_Init(flags);
  environment_set("DBUS_SESSION_BUS_ADDRESS", kept.c_str());
  return started;
}

}  // namespace zarn
