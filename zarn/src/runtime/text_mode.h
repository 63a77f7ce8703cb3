#pragma once
// A text render mode asked for by a handler or a playground story, taken up by the window's text
// state before the commit measures texts: glyph metrics change with the mode.
#include <cstdint>

#include "zarn/src/runtime/forward.h"

namespace zarn {

// `mode` is a request's code (255 none, 254 the window's own mode). When the mode or its flags
// changed, every text layout is stale and the commit builds and lays out afresh; answers that.
bool runtime_text_mode_apply(Runtime& rt, uint8_t mode);
// Every text layout is stale (its fonts or mode changed): the commit builds and lays out afresh.
void runtime_text_layouts_stale(Runtime& rt);

}  // namespace zarn
