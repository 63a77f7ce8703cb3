#pragma once
// Whether an element is leaving the tree: it or one of its ancestors has a scene node in its
// exit. The frame's table of answers makes the test one byte read; it answers only for the
// table stamp and element count it was built for, and the test walks the ancestors otherwise.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct ExitMaskCache {
  std::vector<uint8_t> bytes;
  std::optional<uint64_t> generation;  // none while stale
  bool all_clear = false;              // every byte is 0: no element was masked
};

inline void exit_masks_mark_stale(ExitMaskCache& cache) { cache.generation.reset(); }

// The table to read for this table stamp and element count: empty (so that the test walks)
// unless the table was built for them.
std::span<const uint8_t> exit_mask_table(const ExitMaskCache& cache, uint64_t generation, size_t count);

// Rebuilds the table for the element table and its stamp.
void exit_masks_rebuild(std::span<const ElementRecord> elements, const motion::MotionScene& scene,
                        uint64_t generation, ExitMaskCache& cache);

// `exit_mask` is a table from `exit_mask_table`: used while its length matches the elements.
bool element_exit_masked(std::span<const ElementRecord> elements, const motion::MotionScene* scene,
                         std::span<const uint8_t> exit_mask, uint32_t index);

// The element's scene node exists and is exiting.
bool scene_node_exiting(const motion::MotionScene& scene, uint64_t node_id);

}  // namespace zarn
