#pragma once
// Sticking to the bottom. A viewport that sticks to the end of its content (a transcript, a log)
// stays at the end while the content grows and lets go when the user scrolls away. Here: the
// content end measured from the viewport's live direct children (virtual stacks with their rows'
// animated heights), and the steps the per-frame offsets run around a viewport's vertical step:
// holds that suppress pinning, the chase of a shrinking end, following the end while pinned,
// pinning once the end is reached, recording the end offset, and the growth follow that lets
// content growing at the bottom of a pinned viewport slide in instead of jumping.
#include <cstdint>
#include <optional>

#include "zarn/src/runtime/scroll/scroll_runtime.h"

namespace zarn {

// The viewport's live direct children in table order: children whose scene node exists and is
// not exiting. The walk stops at the end of the viewport's subtree.
struct LiveChildren {
  uint32_t viewport = 0;
  uint32_t next = 0;
  bool finished = false;
};
LiveChildren live_children(uint32_t viewport);
std::optional<uint32_t> live_children_next(const ScrollTables& t, LiveChildren& walk);

// The first live direct child that is a virtual stack.
std::optional<uint32_t> first_virtual_stack_child(const ScrollTables& t, uint32_t viewport);

// The largest bottom of the live direct children (relative to the viewport's top, with stacks at
// their animated height) minus the viewport's height; minus the height without children.
double viewport_max_offset(const ScrollRuntime& rt, const ScrollTables& t, uint32_t viewport);
// The farthest extent of the live direct children along the reading direction minus the width.
double viewport_x_max_offset(const ScrollTables& t, uint32_t viewport);

// The first stack child, else the live direct child ending lowest (the later of equal ones).
std::optional<uint32_t> bottom_child(const ScrollRuntime& rt, const ScrollTables& t,
                                     uint32_t viewport);

// What the steps before the vertical step hand to the steps after it.
struct StickFrame {
  bool stack_growing = false;  // a stack child still moves or collapses rows
  double laid_out_end = 0;     // where the laid-out content end meets the viewport's bottom
  bool suppressed = false;     // a hold keeps the viewport from pinning this frame
  bool has_end = true;         // the viewport has a vertical content end
  double end = 0;              // the raw measured maximum
};

// Suppression by holds, and the laid-out end with the chase of an end that shrinks.
StickFrame stick_before_step(ScrollRuntime& rt, const ScrollTables& t, uint32_t viewport,
                             ScrollState* s, double end, bool has_end);
// A pinned viewport follows the end.
void stick_follow_end(ScrollState& s, const StickFrame& f, uint8_t scroll_setting);
// Reaching the end, the end offset and the growth follow (with the frame's follow time `ft`);
// answers whether the displacement still moves.
bool stick_after_step(ScrollRuntime& rt, const ScrollTables& t, uint32_t viewport, ScrollState* s,
                      const StickFrame& f, float ft);

}  // namespace zarn
