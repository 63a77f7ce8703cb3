#include "zarn/src/runtime/scroll/scrolled_rect.h"

#include <string>

#include "zarn-base/src/log.h"

namespace zarn {

AnchorRect scrolled_rect_of(std::span<const ElementRecord> records, const ScrollStates& scroll,
                            uint32_t index) {
  if (index >= records.size())
    fatal("index out of bounds: the len is " + std::to_string(records.size()) + " but the index is " +
          std::to_string(index));
  const ElementRecord& r = records[index];
  AnchorRect rect{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]};
  if (scroll.empty()) return rect;
  for (std::optional<uint64_t> p = r.parent; p && *p < records.size(); p = records[*p].parent) {
    const ElementRecord& a = records[*p];
    if (!a.semantics.has() || a.semantics.get()->scroll_mode == 2) continue;
    auto st = scroll.find(a.node_id);
    if (st == scroll.end()) continue;
    const float dx = float(st->second.x_offset);
    const float dy = float(st->second.offset);
    rect = {rect.left - dx, rect.top - dy, rect.right - dx, rect.bottom - dy};
  }
  return rect;
}

}  // namespace zarn
