#pragma once
// The window's element list as the telemetry's rebuild count reads it: each element's key path
// (when it has a key) and its parent.
#include <span>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/telemetry/rollup.h"

namespace zarn {

std::vector<RebuildElement> rebuild_elements_of(std::span<const ElementRecord> elements);

}  // namespace zarn
