#pragma once
// Help under the pointer: which of the last paint's help regions lies under a point (the topmost
// first) and whether its tooltip may show there (nothing painted above covers it, its element
// is shown and inside the modal scope).
#include <cstdint>
#include <optional>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

struct HelpHit {
  std::optional<uint64_t> region;
  uint32_t element = 0;
  bool reachable = false;
};

std::optional<HelpHit> help_region_at(const InputTables& t, Point p);

}  // namespace zarn
