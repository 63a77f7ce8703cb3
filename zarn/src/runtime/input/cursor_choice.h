#pragma once
// Which cursor a window shows: the one of the element that owns the pointer (the pressed
// element while a press lasts, the element a dragged text selection follows, else the element
// under the pointer), from its own or its nearest ancestor's explicit cursor; fields and text
// boxes show the text beam, a link in selectable text the pointing hand. The window's cursor
// state then talks to the platform only when the answer changed.
#include "zarn/src/el/cursor.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// `window_focused`: a hidden cursor shows the arrow in a window without keyboard focus.
Cursor pointer_cursor_choose(const InputView& iv, bool window_focused);

}  // namespace zarn
