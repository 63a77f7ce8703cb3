/*
 * Output slots match the input by index, so each copied parent index still points at the right
 * element.
 */
#include "zarn/src/runtime/interaction/rebuild_elements.h"

namespace zarn {

std::vector<RebuildElement> rebuild_elements_of(std::span<const ElementRecord> elements) {
  std::vector<RebuildElement> out(elements.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const ElementRecord& r = elements[i];
    if (r.key()) out[i].key = r.key_path;
    if (r.parent) out[i].parent = uint32_t(*r.parent);
  }
  return out;
}

}  // namespace zarn
