/*
 * Builds the hosts at the first resume, hands each loop step to them, and sets how the loop waits.
 * Once the hosts exist, new events, resume, window events and user events end in
 * window_specs_sync, which empties the slots of closed hosts and ends the run when no host keeps
 * it alive. Hosts are addressed by position in h.hosts, in wake events as in present_target, so a
 * slot is emptied in place and not erased. Quitting goes through quit_step, whose actions run_quit
 * carries out and reports back.
 */
#include "zarn/src/window/loop_handler.h"

#include <chrono>
#include <set>
#include <string>
#include <utility>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/platform/quit_state.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/window/cursor.h"

namespace zarn {
namespace {

WindowInstant mono_now() { return std::chrono::steady_clock::now(); }

template <class F>
void each(LoopHandler& h, F f) {
  for (auto& host : h.hosts)
    if (host) f(*host);
}

bool any_keeps_alive(LoopHandler& h) {
  for (auto& host : h.hosts)
    if (host && host->keeps_alive()) return true;
  return false;
}

std::vector<HostWindowState> window_states(LoopHandler& h) {
  std::vector<HostWindowState> states;
  // An emptied slot adds a default state, so that states[i] still describes h.hosts[i].
  for (auto& host : h.hosts) states.push_back(host ? host->window_state() : HostWindowState{});
  return states;
}

bool live_hidden(const std::vector<HostWindowState>& states) {
  for (const auto& s : states)
    if (s.live && s.hidden) return true;
  return false;
}

void present_decision(LoopHandler& h, ActiveLoop& loop) {
  const bool any_hidden = live_hidden(window_states(h));
  // The first host whose activate returns true ends the decision; later hosts are not asked.
  for (auto& host : h.hosts)
    if (host && host->activate(loop, any_hidden)) return;
  if (loop.exiting) return;
  each(h, [&](AppHost& host) { host.rendezvous_poll(loop); });
  if (loop.exiting) return;
  // Read again, as activate and the poll may have changed the windows. One live hidden window is
  // enough to present nothing.
  const auto states = window_states(h);
  if (live_hidden(states)) return;
  if (auto target = present_target(states); target && h.hosts[*target]) h.hosts[*target]->present(loop);
}

}  // namespace

LoopHandler loop_handler_new(ToolingArgs options, LoopProxy proxy, Launcher launcher) {
  LoopHandler h;
  h.options = std::move(options);
  h.proxy = std::move(proxy);
  h.launcher = std::move(launcher);
  return h;
}

std::vector<AppRunner> window_list_collect(std::vector<AppRunner> runners) {
  std::vector<AppRunner> flat;
  for (auto& r : runners) {
    // Taken before r is moved from. Runner A with children B and D, where B has child C, gives A,
    // B, C, D.
    std::vector<AppRunner> children = r.take_children ? r.take_children() : std::vector<AppRunner>{};
    flat.push_back(std::move(r));
    for (auto& c : window_list_collect(std::move(children))) flat.push_back(std::move(c));
  }
  return flat;
}

Status window_keys_check(const std::vector<AppRunner>& runners) {
  std::set<std::string> seen;
  for (const auto& r : runners) {
    std::string key = r.key();
    if (key.empty() || !seen.insert(key).second) {
      std::string message = "empty or duplicate window key: ";
      append_json_string(message, key);
      return error(std::move(message));
    }
  }
  return {};
}

std::optional<size_t> present_target(const std::vector<HostWindowState>& states) {
  auto eligible = [&](size_t i) { return states[i].live && !states[i].reopen_excluded; };
  for (size_t i = 0; i < states.size(); ++i)
    if (eligible(i) && states[i].visible) return i;
  std::optional<size_t> latest;
  // With >= a tie goes to the later host: orders 3, 5, 5 at places 0, 1, 2 give place 2.
  for (size_t i = 0; i < states.size(); ++i)
    if (eligible(i) && states[i].backgrounded &&
        (!latest || states[i].background_order >= states[*latest].background_order))
      latest = i;
  if (latest) return latest;
  for (size_t i = 0; i < states.size(); ++i)
    if (eligible(i) && states[i].keeps_alive) return i;
  return std::nullopt;
}

void handler_new_events(LoopHandler& h, ActiveLoop& loop, const LoopStart& start) {
  each(h, [&](AppHost& host) { host.tick(loop, start); });
  // Before the first resume there are no hosts, so a sync here would find nothing keeping the run
  // alive and end it.
  if (!h.launcher) window_specs_sync(h, loop);
}

void handler_resumed(LoopHandler& h, ActiveLoop& loop) {
  if (!h.launcher) return;
  // Taken out before it runs, so that a later resume returns above and the hosts are built once.
  Launcher launcher = std::move(*h.launcher);
  h.launcher.reset();
  trace_mark("loop.resumed");
  std::vector<AppRunner> runners = window_list_collect(launcher(loop.monitors));
  // The selected window is found by key, so a repeated key would select two hosts.
  if (auto keys = window_keys_check(runners); !keys) fatal("window keys: " + keys.error());
  std::optional<std::string> selected = h.options.window;
  if (!selected && !runners.empty()) selected = runners.front().key();
  std::vector<std::optional<AppHost>> hosts;
  std::vector<ExtraHost> extras;
  for (size_t i = 0; i < runners.size(); ++i) {
    HostBuildContext cx{h.proxy, h.shared, static_cast<uint32_t>(i), loop.wayland,
                        selected && runners[i].key() == *selected, &extras};
    hosts.push_back(runners[i].build_host(h.options, std::move(cx)));
  }
  // After every application: their indices are their runners' places, the extras come behind.
  for (ExtraHost& extra : extras) {
    // With two runners and one extra, the extra gets index 2, the place it's pushed to below; its
    // wake events carry that index.
    const auto index = static_cast<uint32_t>(hosts.size());
    // Proxy and index are captured by value, so the closures stay usable after this function
    // returns. A send refused because the loop has gone is ignored.
    auto waker = [proxy = h.proxy, index](WakeKind kind) {
      return [proxy, index, kind] { (void)proxy.send(WakeEvent{kind, index, false, 0}); };
    };
    if (extra.attach) extra.attach(index, waker(WakeKind::AppWake), waker(WakeKind::RuntimeWake), h.shared);
    hosts.push_back(std::move(extra.host));
  }
  for (auto& host : hosts)
    if (host) host->open(loop);
  h.hosts = std::move(hosts);
  // When the launcher gave no runners, this sync ends the run at once.
  window_specs_sync(h, loop);
}

void handler_window_event(LoopHandler& h, ActiveLoop& loop, uint32_t window_id, const WindowEvent& event) {
  // At most one host gets the event. One for a window no host owns is dropped, but the sync below
  // still runs.
  for (auto& host : h.hosts) {
    if (!host || !host->owns_window(window_id)) continue;
    if (window_event_is_input(event)) {
      InputStampScope stamp(mono_now());
      host->window_event(loop, window_id, event);
    } else {
      host->window_event(loop, window_id, event);
    }
    break;
  }
  window_specs_sync(h, loop);
}

void handler_user_event(LoopHandler& h, ActiveLoop& loop, const WakeEvent& event) {
  switch (event.kind) {
    case WakeKind::Quit:
      // One flag serves as both close and hide: a Quit without close runs the hooks and leaves the
      // windows showing.
      run_quit(h, loop, event.close, event.close);
      break;
    case WakeKind::Tick: {
      const WindowInstant now = mono_now();
      // Only hosts whose wake has come are ticked: at 100 ms, one due at 90 ms ticks and one due
      // at 110 ms doesn't.
      each(h, [&](AppHost& host) {
        auto wake = host.next_wake();
        if (wake && *wake <= now) host.tick(loop, LoopStart{StartCause::ResumeTimeReached, wake, wake});
      });
      // Sets the loop's flow anew from the wakes the hosts report after their ticks.
      handler_about_to_wait(h, loop);
      break;
    }
    case WakeKind::Present:
      present_decision(h, loop);
      break;
    default:
      // A wake can arrive after its host was released, so an empty slot or an index past the end
      // drops it.
      if (event.app < h.hosts.size() && h.hosts[event.app]) h.hosts[event.app]->wake_event(loop, event);
      break;
  }
  window_specs_sync(h, loop);
}

void handler_about_to_wait(LoopHandler& h, ActiveLoop& loop) {
  // Static, so the mark is made once per process, at the first wait after a frame was presented.
  static bool input_ready = false;
  if (!input_ready && first_frame_presented()) {
    input_ready = true;
    trace_mark("input.ready");
  }
  // Cursors that can only be made inside a loop callback.
  cursor_requests_complete(sdl_cursor_platform());
  bool poll = false;
  // The call stands left of ||, so that every host is asked even when an earlier one already wants
  // polling.
  each(h, [&](AppHost& host) { poll = host.about_to_wait(loop) || poll; });
  const WindowInstant now = mono_now();
  each(h, [&](AppHost& host) { host.request_deferred_redraw(now); });
  std::optional<WindowInstant> next;
  each(h, [&](AppHost& host) {
    auto wake = host.next_wake();
    if (wake && (!next || *wake < *next)) next = wake;
  });
  // Polling wins over any wake. Otherwise the earliest wake counts: 30 ms, none and 12 ms sleep
  // until 12 ms.
  if (poll) {
    loop.flow = ControlFlow::Poll;
    loop.wait_until.reset();
  } else if (next) {
    loop.flow = ControlFlow::WaitUntil;
    loop.wait_until = next;
  } else {
    loop.flow = ControlFlow::Wait;
    loop.wait_until.reset();
  }
}

void window_specs_sync(LoopHandler& h, ActiveLoop& loop) {
  for (auto& host : h.hosts) {
    if (host && host->is_closed()) {
      host->shutdown();
      host.reset();
    }
  }
  // A host can be shut down here and again in handler_exiting, so shutdown has to bear repeated
  // calls.
  if (loop.exiting) each(h, [](AppHost& host) { host.shutdown(); });
  if (any_keeps_alive(h)) return;
  if (!loop.exiting) {
    // Close is false because the hosts are closed and the loop ended by hand just below.
    run_quit(h, loop, false, true);
    each(h, [&](AppHost& host) { host.close(loop); });
  }
  loop_exit(loop);
}

void run_quit(LoopHandler& h, ActiveLoop& loop, bool close, bool hide) {
  // Hiding comes before the hooks, so that slow hooks don't keep the windows on the screen.
  if (hide) {
    each(h, [](AppHost& host) { host.hide(); });
    trace_mark("quit.hidden");
  }
  for (QuitAction action : quit_step(quit_event::Request{close, false})) {
    if (action == QuitAction::RunHooks) {
      each(h, [&](AppHost& host) { host.run_quit_hook(loop); });
      trace_mark("quit.hooks");
      (void)quit_step(quit_event::HooksDone{});
    } else if (action == QuitAction::CloseAndExit) {
      // When the loop is already exiting the hosts aren't closed again, but Closed is still
      // reported.
      if (!loop.exiting) {
        each(h, [&](AppHost& host) { host.close(loop); });
        loop_exit(loop);
      }
      (void)quit_step(quit_event::Closed{});
    }
  }
}

void handler_exiting(LoopHandler& h, ActiveLoop& loop) {
  trace_mark("loop.exiting");
  // Read before run_quit, which may call loop_exit itself: it tells whether the exit was asked for
  // before this step.
  const bool asked = loop.exiting;
  run_quit(h, loop, false, true);
  if (!asked) each(h, [&](AppHost& host) { host.close(loop); });
  each(h, [](AppHost& host) { host.shutdown(); });
  h.hosts.clear();
  trace_mark("windows.dropped");
  quit_loop_exited();
}

}  // namespace zarn
