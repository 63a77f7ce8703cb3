#pragma once
// What the last frame update left for input: the hit regions, the laid-out boxes and the exit
// mask of the table it painted. Boxes and mask answer only for the table stamp they were made
// for: from a commit to the next paint they stand for a table that is gone.
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/records/hit_regions.h"
#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

struct FrameOutputs {
  HitRegions hits;
  std::vector<std::optional<ElementBox>> boxes;
  std::optional<uint64_t> boxes_stamp;
  ExitMaskCache exit_mask;
};

}  // namespace zarn
