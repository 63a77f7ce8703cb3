#pragma once
// Gives every element record its stable node id, its rectangle in the parent, its absolute
// rectangle and its content insets from the layout node store, mirrored under right-to-left
// parents.
#include <cstdint>
#include <span>
#include <unordered_map>

#include "zarn-layout/src/store.h"
#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// `by_id` is the per-turn map from stable node id to element index; it is cleared here.
// Parents come before their children; a parent link that does not is a violated invariant.
void anchor_assign_rects(StableIds& ids, std::unordered_map<uint64_t, uint32_t>& by_id,
                         const layout::LayoutStore& store, std::span<ElementRecord> records);

}  // namespace zarn
