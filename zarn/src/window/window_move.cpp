/*
 * Adds the pointer's whole travel to the window's starting corner, so missed moves leave no drift.
 */
#include "zarn/src/window/window_move.h"

namespace zarn {

std::array<int32_t, 2> window_move_target(const WindowMove& m, std::array<int32_t, 2> pointer) {
  return {m.window_start[0] + (pointer[0] - m.pointer_start[0]), m.window_start[1] + (pointer[1] - m.pointer_start[1])};
}

}  // namespace zarn
