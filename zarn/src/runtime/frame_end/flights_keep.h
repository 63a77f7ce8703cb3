#pragma once
// Elements stay on the travel list while they still travel or leave; when one lands, the flight
// plan lets go of it and the paint order is built again without it.
#include "zarn/src/runtime/commit/commit_state.h"

namespace zarn {

// Answers whether some entry left the list.
bool travel_keep_flying(CommitState& cs);

}  // namespace zarn
