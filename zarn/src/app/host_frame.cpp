// The windowed host's frames: the pump of posted updates, the window's events, the draw, the
// tick and the next wake-up.
#include "zarn/src/app/host_pacing.h"
#include "zarn/src/app/host_parts.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/app/app_turn.h"
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/idle_step.h"
#include "zarn/src/runtime/input/cursor_choice.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/telemetry/perf_warn/ready_file.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/cursor.h"
#include "zarn/src/window/focus_change.h"
#include "zarn/src/window/lifecycle_plan.h"
#include "zarn/src/window/pacing.h"
#include "zarn/src/window/pointer_refresh.h"
#include "zarn/src/window/stepping/stepping.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

// While the first frame is awaited the host looks again this often.
inline constexpr std::chrono::milliseconds kFirstFrameRecheck{16};
// A window that stays after its hide looks again after this long.
inline constexpr std::chrono::milliseconds kHiddenRecheck{250};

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

void host_window_request(WindowedHost& h, WindowRequest request, std::optional<std::string> token) {
  switch (request) {
    case WindowRequest::Show:
      host_lifecycle_apply(h, LifecycleRequest::Show);
      break;
    case WindowRequest::Activate:
      host_lifecycle_apply(h, LifecycleRequest::ShowActivate, std::move(token));
      break;
    case WindowRequest::Hide:
      host_hide_window(h);
      break;
    case WindowRequest::Close:
      host_window_close(h);
      break;
  }
}

// The runtime's clipboard work goes to the clipboard worker; its answers come back through the
// worker's replies, which the pump takes.
void popup_requests_flush(WindowedHost& h) { clipboard_requests_flush(runtime_interaction_view(*h.rt), h.clipboard); }

namespace {

// Work the runtime holds for a turn: a build asked for, or requests its handlers left.
bool runtime_has_work(const Runtime& rt) {
  return rt.rebuild_needed || rt.relayout_needed || !turn_effects_empty(rt.effects) || !rt.deferred_interactions.empty();
}

bool window_requested(const WindowRequests& asked) {
  return asked.redraw_wanted || asked.window || asked.overlay || asked.move ||
         asked.window_state != WindowStateRequest::None;
}

// A window not shown yet takes its title, size and other side requests before a show maps it.
// A minimize asked for meanwhile waits for the show: it is held back and armed again after.
// False when the window went away.
bool pre_show_requests_apply(WindowedHost& h, ActiveLoop& loop, std::optional<WindowRequest> request) {
  Runtime& rt = *h.rt;
  wakeups_schedule(rt, h.draw.idle.base);
  popup_requests_flush(h);
  const bool showing = request == WindowRequest::Show || request == WindowRequest::Activate;
  uint8_t& minimize = rt.window_requests.minimize;
  if (showing) minimize = minimize == 0 ? 2 : (minimize == 2 ? 2 : 0);
  window_side_requests_apply(h, loop);
  if (h.closed || h.lifecycle == WindowLifecycle::Closed || loop.exiting) return false;
  if (showing && minimize <= 1) minimize = 3;
  return true;
}

}  // namespace

// Applies the posted updates, runs the per-turn callback and carries out what they asked. A
// wake-up that brought nothing (no reply, no update that changed the state, no request, no work
// the runtime did not already have) asks for no frame.
void host_pump(WindowedHost& h, ActiveLoop& loop, bool forcing) {
  if (h.closed) return;
  Runtime& rt = *h.rt;
  const bool had_work = runtime_has_work(rt);
  const bool woken = h.popup_wake->exchange(false);
  // The clipboard worker's answers become interactions of the next turn.
  const size_t replies = h.clipboard.deliver ? h.clipboard.deliver() : 0;
  AppTurn turn = app_turn(h.spec, h.state.get());
  native_menu_sync(h.menu);
  const auto now = std::chrono::steady_clock::now();
  h.turn_at.reset();
  for (auto d : turn.effects.wakeups) {
    const auto at = instant_add(now, std::chrono::nanoseconds(d));
    if (!h.turn_at || at < *h.turn_at) h.turn_at = at;
  }
  WindowRequests& asked = turn.window;
  // A drag handed to the desktop keeps the window going until it ends.
  const bool idle = !woken && replies == 0 && !turn.changed && !rt.input.pointer.drag_out &&
                    (turn.updates > 0 || !had_work) &&
                    !window_requested(asked) && !asked.quit && (had_work || !runtime_has_work(rt));
  popup_requests_flush(h);
  const bool drawable = host_drawable(h);
  // A drag the desktop ended reaches its element now, also in a window that can't draw.
  if (forcing && !idle && !drawable && !rt.host_drag_ends->notices.empty() && rt.request.root_view) {
    (void)runtime_turn_or_idle(rt, h.draw.idle.base);
    popup_requests_flush(h);
  }
  if (asked.quit) {
    h.proxy.send(WakeEvent{WakeKind::Quit, h.app, true, *asked.quit});
    host_release_window_bound(h);
    return;
  }
  if (forcing && !idle && !loop.exiting && !host_shown(h)) {
    if (!pre_show_requests_apply(h, loop, asked.window)) return;
  }
  if (asked.overlay) overlay_placement_set(h, std::move(asked.overlay->target), std::move(asked.overlay->placement));
  // The move before the request, so that a window hidden and moved shows where it was put. A
  // window moved by the application is no longer placed as an overlay.
  if (asked.move) {
    h.overlay.reset();
    if (h.window) native_window_move(*h.window, asked.move->x, asked.move->y);
  }
  // A window shown below runs its turn on the state the updates above changed.
  const uint64_t builds_before = rt.commit_count();
  if (asked.window) host_window_request(h, *asked.window, std::move(asked.activation_token));
  if (asked.window_state == WindowStateRequest::BringForward) host_bring_forward(h);
  if (asked.window_state == WindowStateRequest::Minimize) minimize_post(rt.window_requests);
  if (asked.redraw_wanted && host_shown(h)) h.needs_draw = true;
  window_requests_keep(rt.window_requests, turn.effects);
  window_side_requests_apply(h, loop);
  // What the updates and the controller changed is built into the next commit, also while the
  // window is hidden: the next show then draws it.
  if (turn.changed) {
    if (rt.commit_count() == builds_before) rt.rebuild_needed = true;
    // Nothing is on the screen yet, or only just: what changed shows at once, as the first frame
    // shows it (a picture decoded a moment after it takes its stand-in's place without a fade).
    if (window_coming_up(h.draw, now)) rt.settle_needed = true;
    if (host_shown(h)) h.needs_draw = true;
  }
  // An idle window looks again: what the requests above left may still want a frame.
  bool show = !idle;
  if (idle && ((!had_work && runtime_has_work(rt)) || !rt.input.interactions.empty())) {
    show = true;
    popup_requests_flush(h);
  }
  if (show && host_drawable(h)) host_request_redraw(h);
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
  const bool drawable = host_drawable(h);
  if (!drawable && h.rt->request.root_view && interactions_urgent(h.rt->input.interactions)) {
    // Handlers read the clock: the turn runs at the present moment, as a drawn frame would.
    if (window_frame_tick(h.draw.clock, *h.rt, std::chrono::steady_clock::now(), false) && h.rt->run_again)
      (void)frame_turn(*h.rt, 0, 0);
    popup_requests_flush(h);
    host_pump(h, loop);
  }
  host_a11y_step(h);
}

// The input method's candidate window follows the focused field's caret as the frame's paint
// found it; the platform hears of it only when it moved. Window coordinates are the pointer's:
// logical px × the scale.
void host_ime_area_follow(WindowedHost& h) {
  const std::optional<std::array<float, 4>> area = runtime_ime_area(*h.rt);
  if (area == h.ime_area_given) return;
  h.ime_area_given = area;
  if (!h.window || !area) return;
  const float k = h.input.scale > 0 ? h.input.scale : 1.0f;
  const std::array<float, 4>& a = *area;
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
  rh.observer = &h.frame_observer;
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
  if (h.window) {
    // Where the window is and how large the platform says it is, as the frame reads them back.
    const NativeGeometry g = native_window_geometry(*h.window, h.wayland);
    std::optional<std::array<int32_t, 2>> corner;
    if (g.outer_position) corner = std::array<int32_t, 2>{int32_t(g.outer_position->x), int32_t(g.outer_position->y)};
    const LogicalSize inner = native_window_logical_size(*h.window);
    if (window_geometry_sync(*h.rt, corner, std::array<float, 2>{inner.width, inner.height})) h.needs_draw = true;
  }
  window_redraw(rh, std::chrono::steady_clock::now());
  // Once a frame is up, a pointer resting over the window since it was made or focused hovers.
  if (h.window && h.draw.presented != presented && std::exchange(h.pointer_refresh_due, false) &&
      pointer_position_refresh(*h.rt, h.input, h.clipboard, [&h] { return x11_pointer_position(*h.window); }))
    host_request_redraw(h);
  if (h.window)
    if (std::optional<bool> ime = window_input_sync(*h.rt, h.input, native_window_has_focus(*h.window))) {
      native_window_text_input(*h.window, false);
      if (*ime) native_window_text_input(*h.window, true);
    }
  host_ime_area_follow(h);
  // The clipboard work the turn's handlers left goes out, and a drag that waited for the window.
  popup_requests_flush(h);
  host_transfer_step(h);
  host_file_dialog_step(h);
  if (h.draw.presented != presented) h.needs_draw = false;
  if (rh.frames_done) {
    host_close_for_good(h);
    return;
  }
  host_cursor_update(h);
}

namespace {

// A paced frame that would show the settled picture again while the runtime wants neither a
// frame nor a turn is not drawn: what its handlers left goes out and its wake-ups are scheduled.
// True when it was skipped.
bool paint_skipped(WindowedHost& h, ActiveLoop& loop) {
  const bool drawable = host_drawable(h);
  if (!drawable || !h.draw.snapshot_settled || !h.draw.snapshot) return false;
  const uint8_t need = runtime_can_skip_paint(*h.rt);
  if (need == kSkipNeedsFrame) return false;
  popup_requests_flush(h);
  window_side_requests_apply(h, loop);
  if (need == kSkipNeedsTurn || !h.rt->input.interactions.empty()) return false;
  wakeups_schedule(*h.rt, h.draw.idle.base);
  return true;
}

}  // namespace

void host_tick(WindowedHost& h, ActiveLoop& loop, StartCause cause, bool slept) {
  if (h.closed) return;
  host_window_move_tick(h);
  const auto now = std::chrono::steady_clock::now();
  // Every turn of the loop counts; the wake-ups of its own timer too.
  ++h.draw.stats.counters.loop_turns;
  if (cause == StartCause::ResumeTimeReached || cause == StartCause::Poll) ++h.draw.stats.counters.wakes;
  if (slept) h.draw.stats.activity = 1;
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
  // A window that stayed after its hide moves its runtime on once more, undrawn.
  if (h.window && !host_shown(h) && h.hidden_recheck.state == kRecheckArmed &&
      instant_add(h.hidden_recheck.at, kHiddenRecheck) <= now) {
    h.hidden_recheck.state = kRecheckDone;
    host_request_redraw(h);
  }
  // Only the loop's timer paces; a wake-up for news does not.
  const bool timed = cause == StartCause::ResumeTimeReached || cause == StartCause::Poll;
  const bool drawable = host_drawable(h);
  if (timed && !drawable && h.rt->request.root_view && !h.rt->input.interactions.empty()) {
    // A window that can't be drawn still hears its input.
    if (auto deadline = next_frame_deadline(*h.rt); deadline && *deadline <= now) {
      if (frame_turn(*h.rt, 0, 0) && h.rt->run_again) (void)frame_turn(*h.rt, 0, 0);
      popup_requests_flush(h);
      host_file_dialog_step(h);
      host_pump(h, loop);
    }
  }
  if (timed && host_shown(h)) {
    if (auto deadline = next_frame_deadline(*h.rt); deadline && *deadline <= now) {
      if (redraw_overdue(h.overdue, now)) {
        h.overdue = now;
      } else if (paint_skipped(h, loop)) {
      } else {
        if (!h.overdue) h.overdue = now;
        const bool pending = !std::holds_alternative<redraw::Idle>(h.redraw);
        host_request_redraw(h);
        // Only the timer wants this frame: an unchanged one is shown again as it is.
        h.draw.pacing_redraw = !pending;
      }
    }
  }
  // An animating frame whose present did not wait: its successor comes at the display's pace.
  if (h.draw.next_frame_at && *h.draw.next_frame_at <= now) {
    h.draw.next_frame_at.reset();
    if (host_shown(h)) host_request_redraw(h);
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
  if (h.window && !host_shown(h) && h.hidden_recheck.state == kRecheckArmed)
    take(instant_add(h.hidden_recheck.at, kHiddenRecheck));
  take(h.turn_at);
  take(host_window_move_wake(h));
  take(cpu_frames_release_at(h.draw.cpu.get()));
  if (host_shown(h)) take(h.draw.next_frame_at);
  return next;
}

void host_window_event(WindowedHost& h, ActiveLoop& loop, const WindowEvent& event) {
  if (!std::holds_alternative<window_event::RedrawRequested>(event)) {
    h.draw.pacing_redraw = false;
    h.draw.stats.activity = 1;
  }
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
  // The window's frame may have changed with its size: the title bar is read again.
  if (std::holds_alternative<window_event::Resized>(event) && window_frame_insets_clear(*h.rt)) out.redraw = true;
  if (const auto* f = std::get_if<window_event::Focused>(&event); f && h.window) {
    portal_parent_window_focus(x11_window_id(*h.window), f->focused);
    host_a11y_focus(h, f->focused);
    // The desktop's animations may have been switched since: a window coming back hears of it.
    if (f->focused && host_reduced_motion_follow(h)) out.redraw = true;
    if (f->focused && !h.wayland && !h.rt->input.pointer.pointer_position) {
      h.pointer_refresh_due = true;
      out.redraw = true;
    }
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

}  // namespace zarn
