#pragma once
// The elements of a table that hold an edit state, found once per table: the commit's questions
// about fields (their identities, which one is active, where the caret is) walk these alone.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// Indices of the table's elements with an edit state, in table order.
std::vector<uint32_t> field_records(std::span<const ElementRecord> table);

}  // namespace zarn
