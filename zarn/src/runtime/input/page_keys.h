#pragma once
// Page Up, Page Down, Home and End scroll the window's content when nothing earlier in key
// handling used them: the viewport around the focused element, else the one under the pointer,
// else the first one in the window. The offset jumps at once, by 0.9 of the viewport's height or
// to an end.
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// Answers whether the key scrolled a viewport.
bool page_key_scroll(const InputView& iv, const KeyEvent& event);

}  // namespace zarn
