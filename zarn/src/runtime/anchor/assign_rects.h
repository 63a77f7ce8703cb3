#pragma once
// Gives every element record its stable node id, its rectangle in the parent, its absolute
// rectangle and its content insets from the layout node store, mirrored under right-to-left
// parents.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>

#include "zarn-base/src/id_index.h"
#include "zarn-layout/src/store.h"
#include "zarn/src/runtime/anchor/anchored_place.h"
#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// `by_id` is the per-turn map from stable node id to element index; it is filled again here
// unless it already maps every record's id to its index.
// Parents come before their children; a parent link that does not is a violated invariant.
void anchor_assign_rects(StableIds& ids, IdIndex& by_id,
                         const layout::LayoutStore& store, std::span<ElementRecord> records);

// What anchored placement needs from outside the records: each element's anchor spec (empty or
// shorter than the records = none), the anchor's on-screen rectangle (the laid-out rectangle
// shifted by enclosing scroll offsets) and the viewport. The size limit of anchored elements
// also needs the scale an element inherits from its anchor's ancestors and the composed scale
// transform of the element's ancestors (applied to a rectangle); the runtime passes the motion
// scene's values, and absent functions mean scale 1 and the identity.
struct AnchorInputs {
  std::span<const std::optional<AnchorSpec>> specs;
  std::function<AnchorRect(std::span<const ElementRecord>, uint32_t)> scrolled_rect_of;
  std::function<float(std::span<const ElementRecord>, uint32_t)> ancestor_scale;
  std::function<AnchorRect(std::span<const ElementRecord>, uint32_t, AnchorRect)>
      ancestor_transform;
  float viewport_w = 0.0f;
  float viewport_h = 0.0f;
  // The id index was written for these records: each record's id maps to its index.
  bool index_exact = false;
  // The records hold the rectangles and ids their last assignment gave them, and a byte per
  // layout node says whether the engine changed its result since: only the records of changed
  // nodes, those below them and anchored ones are assigned again. Empty: every record is. With
  // an exact index and no anchored elements, the records not assigned are not read either: the
  // store's owners then name each changed node's record, and the records are in pre-order but
  // for those without nodes at the end (the leaving ones).
  std::span<const uint8_t> moved;
  // Called on every record with a text, in order, once its rectangles are final: a caller that
  // lays each text out at its width does so while the record is still in the cache.
  std::function<void(ElementRecord&)> each_text_final;
};

// The anchor of element `e`: the first record before it whose key equals its anchor key.
std::optional<uint32_t> anchor_element_of(std::span<const ElementRecord> records, uint32_t e,
                                          const AnchorSpec& spec);

// As above, and places every anchored element beside its anchor.
void anchor_assign_rects(StableIds& ids, IdIndex& by_id,
                         const layout::LayoutStore& store, std::span<ElementRecord> records,
                         const AnchorInputs& anchors);

}  // namespace zarn
