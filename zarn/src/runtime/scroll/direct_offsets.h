#pragma once
// Offsets the turn sets directly (a handler scrolled an element to the top of its viewport, an
// assistive technology set a position). Each request is clamped into its axis' range; a change
// of more than 0.001 px counts a new offset generation and asks for a frame 1/30 s later.
#include <cstdint>
#include <span>

#include "zarn/src/runtime/scroll/scroll_state.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

struct DirectOffsetRequest {
  uint64_t node_id = 0;  // the viewport's
  bool horizontal = false;
  double offset = 0;  // px
};

inline constexpr double kDirectOffsetWake = 1.0 / 30.0;  // s

// Requests whose viewport has no state are passed over, as are offsets that are not finite.
void scroll_offsets_set(ScrollStates& states, const ScrollTables& t,
                        std::span<const DirectOffsetRequest> requests);

}  // namespace zarn
