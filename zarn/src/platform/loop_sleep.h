#pragma once
// The loop's own sleep beside SDL 2.26, whose wait falls short twice. With no window, as when the
// program starts hidden and no show has come yet, or on Wayland whenever the window is hidden, it
// polls every millisecond. And on Wayland it wakes through a sync request whose callback it never
// destroys, so every wake from another thread kept a proxy and an object id for good. So the loop
// sleeps itself, on SDL's display connection and on an eventfd its wakers write, and SDL only
// pumps.
#include <optional>

#include "zarn/src/platform/sdl_window.h"

namespace zarn {

struct LoopSleep {
  bool wayland = false;
  void* display = nullptr;  // SDL's connection: a wl_display or an Xlib Display
  int wake_fd = -1;
};

// A window SDL made: its connection is the one the sleep takes. Made without one, the sleep finds
// the connection through a hidden window of its own, which costs some milliseconds at start.
void loop_sleep_note_window(const NativeWindow& w);

// After SDL started its X11 or Wayland driver: SDL's connection, as the first window noted gave
// it or found through a window made hidden for it and destroyed at once. None where that fails;
// SDL's wait serves then.
std::optional<LoopSleep> loop_sleep_open(bool wayland);
void loop_sleep_close(LoopSleep& s);

// From any thread: the next or current block returns.
void loop_sleep_wake(const LoopSleep& s);

// Blocks until the connection has something to read, a wake came or `timeout_ms` passed (-1: no
// limit); returns at once where events already read wait for SDL's pump. Takes the wakes that came.
void loop_sleep_block(const LoopSleep& s, int timeout_ms);

}  // namespace zarn
