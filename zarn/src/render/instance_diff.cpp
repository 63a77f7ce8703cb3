/*
 * Finds the changed runs block by block while bringing the shadow copy up to date. Writing a run
 * is put off until the next one is known to lie too far away to join it; writing updates the
 * shadow and notes params that differ.
 */
#include "zarn/src/render/instance_diff.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "zarn/src/render/renderer.h"

namespace zarn::render {

namespace {

bool same(const Instance& a, const Instance& b) { return std::memcmp(&a, &b, sizeof(Instance)) == 0; }

struct Writer {
  std::vector<Instance>& shadow;
  std::span<const Instance> records;
  InstanceDiff out;

  void write(uint32_t a, uint32_t b) {
    for (uint32_t i = a; i < b; ++i) {
      if (std::memcmp(&shadow[i].params, &records[i].params, sizeof(Vec4)) != 0) out.layout_changed = true;
      shadow[i] = records[i];
    }
    out.runs.push_back({a, b});
  }
};

}  // namespace

InstanceDiff diff_instances(std::vector<Instance>& shadow, std::span<const Instance> records) {
  const uint32_t n = static_cast<uint32_t>(records.size());
  const uint32_t old = static_cast<uint32_t>(shadow.size());
  const uint32_t compare = std::min(old, n);
  shadow.resize(n);
  Writer w{shadow, records, {}};
  w.out.layout_changed = old != n;

  std::optional<InstanceRun> open;
  for (uint32_t b = 0; b < compare; b += kDiffBlock) {
    const uint32_t end = std::min(b + kDiffBlock, compare);
    // The first record alone settles most clean blocks.
    if (same(records[b], shadow[b]) &&
        instances_equal(records.subspan(b, end - b), std::span<const Instance>(shadow).subspan(b, end - b)))
      continue;
    // Neither this scan nor the one from the end has a bound: both rely on the block holding a
    // differing record.
    uint32_t s = b;
    while (same(records[s], shadow[s])) ++s;
    uint32_t e = end;
    while (same(records[e - 1], shadow[e - 1])) --e;
    // With a run open to 10, a change at 70 joins it (70 <= 74), while one at 80 starts a new run.
    if (open && s <= open->end + kDiffBlock) {
      open->end = e;
    } else {
      if (open) w.write(open->start, open->end);
      open = InstanceRun{s, e};
    }
  }
  if (old < n) {
    // New records at the end count as changed and join an open run that is near enough.
    if (open && compare <= open->end + kDiffBlock) {
      w.write(open->start, n);
    } else {
      if (open) w.write(open->start, open->end);
      w.write(compare, n);
    }
  } else if (open) {
    w.write(open->start, open->end);
  }
  return std::move(w.out);
}

}  // namespace zarn::render
