#pragma once
// Commit apply: the last stage of a commit. It carries one window's retained state from the
// previous element table to the one the build just made, matching elements by stable node id:
// scene nodes and their tracks survive, enter or leave; changed properties start, retarget or
// jump their animations; removed elements stay behind the live ones while they exit; the new
// table is installed; and what no element needs any more is dropped.
#include <cstdint>
#include <optional>
#include <span>

#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/commit/commit_inputs.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/node_hash.h"

namespace zarn {

// Applies `build` to the runtime: `rt.elements` becomes the new table followed by the leaving
// elements. Broken invariants stop the program; nothing else fails.
void commit_apply(RuntimeBuildState& rt, CommitState& cs, BuildOutput&& build, const CommitInputs& in);

// The predecessor lookup of one pass: the record after the last hit is tried first, so tables
// in the same order need no hashing; the map is built on the first miss.
struct OldIndexCursor {
  uint64_t cursor = 0;
  std::optional<NodeMap<uint64_t>> map;
};

// The index of the old record carrying `id` (the later one of two with the same id), asked of
// the map: the cursor missed.
std::optional<uint64_t> old_index_by_map(OldIndexCursor& c, std::span<const ElementRecord> old, uint64_t id);

// The index of the old record carrying `id` (the later one of two with the same id). Inline:
// every element of a pass asks, and most hit the cursor.
inline std::optional<uint64_t> old_index_of_node(OldIndexCursor& c, std::span<const ElementRecord> old,
                                                 uint64_t id) {
  if (c.cursor < old.size() && old[c.cursor].node_id == id) return c.cursor++;
  return old_index_by_map(c, old, id);
}

}  // namespace zarn
