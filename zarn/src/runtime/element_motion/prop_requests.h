#pragma once
// The runtime's property requests: a commit queues one when a group opacity starts back to
// rest; the turn hands the queued ones to the motion store once its clocks moved, and the frame
// update serves them when their track has ended.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn-motion/src/scene/props.h"

namespace zarn {

// Queues one request for the node's return (a node already queued or pending keeps its one).
void group_rest_request(std::vector<motion::PropRequestEntry>& queued,
                        std::span<const motion::PropRequestEntry> pending, uint64_t node);

// The requests queued since the last turn join the pending ones, in order.
void motion_store_take_pending(std::vector<motion::PropRequestEntry>& pending,
                               std::vector<motion::PropRequestEntry>& queued);

}  // namespace zarn
