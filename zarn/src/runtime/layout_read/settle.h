#pragma once
// Settling a commit's layout reads: a view placed against a rectangle it read from the last
// layout is built again while a watched rectangle moved by more than half a pixel, at most twice
// per commit, so that what it shows matches the frame it is committed in.
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/layout_read/settle_view.h"

namespace zarn {

// Answers the build to apply: `out` itself, or the last rebuild. The runtime keeps the last
// build's watches and the rectangles they name; a build that read nothing clears both. Rebuilds
// take the commit's options.
BuildOutput layout_read_settle(const LayoutSettleView& v, BuildOutput&& out);

}  // namespace zarn
