#pragma once
// Inline marks kept consistent with the text and the caret: their normal form, how a replaced
// range reshapes them, and the caret kept out of pills (atomic tokens the caret never enters).
#include <cstdint>
#include <string_view>
#include <vector>

#include "zarn/src/edit/edit_state.h"

namespace zarn {

inline bool mark_allowed(const EditState& e, EditMarkTag tag) {
  return !e.marks_restricted || (e.allowed_marks >> uint8_t(tag) & 1) != 0;
}

// Sorted, merged, clamped, off code lines, of allowed kinds only.
void marks_normalize(EditState& e);

// The marks after [start, end) of the old text is replaced by `inserted`; the inserted text gets
// the kinds of `typing` (pills excepted).
std::vector<EditMark> marks_adjust_for_replace(const std::vector<EditMark>& marks, uint64_t start, uint64_t end,
                                               std::string_view inserted, const std::vector<EditMarkKind>& typing);

// Moves the anchor and the caret out of pills.
void edit_sync_marks(EditState& e);

// The first pill strictly containing `p`; null when none does.
const EditMark* pill_strictly_containing(const EditState& e, uint64_t p);

}  // namespace zarn
