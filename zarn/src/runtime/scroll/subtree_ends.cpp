/*
 * Finds subtree ends by a forward scan and caches them until the table's identity changes.
 */
#include "zarn/src/runtime/scroll/subtree_ends.h"

namespace zarn {

uint32_t subtree_end(SubtreeEnds& cache, std::span<const ElementRecord> elements, uint64_t stamp,
                     uint32_t i) {
  if (cache.stamp != stamp || cache.data != elements.data() || cache.ends.size() != elements.size()) {
    cache.ends.assign(elements.size(), 0);
    cache.stamp = stamp;
    cache.data = elements.data();
  }
  uint32_t& end = cache.ends[i];
  if (end != 0) return end;
  uint32_t j = i + 1;
  while (j < elements.size()) {
    // With parents none, 0, 1, 0 and `i` = 1, record 2 belongs to the run and record 3 ends it, so
    // the end is 3.
    const std::optional<uint64_t>& p = elements[j].parent;
    if (!p || *p < i) break;
    ++j;
  }
  end = j;
  return end;
}

void subtree_ends_carry(SubtreeEnds& cache, std::span<const ElementRecord> elements, uint64_t from_stamp,
                        uint64_t stamp) {
  if (cache.stamp != from_stamp || cache.ends.size() != elements.size()) return;
  cache.stamp = stamp;
  cache.data = elements.data();
}

}  // namespace zarn
