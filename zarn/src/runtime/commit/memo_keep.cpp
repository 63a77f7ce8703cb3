// The memo reuse keep pass: a subtree the build re-attached unchanged keeps its scene state as
// it is when every element of it still stands where its node rests, with nothing moving,
// entering, leaving or flying; the per-element pass then passes the whole range over.
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/virtual/row_reorder.h"

namespace zarn {

namespace {

using motion::NodeId;

// The list the element's parent is, when the runtime has lists.
const VirtualListState* parent_list(CommitPass& p, const ElementRecord& r) {
  if (!r.parent || p.rt.lists.empty()) return nullptr;
  commit_check_index(p.table.size(), *r.parent);
  return p.list_of(p.table[*r.parent].key_path);
}

// The element's new rectangle, less its list's vertical shift.
motion::Rect shifted_rect(CommitPass& p, const ElementRecord& r) {
  motion::Rect out{r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
  if (const VirtualListState* l = parent_list(p, r)) out.y -= l->vertical_shift;
  return out;
}

// The first element of a range: where it stands, its parent and its node agree with the last
// commit.
bool first_element_holds(CommitPass& p, uint64_t i, const ElementRecord& old) {
  const ElementRecord& r = p.table[i];
  const motion::Rect rect = shifted_rect(p, r);
  if (r.growth_state == 1 && r.parent && *r.parent + 1 < p.table.size()) {
    const ElementRecord& first_child = p.table[*r.parent + 1];
    const motion::Rect child = shifted_rect(p, first_child);
    const std::optional<motion::Rect> shown = motion::prop_value_quad(p.scene, NodeId{first_child.node_id}, motion::PropId::Frame);
    if (!shown || !(*shown == child)) return false;
  }
  if (!node_state_reusable(p, r, old, false)) return false;
  if (r.parent.has_value() != old.parent.has_value()) return false;
  if (r.parent) {
    commit_check_index(p.old_table.size(), *old.parent);
    if (p.table[*r.parent].node_id != p.old_table[*old.parent].node_id) return false;
  }
  if (!p.rt.lists.empty() && p.rt.lists.count(r.key_path)) return false;
  if (!motion::prop_frame_rests_at(p.scene, NodeId{r.node_id}, rect)) return false;
  if (any_reorder_offsets(p) && row_reorder_offset(p.cs.reorder, p.table, i) != 0.0f) return false;
  return true;
}

void keep(std::vector<KeptRange>& kept, uint64_t new_start, uint64_t old_start, uint64_t count) {
  if (!kept.empty()) {
    KeptRange& last = kept.back();
    if (last.new_start + last.count == new_start && last.old_start + last.count == old_start) {
      last.count += count;
      return;
    }
  }
  kept.push_back({new_start, old_start, count});
}

}  // namespace

bool node_state_reusable(const CommitPass& p, const ElementRecord& now, const ElementRecord& old,
                         bool check_animating) {
  if (old.group_opacity_returning) return false;
  motion::NodeUnchangedFacts f;
  f.old_id = NodeId{old.node_id};
  f.new_id = NodeId{now.node_id};
  // The rectangles in the parent, which the rest of the commit compares as well.
  f.old_rect = {old.rect[0], old.rect[1], old.rect[2], old.rect[3]};
  f.new_rect = {now.rect[0], now.rect[1], now.rect[2], now.rect[3]};
  f.check_tracks = check_animating;
  const ElProps* props = now.semantics.get();
  f.props_block_neutral = !props || (props->matched_id.tag == 2 && !props->loop);
  f.in_flight_or_kept = p.in_travel(now.node_id) || p.marked(now.node_id);
  f.text_current = reveal_at_rest(p, now);
  return motion::scene_node_unchanged(p.scene, f);
}

void memo_keep_pass(CommitPass& p) {
  p.cs.kept.clear();
  if (!p.reuse_condition || p.scene.index.empty()) return;
  const bool check_animating = !p.scene.store.active.empty();
  for (const ElementRun& run : p.build.runs) {
    if (run.length == 0 || run.old_start + run.length > p.old_table.size() ||
        run.new_start + run.length > p.table.size())
      continue;
    const ElementRecord& first = p.table[run.new_start];
    const std::optional<uint32_t> n = p.scene_index(first.node_id);
    if (!n || p.scene.nodes[*n].presence.state == motion::kExiting) continue;
    uint64_t start = 0;
    if (first_element_holds(p, run.new_start, p.old_table[run.old_start])) {
      // A row sliding into its list is judged by the per-element pass.
      const VirtualListState* l = parent_list(p, first);
      if (l && l->row_slide && !l->row_slide_suppressed) {
        if (!p.cs.travel.empty() || run.length < 2) continue;
        start = 1;
      }
    } else {
      if (!p.cs.travel.empty() || run.length < 2) continue;
      start = 1;
    }
    bool all = true;
    for (uint64_t k = start; all && k < run.length; ++k)
      all = node_state_reusable(p, p.table[run.new_start + k], p.old_table[run.old_start + k], check_animating);
    if (all) keep(p.cs.kept, run.new_start + start, run.old_start + start, run.length - start);
  }
}

}  // namespace zarn
