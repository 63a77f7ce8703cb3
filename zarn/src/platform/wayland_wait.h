#pragma once
// The loop's own sleep on Wayland. SDL 2.26 wakes its wait there with a sync request whose
// callback it never destroys, so every wake from another thread kept a proxy and an object id
// for good; and with no window, as when the program starts hidden or a show has not come yet, its
// wait polls every millisecond. So on Wayland the loop waits itself, on SDL's display connection
// and on an eventfd its wakers write, and SDL only pumps.
#include <optional>

struct wl_display;

namespace zarn {

struct WaylandWait {
  wl_display* display = nullptr;  // SDL's connection
  int wake_fd = -1;
};

// After SDL started its Wayland driver: SDL's connection, found through a window made hidden for
// it and destroyed at once. None where that fails; SDL's wait serves then.
std::optional<WaylandWait> wayland_wait_open();
void wayland_wait_close(WaylandWait& w);

// From any thread: the next or current block returns.
void wayland_wait_wake(const WaylandWait& w);

// Blocks until the connection has something to read, a wake came or `timeout_ms` passed (-1: no
// limit); returns at once where events of the default queue wait for SDL's pump. Reads what came
// for SDL to dispatch, and takes the wakes that came.
void wayland_wait_block(const WaylandWait& w, int timeout_ms);

}  // namespace zarn
