#pragma once
// The one finger a touch screen follows, as the input state keeps it.
#include <cstdint>

#include "zarn/src/el/visual.h"

namespace zarn {

enum class TouchMode : uint8_t { Free = 255, Undecided = 0, Pointer = 1, Scroll = 2 };

struct TouchState {
  TouchMode mode = TouchMode::Free;
  bool horizontal = false;
  uint64_t target = 0;           // undecided: a vertical candidate was found (0 or 1); scroll: its node id
  uint64_t start_candidate = 0;  // node id of the vertical container under the start
  uint64_t finger = 0;
  Point start;
  double last_time = 0;  // s, runtime clock
  float last_offset = 0;
  float velocity = 0;  // px/s along the axis
};

}  // namespace zarn
