// The windowed host's lifecycle: its window made, shown, hidden and closed, its drop, and the
// state the loop reads of it.
#include "zarn/src/app/host_parts.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn-motion/src/desktop_preference.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/platform/attributes.h"
#include "zarn/src/platform/quit_state.h"
#include "zarn/src/platform/wayland_display.h"
#include "zarn/src/platform/x11_input_shape.h"
#include "zarn/src/playground/shell.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/reduced_motion.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/telemetry/rollup.h"
#include "zarn/src/tooling/app_setup.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/cursor.h"
#include "zarn/src/window/focus_change.h"
#include "zarn/src/window/frame_stats.h"
#include "zarn/src/window/lifecycle_plan.h"
#include "zarn/src/window/pacing.h"
#include "zarn/src/window/stepping/stepping.h"
#include "zarn/src/window/text_mode_record.h"
#include "zarn/src/window/window_gpu_make.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

// The host's parts go in a fixed order: the application's handle on its window, the
// callbacks and options, the host's share of the update queue (posts are still accepted, and
// wake nobody), the runtime (its interaction log flushed first) with the application's state,
// then the window, then the loop's proxy.

WindowedHost::~WindowedHost() { host_drop(*this); }

void host_drop(WindowedHost& h) {
  // The application may keep its handle: it no longer names a window.
  if (h.handle) window_handle_native_window_set(h.handle, std::nullopt);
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

bool host_drawable(const WindowedHost& h) {
  return host_shown(h) && h.draw.draw_flags == 0 && !native_window_minimized(*h.window);
}

// The tray thread reads this to decide what a click does.
void host_publish_shown(WindowedHost& h) {
  h.spec.queue->window_shown.store(host_shown(h) ? 1 : 0, std::memory_order_relaxed);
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
  if (h.handle) window_handle_native_window_set(h.handle, std::nullopt);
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
  // What the hide ended (focus, presses, menus) still has a turn to take, undrawn.
  if (h.window && !h.wayland) h.hidden_recheck = HiddenRecheck{kRecheckArmed, std::chrono::steady_clock::now()};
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

namespace {

// The device and the renderer are made with the window, so that its first frame only draws. A
// window whose GPU side can't be made yet still opens: its redraw makes it again or gives up.
void host_window_gpu_make(WindowedHost& h, WindowAttributes attributes) {
  if (h.draw.gpu) return;
  std::optional<WindowGpu> kept = std::exchange(h.kept_gpu, std::nullopt);
  const bool transparent = attributes.flags.transparent;
  auto gpu = window_gpu_make(*h.window, h.rt->painting.linear_blend, "the window's GPU surface refused its configuration: ",
                             std::move(kept), transparent);
  if (!gpu) return;
  // On X11 frames painted on the CPU never show in a window with an alpha visual: it is made
  // again without one.
  const bool cpu = !h.wayland && gpu::adapter_info(gpu->ctx.adapter).device_type == gpu::DeviceType::Cpu;
  if (transparent && (cpu || !window_draws_transparent(*gpu))) {
    log("transparency unavailable for " + std::string(kMainWindowKey) + "; using an opaque window");
    if (cpu) {
      // The device and renderer serve the new window; the surface goes before its window.
      if (gpu->ctx.device) gpu::device_poll(gpu->ctx.device, true);
      std::optional<WindowGpu> device = std::move(*gpu);
      device->surface = WindowSurface{};
      native_window_destroy(*h.window);
      attributes.flags.transparent = false;
      auto opaque = native_window_create(attributes);
      if (!opaque) {
        h.window.reset();
        return;
      }
      h.window = *opaque;
      gpu = window_gpu_make(*h.window, h.rt->painting.linear_blend, "the window's GPU surface refused its configuration: ",
                            std::move(device), false);
      if (!gpu) return;
    }
  }
  // A renderer made anew has none of what an earlier window's had uploaded.
  if (h.created_once && !gpu->carried) window_atlases_reset(*h.rt, *h.text);
  h.draw.gpu = std::move(*gpu);
  if (!h.draw.gpu->carried) text_render_mode_record(*h.draw.gpu->renderer, h.text->glyphs);
}

}  // namespace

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
  // The Wayland clipboard works on the connection SDL made for the windows.
  if (h.clipboard_display && !h.clipboard_display->load())
    if (wl_display* d = native_window_wayland_display(*h.window)) {
      h.clipboard_display->store(d);
      h.clipboard.start();
    }
  host_a11y_adapter_make(h);
  h.cursor = WindowCursorState{};
  host_appearance_set(h, window_prefers_dark(h.appearance, h.theme_override));
  app_last_error_clear(*h.spec.queue);
  trace_mark("window.native");
  trace_mark("window.frame_installed");
  trace_mark("window.framed");
  host_window_gpu_make(h, attributes);
  // Pointer input passes through a click-through window to what lies below it.
  if (h.spec.window_flags.click_through)
    if (Status s = native_window_click_through(*h.window); !s)
      log("click-through unavailable for " + std::string(kMainWindowKey) + ": " + s.error());
  // The input method is switched on by the focused field, not by the new window.
  native_window_text_input(*h.window, false);
  h.input.ime_allowed = false;
  // The application's threads reach the window through its handle while it exists.
  if (const uint32_t id = x11_window_id(*h.window)) window_handle_native_window_set(h.handle, id);
  h.handle->status.store(0);
  // A window made while the pointer rests over it hears where it is from the X server.
  h.pointer_refresh_due = !h.wayland;
  trace_mark("window.created");
  h.created_once = true;
  h.created = std::chrono::steady_clock::now();
  h.first_frame = first_frame_new(h.created);
  h.redraw = redraw::Idle{};
  h.backoff = SurfaceBackoff{};
  // A new window tries its own surfaces: an earlier window's give-ups don't count against it.
  h.draw.surface_replacements = 0;
  host_lifecycle_apply(h, request, std::move(token));
  // The application hears of its window once it stands: its handle first, then at each making.
  if (auto created = std::exchange(h.spec.window_created, nullptr)) created(h.handle);
  if (h.spec.window_attached) h.spec.window_attached(h.handle);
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
        h.hidden_recheck = HiddenRecheck{};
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

void host_close_requested(WindowedHost& h) {
  host_window_close(h);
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

}  // namespace zarn
