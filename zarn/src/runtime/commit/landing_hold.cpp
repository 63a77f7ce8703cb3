// Landing holds: an element that asks for one keeps its presented place when its width changes,
// and its subtree is held while the property commit slides it back to its own offset.
#include <cmath>

#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/commit/apply_pass.h"

namespace zarn {

namespace {

using motion::NodeId;
using motion::PropId;

uint64_t subtree_end(std::span<const ElementRecord> t, uint64_t i) {
  uint64_t e = i + 1;
  while (e < t.size() && t[e].parent && *t[e].parent >= i) ++e;
  return e;
}

// Whether some element of the old subtree at `o` was drawn in the last frame.
bool old_subtree_painted(const CommitPass& p, uint64_t o) {
  const uint64_t end = subtree_end(p.old_table, o);
  for (uint64_t k = o; k < end; ++k)
    if (p.in.paint.painted[k]) return true;
  return false;
}

// How far the held element's content stands from where it now belongs: the offset of a child
// that was drawn last frame, else of the first child.
float carried_child_offset(CommitPass& p, uint64_t i, uint64_t end) {
  std::vector<uint64_t> children;
  for (uint64_t k = i + 1; k < end; ++k) {
    const ElementRecord& c = p.table[k];
    if (!c.parent || *c.parent != i) continue;
    auto n = p.scene_index(c.node_id);
    if (n && p.scene.nodes[*n].presence.state != motion::kExiting) children.push_back(k);
  }
  if (children.empty()) return 0.0f;
  const bool painted = p.in.paint.painted.size() == p.old_table.size();
  uint64_t chosen = children.front();
  if (painted) {
    OldIndexCursor cursor;
    for (uint64_t k : children) {
      auto o = old_index_of_node(cursor, p.old_table, p.table[k].node_id);
      if (o && old_subtree_painted(p, *o)) {
        chosen = k;
        break;
      }
    }
  }
  auto f = motion::prop_value_quad(p.scene, NodeId{p.table[chosen].node_id}, PropId::Frame);
  return f ? f->x - p.table[chosen].rect[0] : 0.0f;
}

}  // namespace

void landing_holds(CommitPass& p) {
  p.landing.clear();
  p.scratch.held_marks.clear();
  if (p.commit_jump || p.in.relayout_first || p.in.relayout_second || p.cs.reduced_motion || !p.notes.landing_holds) return;
  // The walk adds no records: the length is read once, not again after every call.
  const uint64_t len = p.table.size();
  for (uint64_t i = 0; i < len; ++i) {
    const ElementRecord& r = p.table[i];
    if (!record_holds_landing(r) || !p.scene_index(r.node_id)) continue;
    const NodeId id{r.node_id};
    auto presented = motion::prop_value_quad(p.scene, id, PropId::Frame);
    if (!presented) continue;
    auto target = motion::store_final_target_quad(p.scene, id, PropId::Frame);
    const float target_w = target ? target->w : presented->w;
    if (std::fabs(target_w - r.rect[2]) < 0.5f) continue;
    const uint64_t end = subtree_end(p.table, i);
    const float carried = carried_child_offset(p, i, end);
    if (p.scratch.held_marks.size() < p.table.size()) p.scratch.held_marks.resize(p.table.size(), 0);
    for (uint64_t k = i; k < end; ++k) {
      p.scratch.held_marks[k] = 1;
      p.cs.held_nodes.insert(p.table[k].node_id);
    }
    p.landing.push_back({i, carried + (presented->x - r.rect[0])});
  }
}

}  // namespace zarn
