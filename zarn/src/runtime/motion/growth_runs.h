#pragma once
// Growth runs: consecutive sibling rows that change size together move as one spring, so that
// rows growing in or collapsing stay joined while they move.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/runtime/scroll/motion_axis.h"

namespace zarn {

struct GrowthRun {
  std::vector<uint64_t> rows;      // node ids, in sibling order
  std::vector<float> full_sizes;   // per row, the larger of its current and target size
  std::vector<float> targets;      // per row
  MotionAxis animator;             // from the rows' summed sizes to their summed targets
};

// The run of `rows` (at least one) over their size tracks; none when a row has no track or the
// first row's track has no spring of its own.
std::optional<GrowthRun> growth_runs_step(std::span<const uint64_t> rows, const RowHeights& sizes);

}  // namespace zarn
