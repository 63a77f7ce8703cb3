#pragma once
// Every help text of the frame at once: each help area's visible pieces, through its clip scope,
// with what something painted above it (another element's hit area) covers cut out.
#include <span>
#include <vector>

#include "zarn/src/runtime/records/tooltip_state.h"

namespace zarn {

struct InputTables;
struct PaintNodeState;
struct ClipScope;

std::vector<HelpTarget> help_list_targets(const InputTables& t, std::span<const PaintNodeState> states,
                                          std::span<const ClipScope> scopes, float device_scale);

}  // namespace zarn
