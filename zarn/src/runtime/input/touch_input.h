#pragma once
// Touch screens: one finger at a time becomes either pointer input (a press, moves and a release,
// so that buttons, drags and selection work by touch) or a touch scroll of the scroll container
// under the finger, decided once the finger has travelled more than 8 px. A scroll cancels the
// press where it began (unless that element drags) and ends with a fling when the finger still
// moved in its last 0.1 s. A second finger is ignored while one is followed. UI thread.
#include <cstdint>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/input/input_view.h"
#include "zarn/src/runtime/records/touch_state.h"

namespace zarn {

enum class FingerPhase : uint8_t { Started, Moved, Ended, Cancelled };

struct TouchEvent {
  uint64_t finger = 0;
  FingerPhase phase = FingerPhase::Started;
  Point at;  // window logical px
};

inline constexpr float kTouchSlop = 8.0f;          // px of travel before a touch decides
inline constexpr double kTouchFlingWindow = 0.1;  // s: a lift within it after a move flings

void touch_input(const InputView& iv, const TouchEvent& e);

}  // namespace zarn
