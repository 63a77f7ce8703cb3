#pragma once
// What the playground's turn and keys read and change of a window's runtime: its playground,
// the animation speed it pauses, and input's view for the table, the focus and focus moves.
// One is made for each call from the runtime; it holds no state of its own.
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

struct PlaygroundState;

struct PlaygroundView {
  PlaygroundState* playground_state = nullptr;  // absent: the run has no playground
  float& motion_speed;
  InputView in;
};

}  // namespace zarn
