#include "zarn/src/platform/wayland_wait.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "zarn/src/clipboard/wayland_client.h"

namespace zarn {
namespace {

// The connection outlives every window SDL makes on it, until SDL's video ends.
wl_display* sdl_display() {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (!probe) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const bool wayland = SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
  wl_display* d = wayland ? info.info.wl.display : nullptr;
  SDL_DestroyWindow(probe);
  return d;
}

}  // namespace

std::optional<WaylandWait> wayland_wait_open() {
  if (!wayland_client()) return std::nullopt;
  wl_display* d = sdl_display();
  if (!d) return std::nullopt;
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::nullopt;
  return WaylandWait{d, fd};
}

void wayland_wait_close(WaylandWait& w) {
  if (w.wake_fd >= 0) ::close(w.wake_fd);
  w.wake_fd = -1;
}

void wayland_wait_wake(const WaylandWait& w) {
  const uint64_t one = 1;
  // A full counter still wakes: the reader has not drained it yet.
  (void)!::write(w.wake_fd, &one, sizeof one);
}

void wayland_wait_block(const WaylandWait& w, int timeout_ms) {
  const WaylandClient& c = *wayland_client();
  // Another reader may have queued SDL's events already: then there is nothing to wait for.
  if (c.display_prepare_read(w.display) != 0) return;
  (void)c.display_flush(w.display);
  pollfd fds[2] = {{c.display_get_fd(w.display), POLLIN, 0}, {w.wake_fd, POLLIN, 0}};
  // A signal ends the block early too: the caller pumps and blocks again.
  const int n = ::poll(fds, 2, timeout_ms);
  // A hang-up or an error reads too: the read fails and SDL's pump reports the connection gone.
  if (n > 0 && fds[0].revents != 0)
    (void)c.display_read_events(w.display);
  else
    c.display_cancel_read(w.display);
  uint64_t count = 0;
  if (n > 0 && fds[1].revents != 0) (void)!::read(w.wake_fd, &count, sizeof count);
}

}  // namespace zarn
