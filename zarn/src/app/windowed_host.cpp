#include "zarn/src/app/windowed_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn-motion/src/desktop_preference.h"
#include "zarn/src/a11y/requests.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/app/app_turn.h"
#include "zarn/src/app/host_pacing.h"
#include "zarn/src/app_queue/queue_shortcuts.h"
#include "zarn/src/clipboard/worker.h"
#include "zarn/src/native_menu/app_menu.h"
#include "zarn/src/platform/attributes.h"
#include "zarn/src/platform/overlay_placement.h"
#include "zarn/src/platform/quit_state.h"
#include "zarn/src/platform/relaunch.h"
#include "zarn/src/platform/sdl_clipboard.h"
#include "zarn/src/platform/size_request.h"
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/runtime/reduced_motion.h"
#include "zarn/src/playground/shell.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/input/cursor_choice.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/input/titlebar.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/telemetry/perf_warn/ready_file.h"
#include "zarn/src/telemetry/rollup.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/tooling/app_runs.h"
#include "zarn/src/tooling/app_setup.h"
#include "zarn/src/tooling/playground_launch.h"
#include "zarn/src/tooling/scene_select.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/tooling/tool_window.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/cursor.h"
#include "zarn/src/window/drag_image.h"
#include "zarn/src/window/focus_change.h"
#include "zarn/src/window/frame_stats.h"
#include "zarn/src/window/host_hooks.h"
#include "zarn/src/window/lifecycle_plan.h"
#include "zarn/src/window/loop_handler.h"
#include "zarn/src/window/pacing.h"
#include "zarn/src/window/stepping/stepping.h"
#include "zarn/src/window/window_gpu_make.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

std::optional<std::string> activation_token_from_env(bool wayland);
void host_drop(WindowedHost& h);
bool host_shown(const WindowedHost& h);
void host_publish_shown(WindowedHost& h);
void host_appearance_set(WindowedHost& h, bool dark);
void host_request_redraw(WindowedHost& h);
void host_cursor_update(WindowedHost& h, bool no_element = false);
void host_destroy_window(WindowedHost& h, bool keep_gpu = false);
void host_hide_window(WindowedHost& h);
void host_trace_end(WindowedHost& h);
void host_close_for_good(WindowedHost& h);
void host_hide_teardown(WindowedHost& h);
void host_pump(WindowedHost& h, ActiveLoop& loop);
void overlay_window_place(WindowedHost& h);
void overlay_placement_set(WindowedHost& h, MonitorTarget target, std::optional<OverlayPlacement> placement);
void host_a11y_adapter_make(WindowedHost& h);
void host_a11y_wake(WindowedHost& h);
void host_a11y_step(WindowedHost& h);
void host_a11y_focus(WindowedHost& h, bool focused);
void host_about_to_wait(WindowedHost& h, ActiveLoop& loop);
void host_window_create(WindowedHost& h, LifecycleRequest request, std::optional<std::string>& token);
void host_lifecycle_apply(WindowedHost& h, LifecycleRequest request, std::optional<std::string> token = {});
void host_give_up(WindowedHost& h, const std::string& why);
void host_file_dialog_step(WindowedHost& h);
void host_ime_area_follow(WindowedHost& h);
void host_draw(WindowedHost& h);
void host_tick(WindowedHost& h, ActiveLoop& loop, StartCause cause = StartCause::ResumeTimeReached);
std::optional<WindowInstant> host_next_wake(const WindowedHost& h);
void host_close_requested(WindowedHost& h);
void host_window_event(WindowedHost& h, ActiveLoop& loop, const WindowEvent& event);
AppHost app_host_of(std::shared_ptr<WindowedHost> host);
void host_fit_to_content(WindowedHost& h, AnyAppSpec& spec);
std::optional<AppHost> windowed_host_build(AnyAppSpec spec, std::optional<WindowHandle> handle, ToolingArgs args,
                                           HostBuildContext cx);
AppRunner app_runner(AnyAppSpec& spec);
Status run_windowed(AnyAppSpec& spec, ToolingArgs args);
Status run_tooling(AnyAppSpec& spec, const ToolingArgs& args);
void host_window_move_follow(WindowedHost& h);
std::optional<std::array<int32_t, 2>> press_on_desktop(const WindowedHost& h,
                                                       const std::optional<std::array<int32_t, 2>>& corner);
std::optional<WindowInstant> host_window_move_wake(const WindowedHost& h);
void host_window_move_tick(WindowedHost& h);
void host_title_bar_event(WindowedHost& h, const WindowEvent& event);
void window_geometry_refresh(WindowedHost& h);
void window_size_request_apply(WindowedHost& h);
void host_window_request_carry(WindowedHost& h, uint8_t request);
void window_side_requests_apply(WindowedHost& h, ActiveLoop& loop);
void host_release_window_bound(WindowedHost& h);
bool host_reduced_motion_follow(WindowedHost& h);
void host_run_hook(WindowedHost& h, const std::function<void(void*, Cx&)>& hook);
bool host_close_applies(const WindowedHost& h);
void host_window_close(WindowedHost& h);
void host_bring_forward(WindowedHost& h);
void host_exit(WindowedHost& h);
void host_teardown(WindowedHost& h);
void host_run_quit_hook(WindowedHost& h);
HostWindowState host_status(const WindowedHost& h);
bool host_reopen(WindowedHost& h, ActiveLoop& loop, bool visible_exists);
void host_drag_out_end(WindowedHost& h, std::string key, DropOutcome outcome);
void host_drag_out_begin(WindowedHost& h);

std::optional<std::string> activation_token_from_env(bool wayland) {
  const char* name = wayland ? "XDG_ACTIVATION_TOKEN" : "DESKTOP_STARTUP_ID";
  std::optional<std::string> token;
  if (const char* v = std::getenv(name); v && *v) token = v;
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  return token;
}



// While the first frame is awaited the host looks again this often.
inline constexpr std::chrono::milliseconds kFirstFrameRecheck{16};

// The host's parts go in a fixed order: the application's handle on its window, the
// callbacks and options, the host's share of the update queue (posts are still accepted, and
// wake nobody), the runtime (its interaction log flushed first) with the application's state,
// then the window, then the loop's proxy.

WindowedHost::~WindowedHost() { host_drop(*this); }

void host_drop(WindowedHost& h) {
  h.handle.reset();
  {
    std::shared_ptr<UpdateQueue> queue = std::move(h.spec.queue);
    h.spec = AnyAppSpec{};
    h.args = ToolingArgs{};
    queue.reset();
  }
  h.shortcuts = ShortcutService{};
  h.menu = NativeMenuBinding{};
  if (h.rt) interaction_log_flush(h.rt->telemetry, true);
  h.rt.reset();
  h.state.reset();
  if (h.window) {
    native_window_destroy(*h.window);
    h.window.reset();
  }
  h.proxy = LoopProxy{};
}

bool host_shown(const WindowedHost& h) {
  return h.window && h.lifecycle == WindowLifecycle::Shown;
}

// The tray thread reads this to decide what a click does.
void host_publish_shown(WindowedHost& h) {
  h.spec.queue->window_shown.store(host_shown(h) ? 1 : 0, std::memory_order_relaxed);
}

// The window's appearance from now on; a change is built into the next frame.
void host_appearance_set(WindowedHost& h, bool dark) {
  h.dark = dark;
  const uint8_t v = dark ? 1 : 0;
  if (h.rt->request.dark == v) return;
  h.rt->request.dark = v;
  h.rt->rebuild_needed = true;
  h.needs_draw = true;
}

void host_request_redraw(WindowedHost& h) {
  if (!h.window) return;
  h.draw.pacing_redraw = false;  // asked for by something else than the pacing timer
  window_request_redraw(h.redraw, std::chrono::steady_clock::now(), [&] { native_window_request_redraw(*h.window); });
}

// The cursor of what lies under the pointer, applied when it changed; without the pointer in
// the window (or with no element asked for) the arrow.
void host_cursor_update(WindowedHost& h, bool no_element) {
  if (!h.window) return;
  const bool inside = !no_element && h.rt->input.pointer.pointer_position.has_value();
  const Cursor chosen = inside ? pointer_cursor_choose(runtime_input_view(*h.rt), native_window_has_focus(*h.window)) : Cursor{};
  window_cursor_set(h.cursor, h.window->id, native_window_scale_factor(*h.window), chosen, inside,
                    sdl_cursor_platform());
}

// `keep_gpu`: the device and renderer stay for the next window (a Wayland hide).
void host_destroy_window(WindowedHost& h, bool keep_gpu) {
  if (!h.window) return;
  // The surface goes before the window it was made for.
  if (keep_gpu) {
    h.kept_gpu = window_draw_keep(h.draw);
  } else {
    window_draw_release(h.draw);
    h.kept_gpu.reset();
  }
  native_window_destroy(*h.window);
  h.window.reset();
  h.redraw = redraw::Idle{};
  h.overdue.reset();
  backoff_next_delay(h.backoff, backoff_event::Clear{});
  host_publish_shown(h);
}


void host_hide_window(WindowedHost& h) {
  if (h.lifecycle == WindowLifecycle::Closed || (!h.window && h.lifecycle != WindowLifecycle::Shown)) return;
  host_hide_teardown(h);
  host_cursor_update(h, true);
  if (h.window) native_window_hide(*h.window);
  // A minimize asked for the shown window is void once it hides.
  (void)minimize_consume(h.rt->window_requests);
  runtime_set_visible(*h.rt, false);
  if (h.lifecycle == WindowLifecycle::Shown) h.hidden_generation = next_hidden_generation();
  h.lifecycle = WindowLifecycle::Hidden;
  backoff_next_delay(h.backoff, backoff_event::Clear{});
  first_frame_note(h.first_frame, first_frame_event::Release{});
  // A Wayland client can't keep a hidden window mapped: it goes, and the next show makes it anew
  // with the same device and renderer.
  if (h.wayland) host_destroy_window(h, true);
  host_publish_shown(h);
}

// The trace is written out and the frame statistics printed, once.
void host_trace_end(WindowedHost& h) {
  if (!h.native_trace) return;
  native_trace_finish(*h.native_trace);
  FrameStatsSources sources;
  sources.surface = h.draw.stats.shared;
  if (h.native_trace->writer) sources.trace_path = h.native_trace->writer->path;
  print_frame_stats(sources);
  h.native_trace.reset();
}

void host_close_for_good(WindowedHost& h) {
  if (h.closed) return;
  h.closed = true;
  h.lifecycle = WindowLifecycle::Closed;
  host_trace_end(h);
  first_frame_note(h.first_frame, first_frame_event::Release{});
  host_destroy_window(h);
}




// What only a shown window has goes with a hide: the keyboard focus (held keys and presses;
// the application hears of the loss), the input method, its menus and file dialogs, the pointer
// over it and files dragged over it. A window shown again starts from none of them.
void host_hide_teardown(WindowedHost& h) {
  Runtime& rt = *h.rt;
  if (rt.input.window.focus != kWindowUnfocused) {
    WindowFocusHandler focus;
    if (h.spec.focus_hook) focus = [&h](bool focused, Cx& cx) { h.spec.focus_hook(h.state.get(), focused, cx.effects); };
    window_focus_changed(rt, false, focus ? &focus : nullptr);
  }
  if (h.window) native_window_text_input(*h.window, false);
  h.input.ime_allowed = false;
  h.input.secure_text_focused = false;
  rt.input.keys.held_key.reset();
  host_release_window_bound(h);
  pointer_cancel_all(rt.input, runtime_input_tables(rt));
  h.file_drops = HostFileDrops{};
}

// Applies the posted updates, runs the per-turn callback and carries out what they asked.
void host_pump(WindowedHost& h, ActiveLoop& loop) {
  if (h.closed) return;
  AppTurn turn = app_turn(h.spec, h.state.get());
  native_menu_sync(h.menu);
  const auto now = std::chrono::steady_clock::now();
  h.turn_at.reset();
  for (auto d : turn.effects.wakeups) {
    const auto at = instant_add(now, std::chrono::nanoseconds(d));
    if (!h.turn_at || at < *h.turn_at) h.turn_at = at;
  }
  WindowRequests& asked = turn.window;
  if (asked.quit) {
    h.proxy.send(WakeEvent{WakeKind::Quit, h.app, true, *asked.quit});
    host_release_window_bound(h);
    return;
  }
  if (asked.overlay) overlay_placement_set(h, std::move(asked.overlay->target), std::move(asked.overlay->placement));
  // The move before the request, so that a window hidden and moved shows where it was put. A
  // window moved by the application is no longer placed as an overlay.
  if (asked.move) {
    h.overlay.reset();
    if (h.window) native_window_move(*h.window, asked.move->x, asked.move->y);
  }
  // A window shown below runs its turn on the state the updates above changed.
  const uint64_t builds_before = h.rt->commit_count();
  if (asked.window) {
    switch (*asked.window) {
      case WindowRequest::Show:
        host_lifecycle_apply(h, LifecycleRequest::Show);
        break;
      case WindowRequest::Activate:
        host_lifecycle_apply(h, LifecycleRequest::ShowActivate, std::move(asked.activation_token));
        break;
      case WindowRequest::Hide:
        host_hide_window(h);
        break;
      case WindowRequest::Close:
        host_window_close(h);
        break;
    }
  }
  if (asked.window_state == WindowStateRequest::BringForward) host_bring_forward(h);
  if (asked.window_state == WindowStateRequest::Minimize) minimize_post(h.rt->window_requests);
  if (asked.redraw_wanted && host_shown(h)) {
    h.needs_draw = true;
    host_request_redraw(h);
  }
  window_requests_keep(h.rt->window_requests, turn.effects);
  window_side_requests_apply(h, loop);
  (void)loop;
  // What the updates and the controller changed is built into the next commit, also while the
  // window is hidden: the next show then draws it.
  if (turn.changed) {
    if (h.rt->commit_count() == builds_before) h.rt->rebuild_needed = true;
    // Nothing is on the screen yet: what changed shows at once, as the first frame shows it.
    if (h.draw.presented == 0) h.rt->settle_needed = true;
    if (host_shown(h)) {
      h.needs_draw = true;
      host_request_redraw(h);
    }
  }
}

// Places an overlay window on its monitor. X11 only: a Wayland compositor places
// windows itself. Nothing without a window, a target or a placement.
void overlay_window_place(WindowedHost& h) {
  if (h.wayland || !h.window || !h.overlay || std::holds_alternative<monitor_target::None>(h.overlay_monitor)) return;
  const std::vector<OverlayMonitor> monitors = x11_monitors(*h.window);
  const std::optional<size_t> at =
      overlay_monitor_choose(monitors, h.overlay_monitor, std::nullopt, x11_overlay_queries(*h.window));
  if (!at) return;
  const OverlayRect r = overlay_rect(monitors[*at], *h.overlay, native_window_logical_size(*h.window));
  native_window_set_inner_size(*h.window, r.size);
  native_window_move(*h.window, r.position[0], r.position[1]);
  // The size the window took (its limits may have changed the one asked for): a redraw at
  // another size places it again.
  h.overlay_placed = native_window_logical_size(*h.window);
  window_geometry_refresh(h);
}

// Replaces the overlay's target and placement and places the window at once.
void overlay_placement_set(WindowedHost& h, MonitorTarget target, std::optional<OverlayPlacement> placement) {
  h.overlay_monitor = std::move(target);
  h.overlay = std::move(placement);
  h.overlay_placed.reset();
  overlay_window_place(h);
}

// The window's accessibility adapter, made with its first window and kept for the host's life.
void host_a11y_adapter_make(WindowedHost& h) {
  if (h.a11y_adapter) return;
  h.a11y_pending = std::make_shared<A11yPending>();
  h.a11y_pending->wake = [proxy = h.proxy, app = h.app] { proxy.send(WakeEvent{WakeKind::Accessibility, app, false, 0}); };
  Result<A11yAdapter> adapter = a11y_adapter_start(h.spec.title, h.a11y_pending);
  if (!adapter) {
    log("accessibility bridge: " + adapter.error());
    return;
  }
  h.a11y_adapter.emplace(std::move(*adapter));
  h.a11y.state = kA11yFresh;
  h.a11y.send = [adapter = &*h.a11y_adapter](A11yTreeUpdate u) { adapter->update(std::move(u)); };
}

// The window's accessibility wake-up: activation news and action requests of the bridge.
void host_a11y_wake(WindowedHost& h) {
  if (!h.window || !h.a11y_pending) return;
  if (a11y_wake(*h.rt, h.a11y, *h.a11y_pending, h.spec.title)) host_request_redraw(h);
}

// The window took or lost the keyboard: a reader sees its frame active or not.
void host_a11y_focus(WindowedHost& h, bool focused) {
  const int8_t f = focused ? 1 : 0;
  if (!h.a11y_adapter || f == h.a11y.focused) return;
  h.a11y.focused = f;
  h.a11y_adapter->window_focus(focused);
}

// The last part of the host's step before the loop waits: the tree goes out when it changed.
void host_a11y_step(WindowedHost& h) {
  if (!h.a11y_adapter) return;
  // Whether the window shows and has the keyboard goes over whether a reader listens yet or
  // not: the bridge keeps both for when one comes. A hidden window has no keyboard.
  const int8_t shown = host_shown(h) ? 1 : 0;
  if (shown != h.a11y.shown) {
    h.a11y.shown = shown;
    h.a11y_adapter->window_shown(shown == 1);
  }
  if (!shown) host_a11y_focus(h, false);
  if (!h.window) return;
  if (h.a11y.focused < 0) host_a11y_focus(h, native_window_has_focus(*h.window));
  // Readers ask where things are on screen; that only matters while one listens, and goes over
  // only when it changes.
  if (h.a11y.cache) {
    const std::array<int32_t, 2> at = native_window_position(*h.window).value_or(std::array<int32_t, 2>{0, 0});
    const PhysicalSize size = native_window_inner_size(*h.window);
    const std::array<int32_t, 4> place{at[0], at[1], int32_t(size.width), int32_t(size.height)};
    const float scale = h.rt->request.scale;
    if (place != h.a11y.placed || scale != h.a11y.placed_scale) {
      h.a11y.placed = place;
      h.a11y.placed_scale = scale;
      h.a11y_adapter->window_place(place, scale);
    }
  }
  build_a11y_tree(*h.rt, h.a11y);
}

// The host's step before the loop waits: what the window's events started and must not wait for
// a redraw. File drops reach the runtime from the window events themselves, and the start-up
// bookkeeping runs in the host's tick and redraw.
void host_about_to_wait(WindowedHost& h, ActiveLoop& loop) {
  if (h.closed) return;
  // Files dragged over the shown window from another program hover where the pointer is.
  if (host_shown(h) && host_x11_drag_step(h.file_drops, *h.rt, *h.window)) host_request_redraw(h);
  if (host_text_settings_refresh(*h.rt) && h.window) host_request_redraw(h);
  // A window about to come up for its first frame opens the dialog once it is shown.
  const bool coming_up = h.window && h.first_frame.phase == FirstFramePhase::Waiting;
  if (!host_shown(h) && !coming_up && !h.file_dialog && file_dialog_refuse_hidden(runtime_input_view(*h.rt))) h.needs_draw = true;
  const bool drawable = host_shown(h) && h.draw.draw_flags == 0 && !native_window_minimized(*h.window);
  if (!drawable && h.rt->request.root_view && interactions_urgent(h.rt->input.interactions)) {
    // Handlers read the clock: the turn runs at the present moment, as a drawn frame would.
    if (window_frame_tick(h.draw.clock, *h.rt, std::chrono::steady_clock::now(), false) && h.rt->run_again)
      (void)frame_turn(*h.rt, 0, 0);
    clipboard_requests_flush(runtime_interaction_view(*h.rt), h.clipboard);
    host_pump(h, loop);
  }
  host_a11y_step(h);
}

void host_window_create(WindowedHost& h, LifecycleRequest request, std::optional<std::string>& token) {
  WindowSpec ws;
  ws.size = h.size;
  ws.min_size = h.spec.min_size;
  ws.max_size = h.spec.max_size;
  ws.flags = h.spec.window_flags;
  // The title the application set last, else its own.
  const WindowTitleState& title = h.rt->window_requests.title;
  auto attributes =
      window_attributes_build(ws, title.state != kTitleNone ? title.text : h.spec.title, std::nullopt, false, std::nullopt);
  // Shown by the plan's own steps once it exists.
  attributes.visible = false;
  trace_mark("window.create");
  auto made = native_window_create(attributes);
  if (!made) {
    log("could not create the window " + std::string(kMainWindowKey) + ": " +
        made.error());
    app_last_error_set(*h.spec.queue, made.error());
    return;
  }
  h.window = *made;
  host_a11y_adapter_make(h);
  h.cursor = WindowCursorState{};
  host_appearance_set(h, window_prefers_dark(h.appearance, h.theme_override));
  app_last_error_clear(*h.spec.queue);
  trace_mark("window.native");
  trace_mark("window.frame_installed");
  trace_mark("window.framed");
  // The device and the renderer are made with the window, so that its first frame only draws. A
  // window whose GPU side can't be made yet still opens: its redraw makes it again or gives up.
  if (!h.draw.gpu) {
    std::optional<WindowGpu> kept = std::exchange(h.kept_gpu, std::nullopt);
    if (auto gpu = window_gpu_make(*h.window, h.rt->painting.linear_blend,
                                   "the window's GPU surface refused its configuration: ", std::move(kept))) {
      // A renderer made anew has none of what an earlier window's had uploaded.
      if (h.created_once && !gpu->carried) window_atlases_reset(*h.rt, *h.text);
      h.draw.gpu = std::move(*gpu);
    }
  }
  trace_mark("window.created");
  h.created_once = true;
  h.created = std::chrono::steady_clock::now();
  h.first_frame = first_frame_new(h.created);
  h.redraw = redraw::Idle{};
  h.backoff = SurfaceBackoff{};
  // A new window tries its own surfaces: an earlier window's give-ups don't count against it.
  h.draw.surface_replacements = 0;
  host_lifecycle_apply(h, request, std::move(token));
  // The first turn has run: the driver's draw-time set-up compiles while the first frame waits
  // for its surface, where the window's pipeline is ready by now. Frames painted on the CPU
  // need none of it.
  if (h.draw.gpu && h.draw.gpu->renderer && !cpu_frames_wanted(*h.draw.gpu))
    render::renderer_warm_set_up(*h.draw.gpu->renderer, h.draw.gpu->ctx);
}

void host_lifecycle_apply(WindowedHost& h, LifecycleRequest request, std::optional<std::string> token) {
  if (h.lifecycle == WindowLifecycle::Closed) return;
  WindowCondition c;
  if (h.window) {
    c.situation = h.lifecycle == WindowLifecycle::Shown ? WindowSituation::Shown : WindowSituation::NotShown;
    c.minimized = native_window_minimized(*h.window);
  }
  for (const LifecycleAction& a : window_lifecycle_plan(request, c)) {
    const bool has_window = h.window.has_value();
    switch (a.code) {
      case LifecycleCode::RefreshAppearance:
        host_appearance_set(h, h.dark);
        break;
      case LifecycleCode::TurnNow:
        // Only a runtime with a view has turns to run.
        h.turn_ran = h.rt->request.root_view && (h.rt->rebuild_needed || !h.rt->input.interactions.empty());
        if (h.turn_ran) (void)frame_turn(*h.rt, 0, 0);
        break;
      case LifecycleCode::Placement:
        overlay_window_place(h);
        break;
      case LifecycleCode::Create:
        host_window_create(h, request, token);
        return;
      case LifecycleCode::MakeVisible:
        if (has_window) native_window_show(*h.window, a.param == 1);
        break;
      case LifecycleCode::Unminimize:
        if (has_window) native_window_restore(*h.window);
        break;
      case LifecycleCode::WantFrame:
        h.needs_draw = true;
        // A window not shown yet waits for its first frame, asking for it until it comes.
        if (has_window)
          (void)first_frame_note(h.first_frame,
                                 first_frame_event::Await{std::chrono::steady_clock::now(), false, host_shown(h)});
        if (!h.turn_ran) {
          h.rt->rebuild_needed = true;
          h.rt->settle_needed = true;
        }
        break;
      case LifecycleCode::MarkShown:
        h.lifecycle = WindowLifecycle::Shown;
        // A window shown while it stays minimized spends no frames until it is restored.
        runtime_set_visible(*h.rt, a.param == 1);
        host_publish_shown(h);
        break;
      case LifecycleCode::FinishHandOff:
        h.rt->held_frame = HeldFrame{};
        break;
      case LifecycleCode::ResetHandleStatus:
        if (has_window) h.handle->status.store(0);
        break;
      case LifecycleCode::Activate:
        // A Wayland client can't take the focus: with a token the platform asks the compositor
        // to activate the window, without one the user is only asked to look.
        if (has_window) {
          if (!h.wayland || token)
            native_window_focus(*h.window);
          else
            native_window_request_attention(*h.window);
        }
        token.reset();
        break;
      case LifecycleCode::Redraw:
        host_request_redraw(h);
        break;
      case LifecycleCode::RedrawIfWanted:
        if (has_window && h.needs_draw) host_request_redraw(h);
        break;
    }
  }
}

// The window can't be drawn: it is hidden and dropped, and the reason kept for the application.
void host_give_up(WindowedHost& h, const std::string& why) {
  log(why);
  if (h.lifecycle == WindowLifecycle::Shown) {
    h.lifecycle = WindowLifecycle::Hidden;
    h.hidden_generation = next_hidden_generation();
  }
  host_destroy_window(h);
  h.needs_draw = true;
  app_last_error_set(*h.spec.queue, why);
}

// A shown window's pending file dialog goes to the desktop; its answer, once there, is queued
// for the handler that asked.
void host_file_dialog_step(WindowedHost& h) {
  FileDialogs& d = h.rt->file_dialogs;
  // A window about to come up for its first frame opens the dialog once it is shown.
  const bool coming_up = h.window && h.first_frame.phase == FirstFramePhase::Waiting;
  if (!host_shown(h)) {
    if (!coming_up && !h.file_dialog && file_dialog_refuse_hidden(runtime_input_view(*h.rt))) h.needs_draw = true;
  } else if (!h.file_dialog) {
    if (auto taken = file_dialog_take_pending(runtime_input_view(*h.rt))) {
      h.file_dialog_id = taken->first;
      h.file_dialog = FileDialogJob::start(taken->second, portal_parent_window_text(), [proxy = h.proxy, app = h.app] {
        (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
      });
    }
  }
  if (!h.file_dialog) return;
  std::optional<FileDialogAnswer> answer = h.file_dialog->poll();
  if (!answer) return;
  h.file_dialog.reset();
  if (d.stored && d.stored->first == h.file_dialog_id) {
    d.stored.reset();
    d.state = kFileDialogNone;
  }
  push_interaction(h.rt->input.interactions, interaction::FileDialogResult{std::move(*answer), h.file_dialog_id});
  h.needs_draw = true;
  host_request_redraw(h);
}

// The input method's candidate window follows the focused field's caret; the platform hears of
// it only when the caret moved. Window coordinates are the pointer's: logical px × the scale.
void host_ime_area_follow(WindowedHost& h) {
  if (!caret_changed(h.ime_caret, runtime_selection_view(*h.rt)) || !h.window || !h.ime_caret) return;
  const float k = h.input.scale > 0 ? h.input.scale : 1.0f;
  const CaretBox a = ime_caret_area(h.ime_caret->rect);
  native_window_text_input_area(*h.window, {a[0] * k, a[1] * k, a[2] * k, a[3] * k});
}

// One frame: the runtime's turn drawn and presented in the window.
void host_draw(WindowedHost& h) {
  RedrawHost rh;
  rh.rt = h.rt.get();
  rh.text = h.text.get();
  rh.window = h.window ? &*h.window : nullptr;
  rh.shown = host_shown(h);
  rh.draw = &h.draw;
  rh.redraw = &h.redraw;
  rh.backoff = &h.backoff;
  rh.first_frame = &h.first_frame;
  rh.trace = h.native_trace ? &*h.native_trace : nullptr;
  rh.give_up = [&h](const std::string& why) { host_give_up(h, why); };
  // An overlay whose size changed since it was placed is placed again (its anchor moves with it).
  if (h.overlay && h.window && h.overlay_placed != native_window_logical_size(*h.window)) overlay_window_place(h);
  // The desktop's light or dark, unless the run fixes it.
  if (h.window)
    if (std::optional<bool> dark = desktop_dark_for_redraw(h.theme_override)) host_appearance_set(h, *dark);
  const uint64_t presented = h.draw.presented;
  // Elements may start drags out of a window; the platform answers them.
  h.rt->drag_out_enabled = bool(h.window);
  host_file_dialog_step(h);
  window_redraw(rh, std::chrono::steady_clock::now());
  host_ime_area_follow(h);
  // The clipboard work the turn's handlers left goes out.
  clipboard_requests_flush(runtime_interaction_view(*h.rt), h.clipboard);
  host_file_dialog_step(h);
  if (h.draw.presented != presented) h.needs_draw = false;
  if (rh.frames_done) {
    host_close_for_good(h);
    return;
  }
  host_cursor_update(h);
}

void host_tick(WindowedHost& h, ActiveLoop& loop, StartCause cause) {
  if (h.closed) return;
  host_window_move_tick(h);
  const auto now = std::chrono::steady_clock::now();
  // Every turn of the loop counts; the wake-ups of its own timer too.
  ++h.draw.stats.counters.loop_turns;
  if (cause == StartCause::ResumeTimeReached || cause == StartCause::Poll) ++h.draw.stats.counters.wakes;
  (void)frame::surface_stats_record_frame(h.draw.stats, now);
  if (h.backoff.retry_at && *h.backoff.retry_at <= now) {
    backoff_next_delay(h.backoff, backoff_event::Clear{});
    // An occluded surface is tried again.
    h.draw.draw_flags &= static_cast<uint8_t>(~kDrawOccludedSurface);
    host_request_redraw(h);
  }
  FirstFrame& ff = h.first_frame;
  const bool checking = ff.phase == FirstFramePhase::Waiting || (ff.phase == FirstFramePhase::Done && ff.check_at);
  if (h.window && checking && ff.check_at && now >= *ff.check_at) {
    if (now < ff.give_up_at) {
      first_frame_note(ff, first_frame_event::Recheck{instant_add(now, kFirstFrameRecheck)});
      host_request_redraw(h);
    } else if (auto act = first_frame_note(ff, first_frame_event::Expire{}); act && !act->reveal) {
      host_lifecycle_apply(h, LifecycleRequest::Reveal);
      host_request_redraw(h);
    } else if (!ff.held) {
      log("launcher first frame was not ready within two seconds");
      app_last_error_set(*h.spec.queue, "launcher first frame was not ready within two seconds");
    }
  }
  if (h.window) {
    if (ff.phase == FirstFramePhase::Done && ff.held && !ff.awaiting) {
      (void)first_frame_note(ff, first_frame_event::Finish{});
    } else if (const auto* at = std::get_if<WindowInstant>(&ff.reveal_at); at && *at <= now) {
      // The window counts as shown from now on: the launch is ready.
      if (auto act = first_frame_note(ff, first_frame_event::RevealNow{}); act && act->reveal) launch_perf_elapsed();
    }
  }
  // Only the loop's timer paces; a wake-up for news does not.
  const bool timed = cause == StartCause::ResumeTimeReached || cause == StartCause::Poll;
  const bool drawable = host_shown(h) && h.draw.draw_flags == 0 && !native_window_minimized(*h.window);
  if (timed && !drawable && h.rt->request.root_view && !h.rt->input.interactions.empty()) {
    // A window that can't be drawn still hears its input.
    if (auto deadline = next_frame_deadline(*h.rt); deadline && *deadline <= now) {
      if (frame_turn(*h.rt, 0, 0) && h.rt->run_again) (void)frame_turn(*h.rt, 0, 0);
      clipboard_requests_flush(runtime_interaction_view(*h.rt), h.clipboard);
      host_file_dialog_step(h);
      host_pump(h, loop);
    }
  }
  if (timed && host_shown(h)) {
    if (auto deadline = next_frame_deadline(*h.rt); deadline && *deadline <= now) {
      if (redraw_overdue(h.overdue, now)) {
        h.overdue = now;
      } else {
        if (!h.overdue) h.overdue = now;
        const bool pending = !std::holds_alternative<redraw::Idle>(h.redraw);
        host_request_redraw(h);
        // Only the timer wants this frame: an unchanged one is shown again as it is.
        h.draw.pacing_redraw = !pending;
      }
    }
  }
  host_idle_tick(h, loop, timed);
  // The controller runs when something wakes it, or at a wake-up it asked for.
  if (h.turn_at && *h.turn_at <= now) host_pump(h, loop);
  // A long rest: the painter's kept frame goes.
  if (std::optional<WindowInstant> at = cpu_frames_release_at(h.draw.cpu.get()); at && *at <= now)
    cpu_frames_release(h.draw.cpu.get());
}

std::optional<WindowInstant> host_next_wake(const WindowedHost& h) {
  if (h.closed) return std::nullopt;
  std::optional<WindowInstant> next;
  auto take = [&](std::optional<WindowInstant> t) {
    if (t && (!next || *t < *next)) next = t;
  };
  const auto now = std::chrono::steady_clock::now();
  auto deadline = next_frame_deadline(*h.rt);
  if (deadline && host_shown(h) && *deadline <= now && h.overdue) deadline = instant_add(*h.overdue, pacing::kRedrawOverdue);
  take(deadline);
  if (h.window) take(first_frame_next_wake(h.first_frame));
  take(h.backoff.retry_at);
  take(h.turn_at);
  take(host_window_move_wake(h));
  take(cpu_frames_release_at(h.draw.cpu.get()));
  return next;
}

void host_close_requested(WindowedHost& h) {
  host_window_close(h);
}

void host_window_event(WindowedHost& h, ActiveLoop& loop, const WindowEvent& event) {
  if (!std::holds_alternative<window_event::RedrawRequested>(event)) h.draw.pacing_redraw = false;
  const size_t queued = h.rt->input.interactions.size();
  if (host_file_drop_event(h.file_drops, h.rt->input, h.rt->input.pointer.pointer_position, event)) {
    if (h.rt->input.interactions.size() != queued) host_request_redraw(h);
    return;
  }
  if (std::holds_alternative<window_event::RedrawRequested>(event)) {
    const bool input = !h.rt->input.interactions.empty();
    // What the application posted while the window was being made (a picture decoded meanwhile)
    // is in the first frame rather than swapped in, with its motion, just after it.
    if (h.draw.presented == 0 && h.spec.queue && has_pending(*h.spec.queue)) host_pump(h, loop);
    host_draw(h);
    // The controller sees what this frame's handlers did: a request they queued goes out now.
    if (input) host_pump(h, loop);
    window_side_requests_apply(h, loop);
    return;
  }
  if (std::holds_alternative<window_event::Occluded>(event)) backoff_next_delay(h.backoff, backoff_event::Reset{});
  WindowInputHost& in = h.input;
  in.draw_flags = h.draw.draw_flags;
  in.shown = host_shown(h);
  in.minimized = h.window && native_window_minimized(*h.window);
  uint8_t asked = kWindowRequestNone;
  WindowFocusHandler focus;
  if (h.spec.focus_hook) {
    focus = [&](bool focused, Cx& cx) {
      h.spec.focus_hook(h.state.get(), focused, cx.effects);
      asked = cx.effects.window_request;
    };
  }
  InputStampScope stamp(window_event_is_input(event) ? InputStamp(monotonic_now()) : InputStamp());
  RouteOutcome out = window_event_route(*h.rt, in, event, h.clipboard, focus ? &focus : nullptr);
  if (const auto* f = std::get_if<window_event::Focused>(&event); f && h.window) {
    portal_parent_window_focus(x11_window_id(*h.window), f->focused);
    host_a11y_focus(h, f->focused);
    // The desktop's animations may have been switched since: a window coming back hears of it.
    if (f->focused && host_reduced_motion_follow(h)) out.redraw = true;
  }
  host_title_bar_event(h, event);
  h.draw.draw_flags = in.draw_flags;
  if (const std::optional<uint8_t> notice = pacing_notice_kind(event)) host_pacing_notice(h, loop, *notice, false);
  if (out.ime && h.window) native_window_text_input(*h.window, *out.ime);
  if (out.close || asked == kWindowRequestClose) {
    host_close_requested(h);
    return;
  }
  if (out.redraw && host_shown(h)) host_request_redraw(h);
  // A move past the threshold started a drag out of the window.
  if (h.rt->input.pointer.drag_out) host_drag_out_begin(h);
  host_cursor_update(h);
  window_side_requests_apply(h, loop);
  host_publish_shown(h);
}

// The host's operations for the loop; the record is shared by them and dropped with the host.
AppHost app_host_of(std::shared_ptr<WindowedHost> host) {
  using H = WindowedHost;
  AppHost a;
  H* h = host.get();
  a.tick = [h](ActiveLoop& loop, const LoopStart& start) { host_tick(*h, loop, start.cause); };
  a.next_wake = [h] { return host_next_wake(*h); };
  a.open = [h](ActiveLoop& loop) {
    if (!h->started) {
      h->started = true;
      if (h->spec.open_at_start)
        host_lifecycle_apply(*h, LifecycleRequest::ShowActivate, activation_token_from_env(h->wayland));
      host_pump(*h, loop);
    }
    native_menu_sync(h->menu);
    host_publish_shown(*h);
  };
  a.wake_event = [h](ActiveLoop& loop, const WakeEvent& e) {
    if (!h->started) return;  // the pump starts with the host's open
    // Pastes the clipboard worker answered become the next turn's interactions.
    if (h->clipboard.deliver) h->clipboard.deliver();
    if (e.kind == WakeKind::RuntimeWake)
      host_request_redraw(*h);
    else if (e.kind == WakeKind::Accessibility) {
      host_a11y_wake(*h);
      host_resume_step(*h, loop);  // a reader's action acts now, not at the paced frame
    } else
      host_pump(*h, loop);
    host_publish_shown(*h);
  };
  a.owns_window = [h](uint32_t id) { return h->window && h->window->id == id; };
  a.window_event = [h](ActiveLoop& loop, uint32_t, const WindowEvent& e) { host_window_event(*h, loop, e); };
  a.about_to_wait = [h](ActiveLoop& loop) {
    host_about_to_wait(*h, loop);
    return false;
  };
  a.request_deferred_redraw = [h](WindowInstant now) {
    if (h->window && redraw_issue_deferred(h->redraw, now)) native_window_request_redraw(*h->window);
  };
  a.is_closed = [h] { return h->closed; };
  a.close = [h](ActiveLoop&) { host_exit(*h); };
  a.run_quit_hook = [h](ActiveLoop&) { host_run_quit_hook(*h); };
  a.hide = [h] {
    if (host_shown(*h)) native_window_hide(*h->window);
  };
  a.shutdown = [h] {
    host_trace_end(*h);
    host_teardown(*h);
  };
  a.keeps_alive = [h] { return !h->closed; };
  a.key = [] { return std::string(kMainWindowKey); };
  a.window_state = [h] { return host_status(*h); };
  a.activate = [h](ActiveLoop& loop, bool visible_exists) { return host_reopen(*h, loop, visible_exists); };
  a.rendezvous_poll = [h](ActiveLoop& loop) {
    if (!h->started || h->lifecycle == WindowLifecycle::Closed || !has_pending(*h->spec.queue)) return;
    host_pump(*h, loop);
    host_publish_shown(*h);
  };
  a.present = [h](ActiveLoop& loop) {
    if (!h->started || h->lifecycle == WindowLifecycle::Closed) return;
    // Only the first window takes the start-up token: later ones would reuse a spent one.
    std::optional<std::string> token;
    if (!h->created_once) token = activation_token_from_env(h->wayland);
    host_lifecycle_apply(*h, LifecycleRequest::ShowActivate, std::move(token));
    native_menu_sync(h->menu);
    window_side_requests_apply(*h, loop);
    host_publish_shown(*h);
  };
  a.owner = std::move(host);
  return a;
}

// The window takes its content's height at its width, within the limits (420 wide at least
// when the application sets none); the runtime's height follows the content from now on.
void host_fit_to_content(WindowedHost& h, AnyAppSpec& spec) {
  if (!spec.min_size) spec.min_size = LogicalSize{420, 0};
  LogicalSize lo = *spec.min_size;
  if (spec.max_size) {
    if (!std::isnan(spec.max_size->width)) lo.width = std::min(lo.width, spec.max_size->width);
    if (!std::isnan(spec.max_size->height)) lo.height = std::min(lo.height, spec.max_size->height);
  }
  auto clamp = [](float v, float min, std::optional<float> max) {
    if (std::isnan(v)) return v;
    if (!std::isnan(min)) v = std::max(v, min);
    if (max && !std::isnan(*max)) v = std::min(v, *max);
    return v;
  };
  Runtime& rt = *h.rt;
  rt.request.auto_height = true;
  const float content = runtime_initial_state(rt);
  const std::optional<float> max_w = spec.max_size ? std::optional(spec.max_size->width) : std::nullopt;
  const std::optional<float> max_h = spec.max_size ? std::optional(spec.max_size->height) : std::nullopt;
  const LogicalSize fitted{clamp(h.size.width, lo.width, max_w), clamp(content, lo.height, max_h)};
  const float recorded = rt.window_size ? (*rt.window_size)[1] : rt.request.viewport_h;
  rt.window_size = std::array<float, 2>{fitted.width, fitted.height};
  rt.base_scale = 1;
  if (runtime_set_viewport(rt, fitted.width / rt.zoom, fitted.height / rt.zoom, rt.zoom)) rt.resize_relayout = false;
  if (std::fabs(recorded - fitted.height) > 0.5f) rt.relayout_needed = true;
  h.size = fitted;
}

// Builds the application's state (at the --scene start scene), its window's runtime and the
// host, binds the window handle and wakes once so that updates posted before the run apply at
// the first turn.
std::optional<AppHost> windowed_host_build(AnyAppSpec spec, std::optional<WindowHandle> handle, ToolingArgs args,
                                           HostBuildContext cx) {
  // Tooling runs have no window: the window runs headless.
  if (is_tooling_run(args)) {
    run_headless(spec, args, false);
    return std::nullopt;
  }
  if (cx.extra_hosts)
    for (ExtraHost& extra : spec.extra_hosts) cx.extra_hosts->push_back(std::move(extra));
  spec.extra_hosts.clear();
  auto h = std::make_shared<WindowedHost>();
  h->proxy = cx.proxy;
  h->app = cx.app_index;
  h->wayland = cx.wayland;
  h->overlay_monitor = spec.overlay_monitor;
  h->overlay = spec.overlay_placement;
  h->handle = handle ? *handle : window_handle_new(spec.title);
  window_handle_bind(h->handle, cx.proxy, cx.app_index);
  Waker host_waker = [proxy = cx.proxy, app = cx.app_index] { proxy.send(WakeEvent{WakeKind::AppWake, app, false, 0}); };

  h->state = spec.new_state();
  start_scene_select(spec.scenes, h->state.get(), args.scene);
  if (args.size)
    h->size = LogicalSize{args.size->first, args.size->second};
  else
    h->size = spec.window_size.width > 0 && spec.window_size.height > 0 ? spec.window_size : kDefaultWindowSize;
  h->dark = args.theme != std::optional<std::string>("light");
  h->theme_override = args.theme;
  h->appearance = std::make_shared<const std::function<void()>>([proxy = cx.proxy, app = cx.app_index] {
    (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
  });

  RuntimeSetup setup;
  setup.font_family = spec.font_family;
  setup.second_font_family = spec.second_font_family;
  setup.width = h->size.width;
  setup.height = h->size.height;
  setup.dark = h->dark;
  setup.start = spec.start;
  // The application's threads ask for a turn through the queue, which wakes the loop.
  setup.waker = [weak = std::weak_ptr<UpdateQueue>(spec.queue)] {
    if (auto q = weak.lock()) request_redraw(*q);
  };
  h->text = app_text_context(setup);
  Runtime& rt = *h->rt;
  rt.state = any_state_handle(spec, h->state.get());
  app_runtime_setup(rt, *h->text, setup);
  runtime_notifier_install(rt.live_latch, [proxy = cx.proxy, app = cx.app_index] {
    (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
  });
  if (spec.view) {
    WindowedHost* raw = h.get();
    rt.request.root_view = [raw](void* state, ViewCx&) {
      Cx cx;
      cx.state = raw->rt->state;
      return raw->spec.view(state, cx);
    };
  }
  if (spec.key_filter) {
    WindowedHost* raw = h.get();
    rt.key_filter = [raw](Cx& cx, const Key& key) { return raw->spec.key_filter(raw->state.get(), key, cx.effects); };
  }
  if (spec.modifiers_hook) {
    WindowedHost* raw = h.get();
    rt.modifiers_report = [raw](Cx& cx, const Modifiers& m) { raw->spec.modifiers_hook(raw->state.get(), m, cx.effects); };
  }
  // The desktop frames a decorated window; an undecorated one draws its own look.
  rt.request.caption.caption_mode = 2;
  // The application's colour target, as its tool runs draw it: by default colours reach the
  // renderer sRGB-encoded and blend as stored.
  rt.painting.linear_blend = spec.linear_target;
  rt.clock_origin = std::chrono::steady_clock::now();
  rt.opens_urls = true;
  // Bars show while a list scrolls unless --scroll-bars says else, as in headless pictures.
  if (args.scroll_bars) rt.request.scroll_bar_mode = uint8_t(*args.scroll_bars);
  (void)runtime_set_reduced_motion(rt, motion::desktop_animation_settings());
  window_title_init(rt.window_requests.title, spec.title);
  WindowedHost* host = h.get();
  // A paste's content comes back as an interaction for the next turn.
  auto pasted = [host](ClipboardReadRequest read, ClipboardContent content) {
    paste_content_push(host->rt->input.interactions, std::move(read), std::move(content));
    if (host_shown(*host)) host_request_redraw(*host);
  };
  // On X11 the clipboard is our own worker's; SDL serves it elsewhere.
  if (!cx.wayland && std::getenv("DISPLAY"))
    h->clipboard = x11_clipboard_port(std::move(pasted), [proxy = cx.proxy, app = cx.app_index] {
      (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
    });
  else
    h->clipboard = sdl_clipboard_port(std::move(pasted));
  launch_playground_from_env(rt, std::move(spec.playground), spec.scenes, spec.state_type, spec.new_state, spec.title,
                             args.playground, args.variant, true);
  rt.request.root_view = playground_root_view(rt, std::move(rt.request.root_view));
  h->native_trace = native_trace_new(args, cx.selected);
  h->draw.stats = frame::surface_stats_new(std::string(kMainWindowKey),
                                           std::make_shared<frame::SharedSurfaceRecord>(), std::chrono::steady_clock::now());
  h->args = std::move(args);
  h->spec = std::move(spec);
  // After the move: the view runs through the host's own copy of the app.
  if (h->spec.fit_height_to_content) {
    host_fit_to_content(*h, h->spec);
    h->args.size.reset();  // the fitted size is the window's
  }
  app_install_waker(*h->spec.queue, host_waker);
  // Key grabs on X11, the desktop portal on Wayland.
  h->shortcuts = shortcuts_install(h->spec.queue, std::make_shared<const Waker>(host_waker), false, h->wayland);
  h->menu = native_menu_set(h->spec.queue, NativeMenuMode::Platform);
  HostHooks hooks;
  if (auto before = h->spec.before_host_operation) hooks.before = [rt = h->rt.get(), before] { before(*rt); };
  if (auto after = h->spec.after_host_operation) hooks.after = [rt = h->rt.get(), after] { after(*rt); };
  return host_hooks_wrap(app_host_of(std::move(h)), std::move(hooks));
}

// The runner of one application for the loop; the caller keeps its AppSpec until the loop
// builds the host (a loop that can't be built leaves it untouched).
AppRunner app_runner(AnyAppSpec& spec) {
  AppRunner r;
  r.key = [] { return std::string(kMainWindowKey); };
  r.take_children = [] { return std::vector<AppRunner>{}; };
  r.headless_entry = [&spec](ToolingArgs args, float) { run_headless(spec, args, false); };
  r.tool_runtime = [&spec](ToolingArgs args, bool selected, float scale) {
    return build_tool_runtime(spec, "main", std::move(args), selected, scale);
  };
  r.build_host = [&spec](ToolingArgs args, HostBuildContext cx) {
    return windowed_host_build(std::move(spec), std::nullopt, std::move(args), std::move(cx));
  };
  return r;
}

// A windowed run of one application.
Status run_windowed(AnyAppSpec& spec, ToolingArgs args) {
  // The first frame's text waits for the system's font list: it is gathered while the loop, the
  // display and the GPU come up.
  system_font_discovery_start();
  return event_loop_run(std::move(args), [&spec](const std::vector<Monitor>&) {
    std::vector<AppRunner> runners;
    runners.push_back(app_runner(spec));
    return runners;
  });
}

// A tooling run: the tool window selection over the application's windows, then the picked
// window's headless run, the listing of the window keys, or a windowed run when the window's own
// options ask for none. Usage errors end the process with status 2.
Status run_tooling(AnyAppSpec& spec, const ToolingArgs& args) {
  std::vector<AppRunner> runners;
  runners.push_back(app_runner(spec));
  if (run_tool_windows(runners, args)) return {};
  return run_windowed(spec, args);
}



// While the bar is held the window also follows on a short clock of its own: once the window
// moved under the pointer, the next motion comes at the window point the one before reported
// and goes unseen, so the motion events alone leave the window a step behind.
inline constexpr auto kWindowMoveFollow = std::chrono::milliseconds(8);

// The window's corner follows the pointer from where the move began.
void host_window_move_follow(WindowedHost& h) {
  if (const auto pointer = native_pointer_on_desktop(*h.window)) {
    const auto to = window_move_target(*h.window_move, *pointer);
    if (native_window_position(*h.window) == to) return;
    native_window_move(*h.window, to[0], to[1]);
    // The pointer's last place in the window was taken before the window moved under it.
    h.window_cursor.reset();
  }
}

// Where the pointer was on the desktop when it pressed: the window's corner plus the press's
// place in the window. A busy window takes its press late, when the pointer may have gone on, so
// the desktop pointer asked now would leave out the steps made since.
std::optional<std::array<int32_t, 2>> press_on_desktop(const WindowedHost& h,
                                                       const std::optional<std::array<int32_t, 2>>& corner) {
  if (const auto x11 = x11_last_press_root(); x11 && corner) return *x11;
  if (!corner || !h.window_cursor) return native_pointer_on_desktop(*h.window);
  return std::array<int32_t, 2>{(*corner)[0] + int32_t(std::lround((*h.window_cursor)[0])),
                                (*corner)[1] + int32_t(std::lround((*h.window_cursor)[1]))};
}

std::optional<WindowInstant> host_window_move_wake(const WindowedHost& h) {
  if (!h.window_move) return std::nullopt;
  return instant_add(std::chrono::steady_clock::now(), kWindowMoveFollow);
}

void host_window_move_tick(WindowedHost& h) {
  if (h.window_move && h.window && host_shown(h)) host_window_move_follow(h);
}

void host_title_bar_event(WindowedHost& h, const WindowEvent& event) {
  if (const auto* m = std::get_if<window_event::MouseInput>(&event); m && m->button == window_event::MouseButton::Primary) {
    if (!m->pressed) {
      // The window moved under the pointer, so a last motion can arrive at the window point the
      // one before reported and go unseen: the release puts the window where the pointer is.
      if (h.window_move && host_shown(h)) host_window_move_follow(h);
      h.window_move.reset();
      return;
    }
    const std::optional<bool> result = titlebar_result_take(h.rt->titlebar);
    if (!result || !host_shown(h)) return;
    h.window_move.reset();
    if (*result) {
      native_window_toggle_maximized(*h.window);
      return;
    }
    const auto corner = native_window_position(*h.window);
    const auto pointer = press_on_desktop(h, corner);
    if (!pointer || !corner) {
      if (!std::exchange(h.window_move_refused, true)) log("this desktop doesn't let the window move itself");
      return;
    }
    h.window_move = WindowMove{*pointer, *corner};
    h.overlay.reset();  // a window the user moves is no longer placed as an overlay
    return;
  }
  if (const auto* c = std::get_if<window_event::CursorMoved>(&event)) h.window_cursor = std::array<float, 2>{c->x, c->y};
  if (std::holds_alternative<window_event::CursorLeft>(event)) h.window_cursor.reset();
  if (!h.window_move || !std::holds_alternative<window_event::CursorMoved>(event) || !host_shown(h)) return;
  host_window_move_follow(h);
}



// A request loop that keeps asking for closes, quits or minimizes stops here; the rest waits.
inline constexpr int kSideRequestPasses = 8;

void window_geometry_refresh(WindowedHost& h) {
  if (!h.window) return;
  const NativeGeometry g = native_window_geometry(*h.window, h.wayland);
  WindowSideRequests& r = h.rt->window_requests;
  r.inner_position.reset();
  if (g.inner_position) r.inner_position = std::array<int32_t, 2>{g.inner_position->x, g.inner_position->y};
  if (auto o = window_origin(g.inner_position, g.primary_monitor, g.scale)) r.origin = std::array<float, 2>{o->x, o->y};
}

// The runtime's size request: clamped to the window's limits and kept as the size the next
// window is made with; an open window takes it and moves only as far as keeps it on its monitor.
void window_size_request_apply(WindowedHost& h) {
  std::optional<RuntimeSizeRequest> asked = std::exchange(h.rt->window_requests.size, std::nullopt);
  if (!asked) return;
  WindowSpec ws;
  ws.min_size = h.spec.min_size;
  ws.max_size = h.spec.max_size;
  const LogicalSize min = window_min_size(ws, h.spec.second_size);
  std::optional<LogicalSize> size;
  if (asked->size) {
    size = size_request_clamp(LogicalSize{(*asked->size)[0], (*asked->size)[1]}, min, h.spec.max_size);
    h.size = *size;
  }
  if (!h.window) return;
  const NativeGeometry g = native_window_geometry(*h.window, h.wayland);
  if (size) {
    // The resize event this asks for is the host's own: it does not end the content's sizing.
    if (!(native_window_logical_size(*h.window) == *size)) h.input.awaited_resize = std::array<float, 2>{size->width, size->height};
    native_window_set_inner_size(*h.window, *size);
  }
  if (g.monitor && g.outer_position) {
    // Positions and sizes are in the desktop's units, which SDL's sizes already are.
    const ScreenPoint after = size ? outer_size_after(*size, 1.0f, g.outer_size, g.inner_size) : g.outer_size;
    if (auto to = resized_window_position(*g.outer_position, g.outer_size, after, *g.monitor, asked->center))
      native_window_move(*h.window, to->x, to->y);
  }
  window_geometry_refresh(h);
}

// The close, quit or restart a turn asked for.
void host_window_request_carry(WindowedHost& h, uint8_t request) {
  switch (request) {
    case kWindowRequestClose:
      host_window_close(h);
      break;
    case kWindowRequestQuit:
      h.proxy.send(WakeEvent{WakeKind::Quit, h.app, true, 0});
      break;
    case kWindowRequestRestart:
      // The restart happens when the loop exits with the hosts still open: this host ends,
      // and the run with it unless another window keeps it. Without a program to start again
      // the application stays.
      if (!relaunch_possible()) break;
      (void)quit_step(quit_event::Request{false, true});
      host_close_for_good(h);
      break;
    default:
      break;
  }
}

void window_side_requests_apply(WindowedHost& h, ActiveLoop& loop) {
  WindowSideRequests& r = h.rt->window_requests;
  r.title = request_merge_text(std::move(r.title), title_op::Take{});
  if (r.title.apply && h.window) native_window_set_title(*h.window, r.title.text);
  if (std::exchange(r.toggle_maximize, false) && host_shown(h)) native_window_toggle_maximized(*h.window);
  if (std::exchange(r.toggle_fullscreen, false) && host_shown(h)) native_window_toggle_fullscreen(*h.window);
  for (int pass = 0; pass < kSideRequestPasses; ++pass) {
    const bool minimize = minimize_consume(r);
    const uint8_t request = std::exchange(r.close_or_quit, kWindowRequestNone);
    if (request != kWindowRequestNone) {
      host_window_request_carry(h, request);
    } else if (minimize && host_shown(h) && !h.spec.window_flags.undecorated) {
      // An undecorated window has no button to bring it back from the task bar.
      native_window_minimize(*h.window);
    }
    if (h.lifecycle == WindowLifecycle::Closed || loop.exiting) {
      host_release_window_bound(h);
      return;
    }
    window_size_request_apply(h);
    // The window draws the open menu itself; one that just opened needs a frame to show.
    const bool had_menu = h.rt->popup_menus.open != nullptr;
    if (popup_menu_open(runtime_popup_view(*h.rt)) && !had_menu && host_shown(h)) {
      h.needs_draw = true;
      host_request_redraw(h);
    }
    if (r.close_or_quit == kWindowRequestNone && r.minimize != 1 && r.minimize != 3) break;
  }
}



// What goes with the window: its menus (their callbacks run cancelled) and the file dialogs it
// asked for, whose callbacks are answered Cancel.
void host_release_window_bound(WindowedHost& h) {
  popup_menu_dismiss(runtime_popup_view(*h.rt));
  popup_callbacks_drain(runtime_popup_view(*h.rt));
  h.file_dialog.reset();  // its worker closes the desktop's dialog
  file_dialog_requests_take(runtime_input_view(*h.rt), h.rt->effects);
  file_dialogs_flush_closed(runtime_input_view(*h.rt));
}

// The desktop's wish for no animations, read again; true when it changed (the next frame is
// built with it).
bool host_reduced_motion_follow(WindowedHost& h) {
  return runtime_set_reduced_motion(*h.rt, motion::desktop_animation_settings());
}

void host_run_hook(WindowedHost& h, const std::function<void(void*, Cx&)>& hook) {
  if (!hook) return;
  runtime_invoke_handler(*h.rt, [&](Cx& cx) { hook(h.state.get(), cx); });
}

// Which of the two closes: a Shown window always; a Hidden one or a window not shown yet only
// when closing doesn't just hide it; never a closed host.
bool host_close_applies(const WindowedHost& h) {
  switch (h.lifecycle) {
    case WindowLifecycle::Shown: return true;
    case WindowLifecycle::Hidden: return !h.spec.hide_on_close;
    case WindowLifecycle::Unopened: return h.window && !h.spec.hide_on_close;
    case WindowLifecycle::Closed: return false;
  }
  return false;
}

// The user or the application closes the window. The exit hook sees every close, also one that
// only hides.
void host_window_close(WindowedHost& h) {
  if (h.window) first_frame_note(h.first_frame, first_frame_event::Release{});
  if (!host_close_applies(h)) return;
  trace_mark("window.close");
  if (host_shown(h)) native_window_hide(*h.window);
  trace_mark("window.close.hidden");
  host_run_hook(h, h.spec.exit_hook);
  trace_mark("window.close.hooked");
  if (h.spec.hide_on_close) {
    host_hide_window(h);
    host_release_window_bound(h);
    return;
  }
  host_release_window_bound(h);
  trace_mark("window.hidden");
  host_close_for_good(h);
}

// A shown window comes to the front: out of the task bar, then the keyboard focus on X11; on
// Wayland, where a client can't take the focus, the user is asked to look. A hidden window
// stays hidden: showing it is a request of its own.
void host_bring_forward(WindowedHost& h) {
  if (!host_shown(h)) return;
  if (native_window_minimized(*h.window)) native_window_restore(*h.window);
  if (h.wayland)
    native_window_request_attention(*h.window);
  else
    native_window_focus(*h.window);
}

// The loop closes the host: a window that hides on close and is hidden already stays so.
void host_exit(WindowedHost& h) {
  if (!host_close_applies(h)) return;
  h.lifecycle = WindowLifecycle::Closed;
  h.closed = true;
  host_run_hook(h, h.spec.exit_hook);
  host_release_window_bound(h);
  host_publish_shown(h);
}

// What the loop releases before it drops the host; the state stays as it is.
void host_teardown(WindowedHost& h) {
  host_release_window_bound(h);
  host_destroy_window(h);
}

void host_run_quit_hook(WindowedHost& h) {
  if (!h.spec.quit_hook || h.lifecycle == WindowLifecycle::Closed) return;
  host_run_hook(h, h.spec.quit_hook);
  if (host_shown(h)) host_request_redraw(h);
}

HostWindowState host_status(const WindowedHost& h) {
  HostWindowState s;
  const bool closed = h.lifecycle == WindowLifecycle::Closed;
  s.live = !closed;
  s.reopen_excluded = h.spec.reopen_excluded;
  s.backgrounded = h.lifecycle == WindowLifecycle::Hidden;
  s.background_order = s.backgrounded ? h.hidden_generation : 0;
  const bool open = host_shown(h);
  s.minimized = open && native_window_minimized(*h.window);
  const bool mapped = open && native_window_visible(*h.window);
  s.visible = mapped && !s.minimized;
  s.hidden = open && !s.visible;
  s.keeps_alive = !closed;
  return s;
}

// Runs the application's reopen hook as a host handler, after what was posted before it; what
// the hook posts or asks for is carried out at once. False when it did not run.
bool host_reopen(WindowedHost& h, ActiveLoop& loop, bool visible_exists) {
  if (!h.spec.reopen_hook || h.lifecycle == WindowLifecycle::Closed) return false;
  host_pump(h, loop);
  if (h.closed) return false;
  bool answer = false;
  const bool frame = host_invoke_boxed_handler(runtime_interaction_view(*h.rt), [&](Cx&, double) {
    answer = h.spec.reopen_hook(h.state.get(), visible_exists);
    return true;  // the hook may have changed the state: the view is built again
  });
  host_pump(h, loop);
  if (frame && host_shown(h)) host_request_redraw(h);
  host_publish_shown(h);
  return answer;
}



void host_drag_out_end(WindowedHost& h, std::string key, DropOutcome outcome) {
  h.rt->host_drag_ends->notices.push_back(HostDragEnd{std::move(key), 0, uint8_t(outcome)});
  h.needs_draw = true;
  host_request_redraw(h);
}

void host_drag_out_begin(WindowedHost& h) {
  std::optional<DragOutRecord> record = std::exchange(h.rt->input.pointer.drag_out, std::nullopt);
  if (!record) return;
  std::optional<DragImage> image;
  if (h.draw.gpu && h.draw.gpu->renderer) {
    WindowGpu& g = *h.draw.gpu;
    const std::array<float, 4> rect{record->visible_origin.x, record->visible_origin.y, record->visible_size.x,
                                    record->visible_size.y};
    image = drag_image_render(g.ctx, *g.renderer, surface_view_format(g.surface.choice), g.surface.choice.config.width,
                              g.surface.choice.config.height, h.rt->request.scale, rect, frame_clear_color(*h.rt));
    // The drag goes on without its picture.
    if (!image) log("the dragged element's picture could not be read back; it is dragged without one");
  }
  // The platform's drag: none here, so it ends cancelled and lets go of the image and request.
  host_drag_out_end(h, std::move(record->key), DropOutcome::Cancelled);
}

}  // namespace zarn
