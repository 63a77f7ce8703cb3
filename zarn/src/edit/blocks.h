#pragma once
// The formatting commands of a rich field: marks over the selection or for the next typed text,
// block kinds of the selected lines, list indentation and the line break that continues a block.
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn/src/edit/edit_state.h"
#include "zarn/src/keys/key.h"

namespace zarn {

std::optional<EditMarkKind> edit_mark_for_command(const EditState& e, const KeyEvent& k);
void edit_toggle_mark(EditState& e, EditMarkKind kind);
void edit_apply_mark(EditState& e, EditMarkKind kind);
void edit_remove_mark(EditState& e, EditMarkTag tag);

// First and last line of the selection; a selection ending right after a "\n" ends on that line.
std::pair<uint64_t, uint64_t> edit_selected_range(const EditState& e);

void edit_set_block(EditState& e, EditBlockKind kind, uint8_t level);
bool edit_indent(EditState& e);
bool edit_outdent(EditState& e);
void edit_insert_newline(EditState& e, EditBlockKind kind, uint8_t level, bool soft);
bool edit_at_block_end(const EditState& e);
void edit_append_paragraph(EditState& e);

}  // namespace zarn
