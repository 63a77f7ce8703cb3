/*
 * Turns a target name into the absolute rectangle that the element, range or selection has now.
 * layout_read_target_rect parses the name, looks the path up and falls back to a named range;
 * layout_read_resolve_target corrects the laid-out rectangle, first by the containers' scroll
 * offsets, then by the displacement of the nearest anchored element. Every parent index goes
 * through at, so one outside the table is fatal, while a name that resolves to nothing answers
 * none.
 */
#include "zarn/src/runtime/layout_read/resolve_target.h"

#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/key_index/element_keys.h"

namespace zarn {

namespace {

bool anchored(const ElementRecord& r) { return r.semantics.has() && r.semantics.get()->anchor.has_value(); }

const ElementRecord& at(std::span<const ElementRecord> records, uint64_t i) {
  if (i >= records.size()) fatal_index_out_of_bounds(records.size(), i);
  return records[i];
}

}  // namespace

ReadRect layout_read_resolve_target(std::span<const ElementRecord> records, uint32_t record,
                                    bool scrolled, const ReadBackInputs& in) {
  const ElementRecord& self = at(records, record);
  ReadRect r{self.abs_rect[0], self.abs_rect[1], self.rect[2], self.rect[3]};

  if (scrolled && in.scroll_offset) {
    // The walk stops at an anchored element: its anchor's rectangle comes already scrolled below,
    // so offsets further up would count twice. The element's own scroll offset is not taken off,
    // only its containers'.
    for (const ElementRecord* e = &self; e->parent && !anchored(*e);) {
      const ElementRecord& parent = at(records, *e->parent);
      if (std::optional<ScrollOffset> off = in.scroll_offset(parent.node_id)) {
        r.x -= off->mirrored ? -off->x : off->x;
        r.y -= off->y;
      }
      e = &parent;
    }
  }

  // The nearest anchored element at or above the record.
  uint32_t a = record;
  while (!anchored(records[a]) && records[a].parent) {
    at(records, *records[a].parent);
    a = uint32_t(*records[a].parent);
  }
  // The anchor the build handed the layout, else the one the record carries.
  const AnchorSpec* given = a < in.anchors.specs.size() && in.anchors.specs[a] ? &*in.anchors.specs[a] : nullptr;
  // Index 0 is left out here and below, so a walk that ends there moves nothing.
  if (!given && a != 0 && anchored(records[a])) given = &*records[a].semantics.get()->anchor;
  if (a != 0 && given && given->anchor_key && in.anchors.scrolled_rect_of) {
    const AnchorSpec& spec = *given;
    if (std::optional<uint32_t> target = anchor_element_of(records, a, spec)) {
      const ElementRecord& placed = records[a];
      const AnchorRect ar = in.anchors.scrolled_rect_of(records, *target);
      const PlacedPoint p = anchored_place(spec, ar, placed.rect[2], placed.rect[3],
                                           in.anchors.viewport_w, in.anchors.viewport_h);
      // Everything under the anchored element shares its displacement: laid out at x 100 and
      // placed now at 120, it moves the rectangle by 20.
      r.x += p.x - placed.abs_rect[0];
      r.y += p.y - placed.abs_rect[1];
    }
  }
  return r;
}

std::optional<ReadRect> layout_read_target_rect(std::span<const ElementRecord> records,
                                                const KeyIndex* index, std::string_view name,
                                                const ReadBackInputs& in) {
  const ReadTarget target = layout_read_parse_target(name);
  if (target.kind == ReadTargetKind::kSelection) return in.selection ? in.selection() : std::nullopt;
  const bool scrolled = target.kind == ReadTargetKind::kWindow;
  const std::optional<uint32_t> found = index ? key_index_lookup_path(*index, records, target.path)
                                              : layout_read_key_scan(records, target.path);
  if (found) return layout_read_resolve_target(records, *found, scrolled, in);
  if (!in.named_range) return std::nullopt;
  const std::optional<NamedRange> range = in.named_range(target.path);
  if (!range || range->element >= records.size()) return std::nullopt;
  const ElementRecord& e = records[range->element];
  const ReadRect moved = layout_read_resolve_target(records, range->element, scrolled, in);
  // The range's corners are absolute as laid out, so they take the element's displacement: with
  // the element laid out at y 200 and now at 170, a range top of 210 becomes 180.
  return ReadRect{moved.x - e.abs_rect[0] + range->x0, moved.y - e.abs_rect[1] + range->y0,
                  range->x1 - range->x0, range->y1 - range->y0};
}

}  // namespace zarn
