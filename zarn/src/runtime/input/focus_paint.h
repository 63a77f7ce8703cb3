#pragma once
// What paint shows of focus, per element: the keyboard focus ring (on the focused element while
// the ring shows, and in the show-focusable diagnostic on every visible focusable element whose
// focus shows some other way not), the rings elements declare for their own focus, and the
// focus-visible looks of the focused element and what lies inside it.
#include <cstdint>
#include <vector>

#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

inline constexpr uint8_t kFocusMarkRing = 1;   // draws the default keyboard focus ring
inline constexpr uint8_t kFocusMarkShows = 2;  // shows focus (its focus-visible looks)
inline constexpr uint8_t kFocusMarkOwnRing = 4;  // draws the ring of its own focus style

// With `show_focusable`: the element or an ancestor is a focus target visible for focus. Else,
// while the ring shows: the element is the focused one, or lies inside it with no focusable
// element between.
bool element_shows_focus(const InputTables& t, bool show_focusable, uint32_t index);

// One byte per element of kFocusMark bits; empty when nothing shows focus.
std::vector<uint8_t> focus_paint_marks(const InputTables& t, bool show_focusable);

}  // namespace zarn
