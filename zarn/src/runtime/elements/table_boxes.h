#pragma once
// What a table's records hold beyond their own first line, as the build noted it while it placed
// the records (their boxes are in the cache then): a later walk over a long table leaves the
// second lines, the rare parts' scales and the text's extras unread where no record holds any.
#include <bit>
#include <cstdint>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct TableBoxes {
  bool second_line = true;  // some record holds a border, decoration, handlers, focus or edit state
  bool text_extras = true;  // some record's text holds extras
  bool scaled = true;       // some record's scale is not 1, or commit apply marked its group's rest
};

inline constexpr TableBoxes kNoTableBoxes{false, false, false};

// The build notes every record it places: the parts' handles are or-ed whole, without a branch
// each, and the scale is tested by its bits (only 1 itself has those of 1).
inline void table_boxes_note(TableBoxes& b, const ElementRecord& r) {
  const uintptr_t parts = uintptr_t(r.visual.border.get()) | uintptr_t(r.visual.decoration.get()) |
                          uintptr_t(r.handlers.get()) | uintptr_t(r.focus().get()) | uintptr_t(r.edit_state().get());
  b.second_line |= parts != 0;
  b.scaled |= std::bit_cast<uint32_t>(r.scale()) != std::bit_cast<uint32_t>(1.0f);
  if (const TextContent* t = r.text.get()) b.text_extras |= t->extras.has();
}

}  // namespace zarn
