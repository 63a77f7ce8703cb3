#pragma once
// A store whose tree once was large keeps a large, mostly free node array. Compaction moves the
// live nodes to the front (indices 0 .. live - 1, in the id map's order) and gives the rest back.
#include <cstdint>

#include "zarn-layout/src/store.h"

namespace zarn::layout {

// A node array of 65 or more where at most a quarter is live.
bool layout_store_sparse(const LayoutStore& store);

// Moves every live node to a dense index, rewriting the id map, the owners, the parents and the
// children runs; moved nodes lose their cached measurements (their sizing modes stay). The
// caller rewrites its elements' node indices from `owners`.
void layout_store_compact(LayoutStore& store);

}  // namespace zarn::layout
