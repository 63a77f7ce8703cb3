#pragma once
// The one operation that gives keyboard focus to an element or takes it away, keeping what
// depends on focus in step: field presses that lose their field, a text selection elsewhere
// (dropped by keyboard moves and by fields, kept by pointer focus on a button), the caret and
// input-method state, the focused link and the landmark memory. It checks nothing about the
// target: callers choose it.
#include <optional>
#include <string>

#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// A field press whose field loses focus is lost, its drags cancelled; the field click counter
// forgets a field that is not the new focus.
void press_state_focus_moved(HeldPointerState& held, const std::optional<std::string>& target);

// Focuses `target` (none clears focus); `visible` shows the ring. True when something that
// needs a new frame changed beside the focus state itself. `reached`, when given, says whether
// the move went beyond the focus state and its callback: a handler, the selection, a field's
// edit state or the hover.
bool move_focus(const InputView& iv, std::optional<std::string> target, bool visible, bool* reached = nullptr);

}  // namespace zarn
