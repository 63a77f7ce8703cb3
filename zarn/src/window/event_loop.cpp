// The windowing layer's loop over SDL2: it turns SDL's events into the handler's steps (new
// events, the first resume, window events, user wake-ups, about to wait, exiting) and sleeps
// as the last about-to-wait step said.
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/platform/display_lost.h"
#include "zarn/src/platform/relaunch_wait.h"
#include "zarn/src/platform/sdl_events.h"
#include "zarn/src/platform/sdl_start.h"
#include "zarn/src/platform/sdl_window.h"
#include "zarn/src/platform/wayland_seat.h"
#include "zarn/src/platform/loop_sleep.h"
#include "zarn/src/telemetry/export.h"
#include "zarn/src/telemetry/perf_warn/ready_file.h"
#include "zarn/src/window/loop_handler.h"
#include "zarn/src/window/sdl_drop.h"

namespace zarn {
namespace {

std::atomic<bool> loop_built{false};

struct SdlWake {
  Uint32 type = 0;
  std::atomic<bool> pending{false};
  // Where the loop sleeps itself it wakes through this; SDL's queue carries no wake then. Set
  // once, by the UI thread at its first wait, before `sleeping` says so to the wakers.
  std::optional<LoopSleep> sleep;
  std::atomic<bool> sleeping{false};
  bool sleep_tried = false;  // UI thread only
  SdlWake() = default;
  SdlWake(const SdlWake&) = delete;
  SdlWake& operator=(const SdlWake&) = delete;
  // A sender that raced the loop's end may still write to the wake descriptor.
  ~SdlWake() {
    if (sleep) loop_sleep_close(*sleep);
  }
};

// On Wayland SDL repeats a held key from its pump: while one is down the sleep is cut to this.
constexpr int kHeldKeyStepMs = 8;

bool key_held() {
  int n = 0;
  const Uint8* keys = SDL_GetKeyboardState(&n);
  // Modifiers don't repeat.
  for (int k = 0; k < n && k < SDL_SCANCODE_LCTRL; ++k)
    if (keys[k]) return true;
  return false;
}

// Whole milliseconds from now until `t`, rounded up.
int64_t ms_left(std::chrono::steady_clock::time_point t) {
  return std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()).count();
}

std::vector<Monitor> monitors() {
  std::vector<Monitor> out;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r{};
    SDL_GetDisplayBounds(i, &r);
    const char* name = SDL_GetDisplayName(i);
    out.push_back(Monitor{name ? name : "", r.x, r.y, static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h), 1});
  }
  return out;
}

struct Run {
  LoopHandler& h;
  ActiveLoop& loop;
  SdlWake& wake;
  SdlEventState events;
  bool x11 = false;
  bool captured = false;

  void take_wakes() {
    wake.pending.store(false);
    for (const WakeEvent& w : loop_proxy_take(h.proxy)) handler_user_event(h, loop, w);
  }

  void dispatch(SDL_Event& e) {
    if (e.type == wake.type) {
      take_wakes();
      return;
    }
    if (e.type == SDL_QUIT) {
      // An interrupt, the session ending or the Wayland compositor gone: quit as a Quit event
      // that closes would.
      handler_user_event(h, loop, WakeEvent{WakeKind::Quit, 0, true, 0});
      return;
    }
    if (e.type == SDL_DROPBEGIN || e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT || e.type == SDL_DROPCOMPLETE) {
      if (auto drop = sdl_drop_event(e)) handler_window_event(h, loop, drop->first, drop->second);
      return;
    }
    for (auto& [id, ev] : sdl_event_translate(e, events, sdl_next_text_take)) {
      if (loop.exiting) break;
      handler_window_event(h, loop, id, ev);
    }
  }

  void redraws() {
    for (uint32_t id : native_redraws_take()) handler_window_event(h, loop, id, window_event::RedrawRequested{});
  }

  // A held button keeps the pointer's events with the window, as SDL's own capture would, but
  // only once the press has been drawn: SDL's capture at the press waits on the X server twice
  // before the press is even delivered, and a quick click needs none.
  void capture_follow() {
    if (!x11) return;
    const bool held = SDL_GetMouseState(nullptr, nullptr) != 0;
    if (held == captured || (held && !SDL_GetKeyboardFocus())) return;
    captured = held;
    (void)SDL_CaptureMouse(held ? SDL_TRUE : SDL_FALSE);
  }

  // The next SDL event, sleeping on SDL's connection and the wake until one comes, a wake comes
  // or `until` passes (none: no limit; now: no sleep). False for a wake or the time.
  bool sleep_next(SDL_Event& e, std::optional<std::chrono::steady_clock::time_point> until) {
    for (;;) {
      if (SDL_PollEvent(&e)) return true;
      if (wake.pending.load()) return false;
      int ms = -1;
      if (until) {
        const int64_t left = ms_left(*until);
        if (left <= 0) return false;
        ms = static_cast<int>(std::min<int64_t>(left, 1 << 30));
      }
      if (wake.sleep->wayland && key_held())
        ms = ms < 0 ? kHeldKeyStepMs : std::min(ms, kHeldKeyStepMs);
      loop_sleep_block(*wake.sleep, ms);
    }
  }

  // The next event, waiting for it until `until` at the latest (none: no limit).
  bool wait_next(SDL_Event& e, std::optional<std::chrono::steady_clock::time_point> until) {
    if (wake.sleep) return sleep_next(e, until);
    if (!until) return SDL_WaitEvent(&e) != 0;
    const int64_t left = ms_left(*until);
    if (left <= 0) return SDL_PollEvent(&e) != 0;
    return SDL_WaitEventTimeout(&e, static_cast<int>(std::min<int64_t>(left, 1 << 30))) != 0;
  }

  // At the first wait the start has made its window, whose connection the sleep takes, or it
  // starts without one.
  void sleep_open() {
    if (std::exchange(wake.sleep_tried, true)) return;
    wake.sleep = loop_sleep_open(loop.wayland);
    if (wake.sleep) wake.sleeping.store(true, std::memory_order_release);
  }

  // One iteration: wait as told, deliver what came, then about to wait.
  void iterate() {
    sleep_open();
    SDL_Event e{};
    LoopStart start{StartCause::Poll, std::nullopt, std::nullopt};
    bool got = false;
    const auto now = std::chrono::steady_clock::now();
    if (loop.flow == ControlFlow::Poll || native_redraws_pending()) {
      got = SDL_PollEvent(&e) != 0;
    } else if (loop.flow == ControlFlow::WaitUntil && loop.wait_until) {
      const bool due = *loop.wait_until <= now;
      got = wait_next(e, due ? now : *loop.wait_until);
      // A wait whose time had passed already reached it, whatever else came.
      const bool woken = got || (wake.sleep && wake.pending.load());
      start = woken && !due ? LoopStart{StartCause::WaitCancelled, now, loop.wait_until}
                            : LoopStart{StartCause::ResumeTimeReached, now, loop.wait_until};
    } else {
      got = wait_next(e, std::nullopt);
      start = LoopStart{StartCause::WaitCancelled, now, std::nullopt};
    }
    handler_new_events(h, loop, start);
    // Where the loop sleeps itself, wakes come without an SDL event.
    if (wake.sleep && wake.pending.load()) take_wakes();
    if (got) dispatch(e);
    while (!loop.exiting && SDL_PollEvent(&e)) dispatch(e);
    if (!loop.exiting) redraws();
    capture_follow();
    handler_about_to_wait(h, loop);
  }
};

}  // namespace

Status event_loop_run(ToolingArgs options, Launcher launcher) {
  // The launch-ready file's fallback start, when the system's own can't be read.
  note_process_start(monotonic_now());
  relaunch_wait();
  if (loop_built.exchange(true)) return error("event loop: an event loop was already built in this process");
  // Loading the Vulkan driver is most of what a window's GPU side waits for: it loads beside
  // the display's set-up, and the window takes the instance it made (or makes its own after a
  // failure, as it would have).
  std::jthread gpu_ahead([] { (void)gpu::shared_gpu_instance(); });
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL's X11 side drops a click that comes within 10 ms of the window taking focus; on a
  // desktop the click that focuses a window also presses what is under it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  const char* asked_drivers = std::getenv("SDL_VIDEODRIVER");
  const bool may_use_wayland = video_drivers_may_use_wayland(asked_drivers);
  if (may_use_wayland && wayland_seat_probe() == WaylandSeat::Missing) {
    const std::optional<std::string> drivers = video_drivers_without_wayland(asked_drivers);
    if (!drivers) return error("event loop: the Wayland compositor offers no seat");
    log("the Wayland compositor offers no seat; not using it");
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers->c_str(), SDL_HINT_OVERRIDE);
  }
  if (sdl_start_without_bus(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return error(std::string("event loop: ") + SDL_GetError());
  trace_mark("loop.built");
  auto wake = std::make_shared<SdlWake>();
  wake->type = SDL_RegisterEvents(1);
  if (wake->type == static_cast<Uint32>(-1)) {
    SDL_Quit();
    return error("event loop: no user event type is left");
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // X11's own events carry the desktop place of each press, which the title bar's move starts from.
  const bool x11 = driver && std::string_view(driver) == "x11";
  if (x11) display_lost_handler_install();
  if (x11) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // The loop captures the pointer itself while a button is held (Run::capture_follow).
  if (x11) SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  // SDL falls back to drivers that show nothing where no display can be opened; for the
  // application that is no display at all.
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    const std::string name = driver ? driver : "no";
    SDL_Quit();
    return error("event loop: no display to show a window on (SDL has only its " + name + " video driver)");
  }
  ActiveLoop loop;
  loop.wayland = driver && std::strcmp(driver, "wayland") == 0;
  loop.flow = ControlFlow::Wait;
  // Held by every proxy clone: a sender that raced the loop's end pushes into a closed queue.
  LoopProxy proxy = loop_proxy_new([w = wake] {
    // One wake per batch: the loop takes every queued wake-up at once. A wake pushed into SDL's
    // queue just before the loop started sleeping itself is still taken from there.
    if (w->pending.exchange(true)) return;
    if (w->sleeping.load(std::memory_order_acquire)) return loop_sleep_wake(*w->sleep);
    SDL_Event e{};
    e.type = w->type;
    if (SDL_PushEvent(&e) < 0) w->pending.store(false);
  });
  {
    LoopHandler h = loop_handler_new(std::move(options), proxy, std::move(launcher));
    Run run{h, loop, *wake, {}, x11};
    trace_mark("loop.run");
    loop.monitors = monitors();
    handler_new_events(h, loop, LoopStart{StartCause::Init, std::nullopt, std::nullopt});
    handler_resumed(h, loop);
    handler_about_to_wait(h, loop);
    while (!loop.exiting) run.iterate();
    handler_exiting(h, loop);
    loop_proxy_close(proxy);
    trace_mark("loop.exited");
    perf_hook_flush();
    // The launcher learns that the program is going as soon as its loop has ended.
    launch_ready_remove();
  }
  SDL_Quit();
  return {};
}

}  // namespace zarn
