/*
 * Ends exits within the frame: remove_unseen_exits takes the scene nodes of leaving elements that
 * cannot be seen, and drop_stale_elements removes the table records whose node is no longer in the
 * scene index. The first changes the scene and leaves the table alone; the second reads the scene
 * and rebuilds the table, its id index and the state that refers to records by index, node id or
 * key path. The remap it fills translates indices taken before the call.
 */
#include "zarn/src/runtime/frame_end/drop_stale.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/element_motion/tracks.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/input/frame_outputs.h"
#include "zarn/src/runtime/frame_end/frame_state.h"
#include "zarn/src/runtime/frame_end/frame_view.h"
#include "zarn/src/runtime/input/input_state.h"

namespace zarn {

namespace {

void forget_node(const FrameView& rt, uint64_t node) {
  rt.build.scroll.states.erase(node);
  rt.commit.loops.erase(motion::NodeId(node));
  rt.commit.reveals.erase(node);
}

// A memoised run survives when its first and last records were kept and still lie together.
void remap_memo_runs(MemoStore& memo, const ElementRemap& remap) {
  for (auto it = memo.subtree.begin(); it != memo.subtree.end();) {
    MemoRecord& m = it->second;
    bool keep = m.count != 0 && m.start + m.count <= remap.size();
    if (keep) {
      const auto& first = remap[m.start];
      const auto& last = remap[m.start + m.count - 1];
      // Having both ends kept is not enough: with one record lost in between, the last sits at
      // first + count - 2 and the run is erased.
      keep = first && last && *last == *first + m.count - 1;
      if (keep) m.start = *first;
    }
    it = keep ? std::next(it) : memo.subtree.erase(it);
  }
}

}  // namespace

uint32_t remove_unseen_exits(const FrameView& rt) {
  const std::vector<ElementRecord>& el = rt.build.elements;
  const PaintBuildState& p = *rt.painting.paint;
  const std::vector<float>& opacity = rt.painting.painted_opacity;
  // Only the leaving copies behind the live elements exit; with none, nothing is looked up.
  if (!rt.commit.painted_since_commit || el.empty() || rt.build.leaving_records == 0) return 0;
  motion::MotionScene& scene = rt.commit.scene;
  std::vector<uint8_t> hidden;
  bool computed = false;
  uint32_t removed = 0;
  for (size_t i = 0; i < el.size(); ++i) {
    // An element beyond the opacity list is not taken as faint, yet one beyond the visibility list
    // is taken as unpainted.
    const bool faint = i < opacity.size() && opacity[i] < kHiddenOpacity;
    const bool unpainted = i >= p.visible.size() || p.visible[i] != 1;
    if (!faint && !unpainted) continue;
    const uint64_t node = el[i].node_id;
    // The scene index is looked up afresh for each element, so a removal earlier in this loop
    // cannot leave a stale one in use.
    std::optional<uint32_t> n = motion::scene_node_index(scene, motion::NodeId(node));
    if (!n || motion::scene_node(scene, *n).presence.state != motion::kExiting) continue;
    if (std::any_of(rt.commit.travel.begin(), rt.commit.travel.end(),
                    [&](const TravelListEntry& t) { return t.node == node; }))
      continue;
    if (!computed) {
      // Once per frame, and only when some element qualifies.
      hidden = tracks_mark_hidden(el, p.visible, opacity, true, true);
      computed = true;
    }
    if (i < hidden.size() && hidden[i] == 1) {
      motion::scene_remove_node(scene, *n);
      ++removed;
    }
  }
  return removed;
}

bool drop_stale_elements(const FrameView& rt, ElementRemap& remap) {
  RuntimeBuildState& b = rt.build;
  const motion::MotionScene& scene = rt.commit.scene;
  std::vector<ElementRecord> old = std::move(b.elements);
  // The spare vector's storage becomes the new table and the old table's becomes the next spare,
  // so the two buffers alternate between calls.
  std::vector<ElementRecord> kept = std::move(b.spare);
  kept.clear();
  kept.reserve(old.size());
  remap.assign(old.size(), std::nullopt);
  b.id_index.clear();
  std::vector<std::string> dropped_keys;
  for (uint32_t i = 0; i < old.size(); ++i) {
    ElementRecord& r = old[i];
    if (!scene.index.contains(motion::NodeId(r.node_id))) {
      forget_node(rt, r.node_id);
      dropped_keys.push_back(r.key_path);
      continue;
    }
    if (r.parent) {
      if (*r.parent >= i) std::abort();  // parents precede their children
      const auto& p = remap[*r.parent];
      r.parent = p ? std::optional<uint64_t>(*p) : std::nullopt;
    }
    remap[i] = uint32_t(kept.size());
    b.id_index[r.node_id] = uint32_t(kept.size());
    kept.push_back(std::move(r));
  }
  if (kept.size() == old.size()) {
    // Nothing left: the table goes back as it was.
    b.elements = std::move(kept);
    old.clear();
    b.spare = std::move(old);
    return false;
  }
  old.clear();
  b.spare = std::move(old);
  b.elements = std::move(kept);

  // What counts in the table follows it.
  uint64_t live = 0;
  // Only the first commit_table_len records count as live: with 6 of 8 live and records 2 and 7
  // dropped, 5 stay live and 1 is leaving.
  for (uint64_t i = 0; i < std::min<uint64_t>(b.commit_table_len, remap.size()); ++i) live += remap[i] ? 1 : 0;
  b.commit_table_len = live;
  b.leaving_records = b.elements.size() - std::min<uint64_t>(live, b.elements.size());
  for (uint32_t& owner : b.layout.owners) {
    // An owner outside the old table is left as it is; one whose element was dropped ends as
    // kNoIndex.
    if (owner < remap.size()) owner = remap[owner] ? *remap[owner] : layout::kNoIndex;
  }
  remap_memo_runs(b.memo, remap);
  b.memo.committed_len = b.elements.size();

  // Virtual lists whose list element left, travels of elements gone, the hover delays of keys
  // no element carries any more.
  std::unordered_set<std::string_view> paths;
  // The set holds views into the records' key strings, so the table must not change until the last
  // lookup below.
  for (const ElementRecord& r : b.elements) paths.insert(r.key_path);
  std::erase_if(b.lists, [&](const auto& e) { return !paths.count(e.first); });
  std::erase_if(rt.commit.travel, [&](const TravelListEntry& t) { return !b.id_index.count(t.node); });
  for (const std::string& k : dropped_keys) {
    if (paths.count(k)) continue;
    std::erase_if(rt.input.hover_delays, [&](const HoverDelayEntry& e) { return e.key == k; });
  }

  // A new table: caches of element indices are stale.
  ++rt.commit.stamp;
  exit_masks_mark_stale(rt.frame.exit_mask);
  // The stamp is raised before this call because the hit data is carried over to the new table
  // under the new stamp.
  hits_follow_table(rt.frame.hits, b.id_index, rt.commit.stamp);
  rt.modal_scope_refresh();
  return true;
}

}  // namespace zarn
