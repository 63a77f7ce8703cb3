#pragma once
// The application as the runner takes it: what the application is called,
// how its state is made and viewed, its window's options, and the callbacks the runner calls
// on the UI thread. A callback left empty is never called.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/src/app/playground_spec.h"
#include "zarn/src/app/update_queue.h"
#include "zarn/src/el/el.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/tooling/any_app_spec.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/window/app_host.h"
#include "zarn/src/platform/window_options.h"

namespace zarn {

template <class State>
struct Scene {
  std::string name;
  std::function<void(State&)> apply;  // puts the given state into the scene
};

template <class State>
struct AppSpec {
  std::string title;
  std::function<State()> initial_state;
  std::function<El(State&, Cx&)> view;
  std::vector<Scene<State>> scenes;
  std::string font_family;
  std::string second_font_family;
  LogicalSize window_size;
  std::optional<LogicalSize> second_size;
  // The window's height is its content's at the window's width (within the size limits) and
  // follows the content from then on.
  bool fit_height_to_content = false;
  std::vector<AppIcon> icons;

  // Once, before the first turn. The waker may be called from any thread at any time: it asks
  // for a turn, in which the posted updates are applied and a shown window is drawn.
  std::function<void(State&, std::shared_ptr<const Waker>)> start;
  // Once per turn, after the turn's handlers and posted updates; true rebuilds the view.
  std::function<bool(State&, TurnEffects&)> per_turn;
  // Sees each key press before the window's elements; true when it handled the key.
  std::function<bool(State&, const Key&, TurnEffects&)> key_filter;
  // Told each new state of the modifier flags (Shift, Control, Alt, the shortcut modifier, Super).
  std::function<void(State&, const Modifiers&, TurnEffects&)> modifiers_hook;

  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  WindowFlags window_flags;
  // An overlay: the framework places the window on a monitor itself (X11 only).
  MonitorTarget overlay_monitor;
  std::optional<OverlayPlacement> overlay_placement;
  bool open_at_start = true;
  bool hide_on_close = false;
  std::function<void(State&, bool focused, TurnEffects&)> focus_hook;
  // Run like a handler when the window closes (also a close that only hides it) and when the
  // host exits with its window open.
  std::function<void(State&, Cx&)> exit_hook;
  // Run like a handler at the quit's hook stage while the window is open.
  std::function<void(State&, Cx&)> quit_hook;
  // Asked on a reopen request (a second start of the program, the desktop's "show"), with
  // whether some window is already visible; true when it handled the request.
  std::function<bool(State&, bool visible_exists)> reopen_hook;
  // Run once per pass of a tool run's loop (the virtual desktop) with the loop's flag and the
  // run's clock in seconds; what it asks through the context is applied as after a handler.
  std::function<bool(State&, bool flag, Cx&, double clock)> pass_hook;
  // A reopen request never brings this window back.
  bool reopen_excluded = false;
  // A --realtime tool run's, once after its first frame, with the window's key.
  std::function<void(State&, const std::string& window_key)> on_ready;
  // A headless tool run's, after each frame it submits.
  std::function<void(State&, const FrameTimes&)> frame_callback;
  // Draws a tool run's frames in place of the framework's renderer (tooling/frame_hook.h).
  std::shared_ptr<FrameHook> frame_hook;
  // The colour target: linear (colours arrive sRGB-encoded and blend as stored), else an
  // sRGB-encoded one that blends in linear light.
  bool linear_target = true;
  // Where the desktop puts its three title-bar buttons, points from the window's corner (else
  // 7, 6), and whether the window draws its content under them; --chrome shows them.
  std::optional<std::array<float, 2>> traffic_light_position;
  bool traffic_lights_over_content = false;

  std::optional<PlaygroundSpec<State>> playground;
  // Run around every working operation of the window's host, given its runtime.
  std::function<void(Runtime&)> before_host_operation;
  std::function<void(Runtime&)> after_host_operation;
  // Told of each frame the window presents and of each step that moves it on undrawn.
  FrameObserverFn frame_observer;
  // Hosts the application brings besides its window's; the loop gives them their places.
  std::vector<ExtraHost> extra_hosts;
  // Called on the UI thread with the window's handle: once when its window is first made, and
  // each time a window is made for it (a Wayland window is made anew at every show).
  std::function<void(WindowHandle)> window_created;
  std::function<void(WindowHandle)> window_attached;

  AppHandle<State> queue;
};

// Completes the record: the shared update queue, titled after the application.
template <class State>
AppSpec<State> app_spec_build(AppSpec<State> spec) {
  spec.queue = std::make_shared<AppUpdateQueue<State>>();
  spec.queue->title = spec.title;
  return spec;
}

template <class State>
std::vector<AnyScene> scenes_erase(std::vector<Scene<State>> scenes) {
  std::vector<AnyScene> any;
  for (Scene<State>& s : scenes) {
    std::function<void(void*)> apply;
    if (s.apply) apply = [f = std::move(s.apply)](void* state) { f(*static_cast<State*>(state)); };
    any.push_back({std::move(s.name), std::move(apply)});
  }
  return any;
}

// The record the runs take: every callback given the state untyped, the state made as State.
template <class State>
AnyAppSpec app_spec_erase(AppSpec<State> spec) {
  AnyAppSpec a;
  a.title = std::move(spec.title);
  a.state_type = &typeid(State);
  a.has_initial_state = bool(spec.initial_state);
  a.new_state = [init = std::move(spec.initial_state)]() -> std::shared_ptr<void> {
    return std::make_shared<State>(init ? init() : State{});
  };
  auto typed = [](auto f) { return [f = std::move(f)](void* s, auto&&... rest) -> decltype(auto) {
    return f(*static_cast<State*>(s), std::forward<decltype(rest)>(rest)...);
  }; };
  if (spec.view) a.view = typed(std::move(spec.view));
  a.scenes = scenes_erase(std::move(spec.scenes));
  a.font_family = std::move(spec.font_family);
  a.second_font_family = std::move(spec.second_font_family);
  a.window_size = spec.window_size;
  a.second_size = spec.second_size;
  a.fit_height_to_content = spec.fit_height_to_content;
  a.icons = std::move(spec.icons);
  if (spec.start) a.start = typed(std::move(spec.start));
  if (spec.per_turn) a.per_turn = typed(std::move(spec.per_turn));
  if (spec.key_filter) a.key_filter = typed(std::move(spec.key_filter));
  if (spec.modifiers_hook) a.modifiers_hook = typed(std::move(spec.modifiers_hook));
  a.min_size = spec.min_size;
  a.max_size = spec.max_size;
  a.window_flags = spec.window_flags;
  a.overlay_monitor = std::move(spec.overlay_monitor);
  a.overlay_placement = spec.overlay_placement;
  a.open_at_start = spec.open_at_start;
  a.hide_on_close = spec.hide_on_close;
  if (spec.focus_hook) a.focus_hook = typed(std::move(spec.focus_hook));
  if (spec.exit_hook) a.exit_hook = typed(std::move(spec.exit_hook));
  if (spec.quit_hook) a.quit_hook = typed(std::move(spec.quit_hook));
  if (spec.reopen_hook) a.reopen_hook = typed(std::move(spec.reopen_hook));
  if (spec.pass_hook) a.pass_hook = typed(std::move(spec.pass_hook));
  a.reopen_excluded = spec.reopen_excluded;
  if (spec.on_ready) a.on_ready = typed(std::move(spec.on_ready));
  if (spec.frame_callback) a.frame_callback = typed(std::move(spec.frame_callback));
  a.frame_hook = std::move(spec.frame_hook);
  a.linear_target = spec.linear_target;
  a.traffic_light_position = spec.traffic_light_position;
  a.traffic_lights_over_content = spec.traffic_lights_over_content;
  if (spec.playground) a.playground = playground_spec_erase(std::move(*spec.playground));
  a.before_host_operation = std::move(spec.before_host_operation);
  a.after_host_operation = std::move(spec.after_host_operation);
  a.frame_observer = std::move(spec.frame_observer);
  a.extra_hosts = std::move(spec.extra_hosts);
  a.window_created = std::move(spec.window_created);
  a.window_attached = std::move(spec.window_attached);
  a.queue = std::move(spec.queue);
  return a;
}

}  // namespace zarn
