#pragma once
// Stable node ids and the rectangles every element record receives from its layout node.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "zarn/src/runtime/anchor/anchored_place.h"

namespace zarn {

// Key path -> stable node id, kept across frames; ids are never reused. 0 means "no id yet".
struct StableIds {
  std::unordered_map<std::string, uint64_t> by_path;
  uint64_t next = 1;
};

// The id of the element at `key_path`, taking a new one on first sight.
uint64_t stable_id_for(StableIds& ids, std::string_view key_path);

// A node's layout result as the engine wrote it.
struct NodeBox {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float inset_left = 0.0f;
  float inset_top = 0.0f;
  float inset_right = 0.0f;
  float inset_bottom = 0.0f;
};

struct ParentPlacement {
  bool present = false;
  float width = 0.0f;
  float abs_left = 0.0f;
  float abs_top = 0.0f;
  bool rtl = false;
};

struct RecordRects {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;       // relative to the parent
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;  // absolute
  float inset_left = 0.0f, inset_top = 0.0f, inset_right = 0.0f, inset_bottom = 0.0f;
};

// Rectangles of one record: mirrored under a right-to-left parent unless the element keeps its
// own placement; a right-to-left element gets its left and right insets exchanged. Inline: the
// rectangles pass makes them for every record of every build.
inline RecordRects record_rects(const NodeBox& n, const ParentPlacement& parent, bool keep_ltr,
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

// Moves a record to an anchored position (absolute origin), keeping its size.
void record_rects_place(RecordRects& r, const ParentPlacement& parent, float left, float top);

}  // namespace zarn
