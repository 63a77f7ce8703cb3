#pragma once
// The buffer's normal form and the operations that change its text: loading a whole text, the
// replace core that keeps text, blocks, soft breaks, marks and caret consistent, and replacing
// a range the way typing does, with history.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/src/edit/edit_state.h"
#include "zarn/src/edit/history.h"

namespace zarn {

// The field's line mode, with a single-line field that never set one counted as single line.
uint8_t edit_line_mode(const EditState& e);
// A secure multi-line field, masked: twelve bullets whatever the text.
bool edit_fixed_mask(const EditState& e);
// A secure field that is not revealed.
bool edit_masked(const EditState& e);

void edit_normalize(EditState& e);

// (start, end) of the selection, each end clamped and snapped.
std::pair<uint64_t, uint64_t> edit_selection_range(const EditState& e);
std::string_view edit_selected_slice(const EditState& e);

// The characters a field accepts of `text`.
WipingString edit_sanitize_input(bool secure, uint8_t line_mode, std::string_view text);

// The most text a field holds, in bytes of UTF-8 (a few thousand characters in any script):
// whatever way text comes in (typing, a paste, an input method, an assistive technology), a
// field never holds more, so that a huge paste costs no more than a long one.
inline constexpr uint64_t kEditTextMaxBytes = 8192;
// What of `inserted` fits when it replaces [start, end) of the text: all of it, or its start
// up to a character boundary, with one log line when more than a typed character is dropped.
std::string_view edit_fit_inserted(const EditState& e, uint64_t start, uint64_t end, std::string_view inserted);

// The kinds text inserted at `p` inherits, and the kinds in force at the selection.
std::vector<EditMarkKind> edit_marks_at(const EditState& e, uint64_t p);
std::vector<EditMarkKind> edit_active_marks(const EditState& e);

std::pair<uint64_t, uint64_t> edit_line_range(const EditState& e, uint64_t line);
uint64_t edit_line_index_at(const EditState& e, uint64_t p);
EditBlock edit_block_of_line(const EditState& e, uint64_t line);

// A separate copy: the history stays shared, its mode is Normal.
EditState edit_state_snapshot(const EditState& e);

// Collapses the selection at `p` (snapped), out of pills.
void edit_set_caret(EditState& e, uint64_t p);

void edit_set_text(EditState& e, std::string_view text);

inline constexpr uint8_t kInheritBlock = 255;
void edit_replace_core(EditState& e, uint64_t start, uint64_t end, std::string_view inserted,
                       const std::vector<EditMarkKind>& typing, uint8_t block, uint8_t level, bool soft);
void edit_replace_range(EditState& e, uint64_t start, uint64_t end, std::string_view inserted, EditGroup group);
void edit_replace_selection(EditState& e, std::string_view inserted);

}  // namespace zarn
