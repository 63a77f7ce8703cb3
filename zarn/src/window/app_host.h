#pragma once
// What the event loop knows of an application window's host, and of the runners that build
// the hosts at the loop's first resume. The hosts do the work; the loop only routes events,
// decides when to sleep and when the run is over.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/tool_core/args.h"
#include "zarn/src/window/instant.h"
#include "zarn/src/window/loop_proxy.h"
#include "zarn/src/platform/window_event.h"

namespace zarn {

enum class ControlFlow : uint8_t { Poll, Wait, WaitUntil };

enum class StartCause : uint8_t { Init, Poll, WaitCancelled, ResumeTimeReached };

struct LoopStart {
  StartCause cause = StartCause::Init;
  std::optional<WindowInstant> start;
  std::optional<WindowInstant> requested;
};

struct Monitor {
  std::string name;
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  float scale = 1;
};

// The running loop as its steps see it.
struct ActiveLoop {
  bool wayland = false;
  bool exiting = false;  // asked to exit; the loop ends after this iteration
  ControlFlow flow = ControlFlow::Wait;
  std::optional<WindowInstant> wait_until;
  std::vector<Monitor> monitors;
};

inline void loop_exit(ActiveLoop& loop) { loop.exiting = true; }

// What each host reports for the Present decision.
struct HostWindowState {
  bool backgrounded = false;
  uint64_t background_order = 0;  // larger: went to the background later
  bool live = false;
  bool hidden = false;  // open but not seen: minimized or unmapped
  bool visible = false;
  bool keeps_alive = false;
  bool minimized = false;
  bool reopen_excluded = false;  // a reopen request never brings it back
};

// One application window's host: a table of its operations. Dropping it releases the host.
struct AppHost {
  std::function<void(ActiveLoop&, const LoopStart&)> tick;
  std::function<std::optional<WindowInstant>()> next_wake;
  std::function<void(ActiveLoop&)> open;
  std::function<void(ActiveLoop&, const WakeEvent&)> wake_event;
  std::function<bool(uint32_t window_id)> owns_window;
  std::function<void(ActiveLoop&, uint32_t window_id, const WindowEvent&)> window_event;
  std::function<bool(ActiveLoop&)> about_to_wait;  // true: the loop must poll
  std::function<void(WindowInstant)> request_deferred_redraw;
  std::function<bool()> is_closed;
  std::function<void(ActiveLoop&)> close;
  std::function<void(ActiveLoop&)> run_quit_hook;
  std::function<void()> hide;
  std::function<void()> shutdown;
  std::function<bool()> keeps_alive;
  std::function<std::string()> key;
  std::function<HostWindowState()> window_state;
  std::function<bool(ActiveLoop&, bool any_hidden)> activate;
  std::function<void(ActiveLoop&)> rendezvous_poll;
  std::function<void(ActiveLoop&)> present;
  std::shared_ptr<void> owner;  // the host's own record
};

// A host an application brings besides its window's. Once every application is built it is
// attached with the place it takes in the host list, a waker that sends an application wake-up
// for that place and one that sends a runtime wake-up, and the run's shared cell; then it opens.
struct ExtraHost {
  AppHost host;
  std::function<void(uint32_t index, std::function<void()> app_wake, std::function<void()> own_wake,
                     std::shared_ptr<void> shared)>
      attach;
};

// Given to a runner's host build.
struct HostBuildContext {
  LoopProxy proxy;
  std::shared_ptr<void> shared;  // the run's shared cell, the hosts' to fill
  uint32_t app_index = 0;
  bool wayland = false;
  bool selected = false;  // the window --window names, by default the first
  std::vector<ExtraHost>* extra_hosts = nullptr;  // the build moves the application's there
};

struct ToolRuntime;

struct AppRunner {
  std::function<std::string()> key;
  std::function<std::vector<AppRunner>()> take_children;
  // This window's options: a window with an argument list of its own parses that list; absent,
  // the run's options hold.
  std::function<ToolingArgs(const ToolingArgs&)> options;
  // Runs the window headless with these options at a device scale.
  std::function<void(ToolingArgs, float scale)> headless_entry;
  // The window as tools drive it; only the selected window takes --scene, --playground and
  // --variant.
  std::function<std::unique_ptr<ToolRuntime>(ToolingArgs, bool selected, float scale)> tool_runtime;
  // Consumes the runner; none for a run without a window (headless).
  std::function<std::optional<AppHost>(ToolingArgs, HostBuildContext)> build_host;
};

// Called once, at the loop's first resume, with the display's monitors.
using Launcher = std::function<std::vector<AppRunner>(const std::vector<Monitor>&)>;

}  // namespace zarn
