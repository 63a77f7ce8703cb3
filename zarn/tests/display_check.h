#pragma once
// Whether SDL can open the X display at all, asked in a child: on a machine where several test
// runs start X servers at once, a run may be handed a display it has no access to.
#include <SDL2/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace zarn {

inline bool x11_reachable() {
  if (!std::getenv("DISPLAY")) return false;
  pid_t child = fork();
  if (child == 0) _exit(SDL_VideoInit("x11") == 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zarn
