#pragma once
// The walk over a new table that works out its summary flags, its scroll viewports, whether
// some record holds a loop, and notes the fields the paint's short way reads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/table_boxes.h"
#include "zarn/src/runtime/elements/unseen_fields.h"

namespace zarn {

struct TableSummary {
  SummaryFlags flags;
  bool loops = false;
};

// `boxes` holds for the first `noted` records; the others are read whole.
TableSummary table_summary(std::span<const ElementRecord> table, size_t noted, TableBoxes boxes,
                           bool keyed_override, std::vector<uint32_t>& viewports, UnseenChanges& unseen,
                           uint64_t stamp);

}  // namespace zarn
