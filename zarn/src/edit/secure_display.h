#pragma once
// What a secure field shows instead of its text: one bullet (U+2022) per character, or a fixed
// twelve whatever the length, so that nothing of a password is drawn, copied or kept; and where
// the offsets of an edit buffer land in the text a field shows, the caret inside an input
// method's composition included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "zarn/src/edit/edit_state.h"

namespace zarn {

// `n` bullets.
std::string secure_bullets(size_t n);

// The mask of a secure text: one bullet per code point, or twelve for the fixed mask when the
// text is not empty.
std::string secure_mask_of(std::string_view text, uint8_t mask_mode);

// The text a field displays: its own text unless it is secure and not revealed; then one bullet
// per code point (counted by UTF-8 lead bytes), or twelve for the fixed mask when not empty.
// A wiping string: for a revealed field it is a copy of the secret.
WipingString secure_display_text(const EditState& e);

// A secure field stops revealing and keeps only its display text; the old bytes are wiped.
void edit_conceal_secure(EditState& e);

// Whether the field shows bullets instead of its text.
bool edit_shows_mask(const EditState& e);

// The caret's byte offset in the shown text, at most `display_len`.
uint64_t edit_secure_display_offset(const EditState& e, uint64_t display_len);

// A byte range of the text mapped onto the shown text; unchanged for a field that shows its text.
std::pair<uint64_t, uint64_t> edit_secure_mask_range(const EditState& e, uint64_t start, uint64_t end);

}  // namespace zarn
