#include "zarn/src/platform/display_lost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

std::function<void()>& hook() {
  static std::function<void()> h;
  return h;
}

int on_lost(Display*) {
  static std::atomic<bool> first{true};
  // Every connection finds the server gone: the first thread ends the process, the others wait
  // for that rather than run the process's exit beside it.
  if (!first.exchange(false))
    for (;;) pause();
  log("the display connection was lost; ending");
  std::function<void()> h;
  {
    std::lock_guard lock(hook_mutex());
    h = hook();
  }
  if (h) h();
  // Without the exit handlers: the other threads still run, and would meet what they free.
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace

void display_lost_hook_set(std::function<void()> h) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(h);
}

void display_lost_handler_install() {
  static std::once_flag once;
  std::call_once(once, [] { XSetIOErrorHandler(on_lost); });
}

}  // namespace zarn
