#pragma once
// The windowed host's steps between frames: each turn of the loop asks the runtime what it needs
// of the next frame and, at a timer wake-up, acts on the answer; a change of the window's
// visibility moves the runtime on without drawing; so does a reader's action on the window.
#include <cstdint>
#include <optional>

#include "zarn/src/platform/window_event.h"

namespace zarn {

struct ActiveLoop;
struct WindowedHost;

// The notice kinds of the window layer: 0 the window can't be seen (occluded or minimized),
// 1 it can again.
inline constexpr uint8_t kNoticeOccluded = 0;
inline constexpr uint8_t kNoticeVisible = 1;

// The kind of notice a window event makes, if any.
std::optional<uint8_t> pacing_notice_kind(const WindowEvent& event);

// The loop's turn: the frame-need answer, counted. At a timer wake-up (`timed`) a drawable window
// asks for a paced redraw when the runtime needs a frame; one that can't be drawn moves its
// runtime on without drawing.
void host_idle_tick(WindowedHost& h, ActiveLoop& loop, bool timed);

// The window's visibility changed: the back-off starts over, the statistics' mode follows and,
// unless `skip_turn`, the runtime moves on (a turn when input waits, else its wake-ups).
void host_pacing_notice(WindowedHost& h, ActiveLoop& loop, uint8_t kind, bool skip_turn);

// Something outside a frame asked the window to go on (a reader's action): a visible window's
// runtime moves on at once, without waiting for the paced frame.
void host_resume_step(WindowedHost& h, ActiveLoop& loop);

}  // namespace zarn
