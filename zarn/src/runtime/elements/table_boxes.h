#pragma once
// What a table's records hold beyond their own first line, as the build noted it while it placed
// the records (their boxes are in the cache then): a later walk over a long table leaves the
// second and third lines and the text's extras unread where no record holds any.
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct TableBoxes {
  bool second_line = true;  // some record holds a border, decoration, handlers, focus or edit state
  bool text_extras = true;  // some record's text holds extras
  bool third_line = true;   // some record's scale is not 1, or commit apply marked its group's rest
};

inline constexpr TableBoxes kNoTableBoxes{false, false, false};

inline void table_boxes_note(TableBoxes& b, const ElementRecord& r) {
  b.second_line = b.second_line || r.visual.border.has() || r.visual.decoration.has() || r.handlers.has() ||
                  r.focus.has() || r.edit_state;
  b.third_line = b.third_line || r.scale != 1.0f;
  if (const TextContent* t = r.text.get()) b.text_extras = b.text_extras || t->extras.has();
}

}  // namespace zarn
