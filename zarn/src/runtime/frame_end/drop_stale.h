#pragma once
// When exits end in a frame, the elements whose scene nodes are gone leave the table at once:
// the table is compacted, everything that names an element by index follows it, and the
// per-node state of the elements that left is dropped. Nothing waits for the next commit.
#include <cstdint>
#include <optional>
#include <vector>

namespace zarn {

struct FrameView;

// Old index -> new index; none for a dropped element.
using ElementRemap = std::vector<std::optional<uint32_t>>;

// Answers whether any element was dropped; `remap` receives the table.
bool drop_stale_elements(const FrameView& view, ElementRemap& remap);

// Exits nobody can see are not played: once the table was painted, an exiting element that is
// not flying and that was painted fainter than 1/512 or not at all, under a hidden part of the
// tree, loses its scene node at once (the next tick reports it removed). Answers how many.
uint32_t remove_unseen_exits(const FrameView& view);

}  // namespace zarn
