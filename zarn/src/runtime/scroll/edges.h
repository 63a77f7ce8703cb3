#pragma once
// Telling a viewport's element when it reaches the end of its content, and when the distance
// left to the end crosses a threshold. Each answer is reported when it changes (the first frame
// always reports) and is delivered by the next turn.
#include <cstdint>
#include <span>
#include <unordered_map>

#include "zarn-base/src/id_index.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

// At the end: the offset is within 1 px of its maximum.
bool scroll_at_end(const ScrollState& s);

// Where the offset is headed: a programmatic target short of the maximum, else the maximum.
double scroll_end_position(const ScrollState& s);

// The near-end threshold of a viewport element: the larger of the handler's distance and the
// height of the ancestor its key names (the nearest one whose own key it is), else the
// viewport's own height.
float near_end_threshold(std::span<const ElementRecord> elements, uint32_t viewport);

// One pass over the elements with an at-end or near-end handler, a scroll state and no exit
// under way (`exit_mask` one byte per element; shorter: none exits), in table order; the states
// find their elements through `element_of_node`. Answers whether something was queued.
bool scroll_edge_reports(std::span<const ElementRecord> elements, std::span<const uint8_t> exit_mask,
                         const IdIndex& element_of_node, ScrollStates& states,
                         InteractionQueue& queue);

}  // namespace zarn
