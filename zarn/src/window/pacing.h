#pragma once
// When a window needs its next frame. The host asks for instants and feeds events; nothing here
// draws or sleeps, and the loop sleeps until the earliest instant the host reports.
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

#include "zarn/src/runtime/forward.h"
#include "zarn/src/window/instant.h"

namespace zarn {

namespace pacing {
inline constexpr std::chrono::nanoseconds kFrameInterval{16'667'000};
inline constexpr std::chrono::milliseconds kRedrawOverdue{250};
}  // namespace pacing

// The window's request to the native window for a redraw event.
namespace redraw {
struct Idle {};
struct Pending {
  WindowInstant since;
};
struct Drawing {};
struct DrawingRequested {};
struct Deferred {};
}  // namespace redraw
using RedrawRequest =
    std::variant<redraw::Idle, redraw::Pending, redraw::Drawing, redraw::DrawingRequested, redraw::Deferred>;

// Records a request; `ask_native` is called when the native window has to be asked (not while
// a draw is in progress: the request is made after it).
void window_request_redraw(RedrawRequest& request, WindowInstant now, const std::function<void()>& ask_native);
// A redraw starts: the request is being answered.
void redraw_draw_start(RedrawRequest& request);
// The draw ended: a request made during it is deferred, to be made once the draw is over.
void redraw_draw_end(RedrawRequest& request);
// A deferred request is made now; true when it was (the caller asks the native window).
bool redraw_issue_deferred(RedrawRequest& request, WindowInstant now);

// The paced redraw asked for at `stamp` has not come within 250 ms.
bool redraw_overdue(std::optional<WindowInstant> stamp, WindowInstant now);

// When the runtime next needs a frame for its own timed reasons (its deadlines, the caret
// blink's wake request); none when it has no such reason, whatever its clock.
std::optional<WindowInstant> next_frame_deadline(const Runtime& rt);

}  // namespace zarn
