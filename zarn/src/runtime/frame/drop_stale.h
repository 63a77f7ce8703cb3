#pragma once
// When exits end in a frame, the elements whose scene nodes are gone leave the table at once:
// the table is compacted, everything that names an element by index follows it, and the
// per-node state of the elements that left is dropped. Nothing waits for the next commit.
#include <cstdint>
#include <optional>
#include <vector>

namespace zarn {

struct Runtime;

// Old index -> new index; none for a dropped element.
using ElementRemap = std::vector<std::optional<uint32_t>>;

// Answers whether any element was dropped; `remap` receives the table.
bool drop_stale_elements(Runtime& rt, ElementRemap& remap);

}  // namespace zarn
