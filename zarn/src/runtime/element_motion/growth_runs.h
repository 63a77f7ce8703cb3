#pragma once
// Growth runs: consecutive sibling rows that change size together move as one spring, so that
// rows growing in or collapsing stay joined while they move.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/runtime/scroll/motion_axis.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/virtual_stack.h"

namespace zarn {

// The run of `rows` (at least one) over their size tracks, as the stacks keep it: one axis over
// the summed sizes, and each row's full size (the larger of its current and target size) and
// target. None when a row has no track or the first row's track has no spring of its own.
std::optional<GrowthRun> growth_runs_step(std::span<const uint64_t> rows, const RowHeights& sizes);

// The runs of consecutive `children` whose size tracks share one spring, two rows or more each.
// A row takes part only while it changes size, with a spring of its own, no hold and nothing
// left to pay out; rows already in one of `kept` stay with it.
std::vector<GrowthRun> growth_runs_form(std::span<const uint64_t> children, const RowHeights& sizes,
                                        std::span<const GrowthRun> kept);

// Commit apply: every virtual stack keeps its running runs and forms new ones over its rows;
// with reduced motion no run is kept.
void growth_runs_commit(ScrollRuntime& scroll, bool reduced_motion);

}  // namespace zarn
