/*
 * Gives each key path one lasting id and moves sized rectangles to an absolute origin.
 */
#include "zarn/src/runtime/anchor/assign.h"

#include <utility>

#include "zarn/src/runtime/anchor/anchored_place.h"

namespace zarn {

uint64_t stable_id_for(StableIds& ids, std::string_view key_path) {
  auto it = ids.by_path.find(std::string(key_path));
  if (it != ids.by_path.end()) return it->second;
  uint64_t id = ids.next++;
  ids.by_path.emplace(std::string(key_path), id);
  return id;
}

// Width and height must already be set. A left of 120 under a parent at 100 gives x 20.
void record_rects_place(RecordRects& r, const ParentPlacement& parent, float left, float top) {
  r.left = left;
  r.top = top;
  r.right = left + r.width;
  r.bottom = top + r.height;
  r.x = left - (parent.present ? parent.abs_left : 0.0f);
  r.y = top - (parent.present ? parent.abs_top : 0.0f);
}

}  // namespace zarn
