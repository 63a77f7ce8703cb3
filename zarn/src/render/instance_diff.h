#pragma once
// Which instance records changed since the last frame: the stream is compared with the CPU
// copy of the instance buffer in blocks of 64 records, and the changed records are gathered
// into few runs to write.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/instance/instance.h"

namespace zarn::render {

inline constexpr uint32_t kDiffBlock = 64;

struct InstanceRun {
  uint32_t start = 0, end = 0;  // records [start, end)
  bool operator==(const InstanceRun&) const = default;
};

struct InstanceDiff {
  std::vector<InstanceRun> runs;  // in stream order, disjoint
  // The record count changed, or a written record's params differ: the draw batches and
  // effect slots must be planned again.
  bool layout_changed = false;
};

// Brings `shadow` (the CPU copy of the buffer, empty when the buffer holds nothing) to
// `records` and answers what must be written. Runs closer than 64 clean records are merged;
// records past the old length are always written.
InstanceDiff diff_instances(std::vector<Instance>& shadow, std::span<const Instance> records);

}  // namespace zarn::render
