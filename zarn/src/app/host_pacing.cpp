/*
 * Steps the runtime outside of drawing and then carries out what its handlers asked for. The idle
 * tick either asks for a paced redraw or, when the window can't be drawn, runs a turn on the spot;
 * the visibility notice and the resume step run the turn themselves and then tell the frame
 * observer. The flush follows the turn, so requests left by that turn go out in the same step.
 */
#include "zarn/src/app/host_pacing.h"

#include <chrono>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/runtime/idle_step.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"

namespace zarn {

void host_request_redraw(WindowedHost& h);
void window_side_requests_apply(WindowedHost& h, ActiveLoop& loop);
void popup_requests_flush(WindowedHost& h);

namespace {

// What the runtime's handlers left for the desktop and the window goes out.
void requests_flush(WindowedHost& h, ActiveLoop& loop) {
  popup_requests_flush(h);
  window_side_requests_apply(h, loop);
}

}  // namespace

std::optional<uint8_t> pacing_notice_kind(const WindowEvent& event) {
  if (const auto* o = std::get_if<window_event::Occluded>(&event)) return o->occluded ? kNoticeOccluded : kNoticeVisible;
  if (std::holds_alternative<window_event::Minimized>(event)) return kNoticeOccluded;
  if (std::holds_alternative<window_event::Restored>(event)) return kNoticeVisible;
  return std::nullopt;
}

void host_idle_tick(WindowedHost& h, ActiveLoop& loop, bool timed) {
  if (h.closed) return;
  IdlePacing& idle = h.draw.idle;
  const uint8_t need = runtime_frame_need(*h.rt, idle.base);
  // The answer doubles as the index of its counter, and is counted even on untimed turns, which
  // stop at the next line.
  ++idle.answers[need];
  if (need == kFrameIdle || !timed || !h.rt->request.root_view) return;
  if (host_drawable(h)) {
    // Only the runtime wants this frame: an unchanged one is shown again as it is.
    if (!std::holds_alternative<redraw::Idle>(h.redraw)) return;
    host_request_redraw(h);
    h.draw.pacing_redraw = true;
    return;
  }
  (void)runtime_turn_or_idle(*h.rt, idle.base);
  requests_flush(h, loop);
}

void host_pacing_notice(WindowedHost& h, ActiveLoop& loop, uint8_t kind, bool skip_turn) {
  if (!h.window) return;
  WindowDraw& d = h.draw;
  const auto now = std::chrono::steady_clock::now();
  int32_t mode = kPacingVsync;
  if (kind == kNoticeOccluded) {
    // Static, so the mark is made once per process, not once per window.
    static bool marked = false;
    if (!std::exchange(marked, true)) trace_mark("frame.occluded");
    // A window that can't be seen presents nothing: its first frame holds nobody back.
    first_frame_note(h.first_frame, first_frame_event::RevealBy{now});
    window_side_requests_apply(h, loop);
    // Applying the requests can carry out a close, so the window is tested again before the step
    // goes on.
    if (!h.window) return;
    mode = kPacingIdle;
  }
  backoff_next_delay(h.backoff, backoff_event::Reset{});
  frame::surface_stats_set_mode(d.stats, mode, 0);
  // Skipping the turn leaves the rest in place: waiting requests still go out and the observer is
  // still told.
  if (!skip_turn) (void)runtime_turn_or_idle(*h.rt, d.idle.base);
  requests_flush(h, loop);
  frame_observer_notify(h.frame_observer, *h.rt, kFrameObserverStepped, std::chrono::steady_clock::now(), std::nullopt);
}

void host_resume_step(WindowedHost& h, ActiveLoop& loop) {
  if (!h.window || h.closed) return;
  // Cleared before the drawable test, so a window that can't be drawn loses its paced-redraw mark
  // too.
  h.draw.pacing_redraw = false;
  if (!host_drawable(h)) return;
  window_side_requests_apply(h, loop);
  if (!h.window) return;
  (void)runtime_turn_or_idle(*h.rt, h.draw.idle.base);
  requests_flush(h, loop);
  frame_observer_notify(h.frame_observer, *h.rt, kFrameObserverStepped, std::chrono::steady_clock::now(), std::nullopt);
}

}  // namespace zarn
