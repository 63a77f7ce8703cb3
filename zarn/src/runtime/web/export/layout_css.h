#pragma once
// The flexbox and grid declarations of one exported element: only what differs from the
// engine's defaults, which the page's base rule already gives every element.
#include "zarn-layout/src/engine/style.h"
#include "zarn/src/runtime/web/export/css.h"

namespace zarn {

// `root`: the first element of the window's table, which takes the page's whole width and no
// height or size limits of its own.
CssDecls layout_css(const layout::FullStyle& style, bool root);

}  // namespace zarn
