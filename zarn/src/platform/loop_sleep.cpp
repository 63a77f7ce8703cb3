#include "zarn/src/platform/loop_sleep.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "zarn/src/clipboard/wayland_client.h"

namespace zarn {
namespace {

// The connection outlives every window SDL makes on it, until SDL's video ends. UI thread only.
void* noted = nullptr;

void* connection_of(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info)) return nullptr;
  if (info.subsystem == SDL_SYSWM_WAYLAND) return info.info.wl.display;
  if (info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
  return nullptr;
}

void* sdl_display() {
  if (noted) return noted;
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (!probe) return nullptr;
  void* d = connection_of(probe);
  SDL_DestroyWindow(probe);
  return d;
}

// Polls the connection and the wake; whether the connection has something to read.
bool wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  // A signal ends the wait early too: the caller pumps and sleeps again.
  const int n = ::poll(fds, 2, timeout_ms);
  uint64_t count = 0;
  if (n > 0 && fds[1].revents != 0) (void)!::read(wake_fd, &count, sizeof count);
  // A hang-up or an error reads too, and SDL's pump finds the connection gone.
  return n > 0 && fds[0].revents != 0;
}

void block_wayland(const LoopSleep& s, int timeout_ms) {
  const WaylandClient& c = *wayland_client();
  auto* d = static_cast<wl_display*>(s.display);
  // Another reader may have queued SDL's events already: then there is nothing to wait for.
  if (c.display_prepare_read(d) != 0) return;
  (void)c.display_flush(d);
  if (wait_readable(c.display_get_fd(d), s.wake_fd, timeout_ms))
    (void)c.display_read_events(d);
  else
    c.display_cancel_read(d);
}

void block_x11(const LoopSleep& s, int timeout_ms) {
  auto* d = static_cast<Display*>(s.display);
  // Events Xlib read with a reply are in its queue, not on the socket.
  if (XEventsQueued(d, QueuedAfterFlush) > 0) return;
  (void)wait_readable(ConnectionNumber(d), s.wake_fd, timeout_ms);
}

}  // namespace

void loop_sleep_note_window(const NativeWindow& w) {
  if (!noted && w.window) noted = connection_of(w.window);
}

std::optional<LoopSleep> loop_sleep_open(bool wayland) {
  if (wayland && !wayland_client()) return std::nullopt;
  void* d = sdl_display();
  if (!d) return std::nullopt;
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::nullopt;
  return LoopSleep{wayland, d, fd};
}

void loop_sleep_close(LoopSleep& s) {
  if (s.wake_fd >= 0) ::close(s.wake_fd);
  s.wake_fd = -1;
}

void loop_sleep_wake(const LoopSleep& s) {
  const uint64_t one = 1;
  // A full counter still wakes: the reader has not drained it yet.
  (void)!::write(s.wake_fd, &one, sizeof one);
}

void loop_sleep_block(const LoopSleep& s, int timeout_ms) {
  if (s.wayland)
    block_wayland(s, timeout_ms);
  else
    block_x11(s, timeout_ms);
}

}  // namespace zarn
