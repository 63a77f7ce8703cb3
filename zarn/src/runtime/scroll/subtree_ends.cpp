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
    const std::optional<uint64_t>& p = elements[j].parent;
    if (!p || *p < i) break;
    ++j;
  }
  end = j;
  return end;
}

}  // namespace zarn
