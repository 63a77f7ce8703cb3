#pragma once
// What settling a build's layout reads needs of a window's runtime: the watches and their stored
// answers, how rectangles are read back, the selection's ranges by key with the device scale to
// find them in the table being built, and a fresh build of the same commit. One is made for each
// call from the runtime; it holds no state of its own.
#include <functional>
#include <vector>

#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/layout_read/read_check.h"
#include "zarn/src/runtime/layout_read/resolve_target.h"
#include "zarn/src/runtime/selection/rects.h"

namespace zarn {

struct LayoutSettleView {
  LayoutReadState& reads;
  ReadBackInputs inputs;
  std::function<std::vector<KeyedRange>()> selection_ranges;
  float scale = 1;
  std::function<BuildOutput(BuildOutput&&)> rebuild;  // discards the output and builds afresh
};

}  // namespace zarn
