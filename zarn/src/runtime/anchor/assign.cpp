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

RecordRects record_rects(const NodeBox& n, const ParentPlacement& parent, bool keep_ltr,
                         bool self_rtl) {
  RecordRects r;
  float x = n.x;
  if (parent.present && parent.rtl && !keep_ltr) x = anchor_mirror_x(parent.width, x, n.width);
  r.x = x;
  r.y = n.y;
  r.width = n.width;
  r.height = n.height;
  r.left = x + (parent.present ? parent.abs_left : 0.0f);
  r.top = n.y + (parent.present ? parent.abs_top : 0.0f);
  r.right = r.left + n.width;
  r.bottom = r.top + n.height;
  r.inset_left = n.inset_left;
  r.inset_top = n.inset_top;
  r.inset_right = n.inset_right;
  r.inset_bottom = n.inset_bottom;
  if (self_rtl) std::swap(r.inset_left, r.inset_right);
  return r;
}

void record_rects_place(RecordRects& r, const ParentPlacement& parent, float left, float top) {
  r.left = left;
  r.top = top;
  r.right = left + r.width;
  r.bottom = top + r.height;
  r.x = left - (parent.present ? parent.abs_left : 0.0f);
  r.y = top - (parent.present ? parent.abs_top : 0.0f);
}

}  // namespace zarn
