#pragma once
// Where an element's run of descendants ends in the table: the first record after it whose
// parent is absent or lies before it. An end is found on first asking and kept for the table it
// was found in (stamp, length and storage), so that stepping over a viewport's direct children
// passes each child's subtree in one step, not record by record in every frame.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct SubtreeEnds {
  std::vector<uint32_t> ends;  // per element; 0: not found yet (an end lies after its element)
  std::optional<uint64_t> stamp;
  const ElementRecord* data = nullptr;
};

// The end of element `i`'s run in `elements`, kept in `cache` for the table of `stamp`.
uint32_t subtree_end(SubtreeEnds& cache, std::span<const ElementRecord> elements, uint64_t stamp,
                     uint32_t i);

// Keeps the ends found for the table under `from_stamp` for `elements` under `stamp`, which
// has the same length and parents: an end depends on nothing else.
void subtree_ends_carry(SubtreeEnds& cache, std::span<const ElementRecord> elements, uint64_t from_stamp,
                        uint64_t stamp);

}  // namespace zarn
