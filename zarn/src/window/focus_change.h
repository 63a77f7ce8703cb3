#pragma once
// The window gained or lost keyboard focus: the runtime's focus flag, the application's
// window-focus callback, the focus interactions for the element handlers, and on a loss the
// input state that only makes sense while focused (held modifiers, presses, the wheel gesture).
#include <functional>

#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn {

// The application's callback: the new focus, with a handler context.
using WindowFocusHandler = std::function<void(bool focused, Cx& cx)>;

// Repeated calls with the same value do nothing, unless the flag is still unknown.
void window_focus_changed(Runtime& rt, bool focused, const WindowFocusHandler* handler = nullptr);

}  // namespace zarn
