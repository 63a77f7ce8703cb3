#pragma once
// The rectangle of one element as the read-back reports it, with the scroll offsets of its
// containers and the current placement of an anchored ancestor, and the resolution of a
// read-back target name to such a rectangle.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "zarn/src/runtime/anchor/assign_rects.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/layout_read/layout_read.h"

namespace zarn {

struct ScrollOffset {
  float x = 0.0f;
  float y = 0.0f;
  bool mirrored = false;  // a right-to-left container: its x offset counts the other way
};

// A range named by a key inside an element: the element and the range's corners, absolute.
struct NamedRange {
  uint32_t element = 0;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// What the read-back needs beyond the records: the scroll states (by stable node id), the anchor
// specs with the anchors' scrolled rectangles and the viewport, and the scroll service's named
// ranges. Absent functions answer none.
struct ReadBackInputs {
  std::function<std::optional<ScrollOffset>(uint64_t node_id)> scroll_offset;
  AnchorInputs anchors;
  std::function<std::optional<NamedRange>(std::string_view key)> named_range;
  std::function<std::optional<ReadRect>()> selection;  // the text selection's bounds
};

// Record `record`'s absolute origin and laid-out size; `scrolled` takes off the scroll offsets of
// its containers up to the nearest anchored element. An anchored ancestor moves the rectangle by
// where it is placed against its anchor now, less where the layout put it.
ReadRect layout_read_resolve_target(std::span<const ElementRecord> records, uint32_t record,
                                    bool scrolled, const ReadBackInputs& in);

// Resolves a target name (see layout_read_parse_target): the selection is the selection
// service's answer, a window path is scrolled, a plain path is not. A path that
// names no element may name a range inside one. `index` may be null: the records are scanned.
std::optional<ReadRect> layout_read_target_rect(std::span<const ElementRecord> records,
                                                const KeyIndex* index, std::string_view name,
                                                const ReadBackInputs& in);

}  // namespace zarn
