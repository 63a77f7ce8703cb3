#pragma once
// Putting the turn's interaction list together: the drag-and-drop hand-offs the window host
// saw end are paired with the drags still open, and the interactions held back by one turn go
// back to the front of the queue.
#include <cstdint>
#include <vector>

#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/interaction/host_drags.h"

namespace zarn {

// The queue in order, with a drag end from the next notice before each drag start for every
// drag still open, and the notices left over at the end.
InteractionQueue interaction_merge_drag_ends(InteractionQueue queue, std::vector<HostDragEnd> notices,
                                             uint64_t& open_drags);

// Moves the held-back entries to the front of the queue, keeping their order.
void deferred_interactions_prepend(InteractionQueue& queue, InteractionQueue deferred);

// Takes every notice out of the host's list under a borrow; a list already borrowed is a broken
// invariant.
std::vector<HostDragEnd> host_drag_ends_take(HostDragEnds& ends);

}  // namespace zarn
