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
// Without rare parts a record has neither focus nor edit state and its scale is 1: their handle
// is tested once.
inline void table_boxes_note(TableBoxes& b, const ElementRecord& r) {
  uintptr_t parts = uintptr_t(r.visual.border.get()) | uintptr_t(r.visual.decoration.get()) |
                    uintptr_t(r.handlers.get());
  if (r.rare.has()) [[unlikely]] {
    const RecordRareParts& p = r.rare.get();
    parts |= uintptr_t(p.focus.get()) | uintptr_t(p.edit_state.get());
    b.scaled |= std::bit_cast<uint32_t>(p.scale) != std::bit_cast<uint32_t>(1.0f);
  }
  b.second_line |= parts != 0;
  if (const TextContent* t = r.text.get()) b.text_extras |= t->extras.has();
}

}  // namespace zarn
