#pragma once
// Element queries: handlers ask which element lies at a point, or whether a point lies in the
// element with a key path, and get the answer on the next turn through a callback.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/query.h"

namespace zarn {

// What the answers read of the painted frame.
struct ElementQueryScene {
  std::span<const ElementRecord> table;
  std::span<const uint32_t> paint_order;  // bottom first; empty when not built
  // The painted opacity of an element, none when it has no paint record.
  std::function<std::optional<float>(uint32_t)> painted_opacity;
  std::function<bool(uint32_t)> exit_masked;
  std::function<bool(uint32_t, float, float)> hits;
};

// Answers every pending query of `host`; queries the callbacks queued meanwhile go to
// `later` for a later turn. Sets `pending_update` when a callback ran.
void answer_element_queries(const ElementQueryScene& scene, ElementQueryHost& host,
                            std::vector<ElementQuery>& later, bool& pending_update);

// The element a query asks about (first in tree order), or none.
std::optional<uint32_t> element_query_target(std::span<const ElementRecord> table, std::string_view target);

}  // namespace zarn
