#pragma once
// What hover keeps in a window's runtime between frames: the hovered key paths, the motion
// guard, the hold on hover delays after a press, the hover-change handlers of elements that
// left while hovered, and the reused list of this frame's hover-look decisions.
#include <cstdint>
#include <string>
#include <vector>

#include "zarn-motion/src/transition.h"
#include "zarn/src/el/handlers.h"

namespace zarn {

// The motion guard: while content moves under a still pointer hover changes wait.
enum class HoverGuard : uint8_t {
  Armed = 0,    // changes apply; the guard looks for motion
  Blocked = 1,  // motion under the pointer holds changes back
  Off = 2,      // the user moves things (scrolling, dragging, typing): hover follows freely
};

// One element's hover-look decision for this frame.
struct HoverEntry {
  motion::Transition transition;
  uint32_t element = 0;
  uint64_t node = 0;
  bool target = false;
  bool changed = false;             // differs from the final target of its hover track
  bool apply_when_blocked = false;  // hidden or outside the modal scope: its hover goes off anyway
};

// A removed element's hover-change handler, kept until its final leave is delivered.
struct RetainedHoverHandler {
  std::string key;
  Handler handler;
};

struct HoverState {
  std::vector<std::string> hovered_keys;  // in the order of the last candidates
  HoverGuard guard = HoverGuard::Armed;
  bool delay_hold = false;  // after a press or losing focus, new delayed hovers wait for a move
  std::vector<RetainedHoverHandler> retained;
  std::vector<HoverEntry> entries;
};

}  // namespace zarn
