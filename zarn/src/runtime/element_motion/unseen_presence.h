#pragma once
// Which elements of a new table come in unseen: outside the viewport, clipped away or
// transparent in the new layout, and not visible in the previous frame either. They take their
// place at once instead of animating into it (unless they fly to it).
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/element_motion/unseen_buffers.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

struct UnseenInputs {
  std::span<const ElementRecord> old_table;
  std::span<const ElementRecord> table;
  const IdIndex* by_id = nullptr;  // node id -> new index
  std::span<const uint8_t> hidden;  // per old element, from the last paint; shorter: visible
  std::span<const KeptRange> kept;  // sorted by new start
  const LastPaint* paint = nullptr;
  const ScrollStates* scroll = nullptr;
  bool has_sticky = false;  // the last commit's summary flag
  float viewport_w = 0;
  float viewport_h = 0;
};

// One byte per new element into `unseen`, 1 = unseen; empty when nothing can be unseen (then
// none is). `buffers` keeps its capacity from one commit to the next.
void unseen_presence_flags_into(const UnseenInputs& in, UnseenBuffers& buffers, std::vector<uint8_t>& unseen);

}  // namespace zarn
