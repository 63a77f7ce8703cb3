#pragma once
// The event loop's handler: it owns the hosts, one per application window, builds them at the
// first resume, routes each loop event to them, decides how long the loop sleeps and when the
// run is over. The windowing layer calls these steps; tests call them directly.
#include <memory>
#include <optional>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/window/app_host.h"

namespace zarn {

struct LoopHandler {
  ToolingArgs options;
  LoopProxy proxy;
  // A host's position is its application index; entries only ever become empty.
  std::vector<std::optional<AppHost>> hosts;
  std::shared_ptr<void> shared;
  std::optional<Launcher> launcher;  // present until the first resume
};

LoopHandler loop_handler_new(ToolingArgs options, LoopProxy proxy, Launcher launcher);

void handler_new_events(LoopHandler& h, ActiveLoop& loop, const LoopStart& start);
void handler_resumed(LoopHandler& h, ActiveLoop& loop);
void handler_window_event(LoopHandler& h, ActiveLoop& loop, uint32_t window_id, const WindowEvent& event);
void handler_user_event(LoopHandler& h, ActiveLoop& loop, const WakeEvent& event);
void handler_about_to_wait(LoopHandler& h, ActiveLoop& loop);
// The loop's exit: quit, close, shut down and drop the hosts; restarts the program when a
// restart was asked for and the hosts were not closed first.
void handler_exiting(LoopHandler& h, ActiveLoop& loop);

// After every step: closed hosts are released; the run ends when no host keeps it alive.
void window_specs_sync(LoopHandler& h, ActiveLoop& loop);

// Carries out a quit request (no restart): hide when asked, the quit hooks once, and with
// `close` the hosts closed and the loop ended.
void run_quit(LoopHandler& h, ActiveLoop& loop, bool close, bool hide);

// The runners flattened depth first, each followed by its children.
std::vector<AppRunner> window_list_collect(std::vector<AppRunner> runners);
// "empty or duplicate window key: {}" at the first runner whose key is empty or repeated.
Status window_keys_check(const std::vector<AppRunner>& runners);

// The host the Present decision brings forward, among the live ones not excluded from it: the
// first visible one, else the backgrounded one that went there last, else the first one that
// keeps the run alive.
std::optional<size_t> present_target(const std::vector<HostWindowState>& states);

// Runs a windowed run to its end over the windowing layer: "event loop: {}" when the loop
// can't be built, "run: {}" when it failed while running.
Status event_loop_run(ToolingArgs options, Launcher launcher);

}  // namespace zarn
