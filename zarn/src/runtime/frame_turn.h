#pragma once

#include "zarn/src/runtime/forward.h"
// The single entry of a window's turn. The window host calls it when a frame is due, with the
// frame clock's two time portions (a catch-up portion the animation clock takes at once, and the
// step the frame update animates with), and with both portions 0 when input arrived outside a
// frame. Under the virtual clock of headless and tool runs the step is split so that timers fire
// at their own times, never closer than 0.016667 s apart.
namespace zarn {

// Runs the turn (or turns) and answers whether the next frame is wanted soon.
bool frame_turn(Runtime& rt, double catch_up, double step);

// The frame clock's split of the real time elapsed since the last frame: while animating (or
// when the caller asks for catch-up) the total is min(elapsed, 0.25 s) of which the step takes
// at most 1/120 s; otherwise the step is exactly 1/120 s and nothing is caught up.
struct FramePortions {
  double catch_up = 0;
  double step = 0;
};
FramePortions frame_portions(double elapsed, bool animating);

}  // namespace zarn
