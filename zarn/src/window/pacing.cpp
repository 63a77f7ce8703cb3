#include "zarn/src/window/pacing.h"

#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/visibility.h"

namespace zarn {

void window_request_redraw(RedrawRequest& request, WindowInstant now, const std::function<void()>& ask_native) {
  if (std::holds_alternative<redraw::Idle>(request) || std::holds_alternative<redraw::Deferred>(request)) {
    request = redraw::Pending{now};
  } else if (std::holds_alternative<redraw::Pending>(request)) {
    // The first request's time stays: overdue counts from it.
  } else {
    request = redraw::DrawingRequested{};
    return;
  }
  if (ask_native) ask_native();
}

void redraw_draw_start(RedrawRequest& request) { request = redraw::Drawing{}; }

void redraw_draw_end(RedrawRequest& request) {
  if (std::holds_alternative<redraw::Drawing>(request))
    request = redraw::Idle{};
  else if (std::holds_alternative<redraw::DrawingRequested>(request))
    request = redraw::Deferred{};
}

bool redraw_issue_deferred(RedrawRequest& request, WindowInstant now) {
  if (!std::holds_alternative<redraw::Deferred>(request)) return false;
  request = redraw::Pending{now};
  return true;
}

bool redraw_overdue(std::optional<WindowInstant> stamp, WindowInstant now) {
  return stamp && now >= instant_add(*stamp, pacing::kRedrawOverdue);
}

std::optional<WindowInstant> next_frame_deadline(const Runtime& rt) {
  // A frame the host holds and a turn has seen is the reference, not the clock's now.
  const double reference = rt.held_frame.state == 2 ? rt.held_frame.time : rt.now;
  const auto a = clock_time_to_instant(rt, reference);
  std::optional<WindowInstant> candidate;
  if (!rt.deadlines.empty()) {
    if (auto b = clock_time_to_instant(rt, rt.deadlines.front())) {
      candidate = b;
      // A deadline never brings a frame sooner than one interval after the reference frame.
      if (a) candidate = std::max(instant_add(*a, pacing::kFrameInterval), *b);
    }
  }
  if (!rt.caret_blink.wake) return candidate;
  const auto c = clock_time_to_instant(rt, rt.caret_blink.wake_time);
  if (!c) return candidate;
  return candidate ? std::min(*candidate, *c) : c;
}

}  // namespace zarn
