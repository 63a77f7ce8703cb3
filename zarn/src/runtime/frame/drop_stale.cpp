/*
 * Compacts the element table once scene nodes are gone and brings the rest of the runtime into
 * line with the new indices. drop_stale_elements fills the old-to-new remap in one forward pass
 * over the table; the commit length, layout owners and memo runs are then translated through it,
 * while lists, travels and hover delays are pruned by surviving key path or node id. The kept
 * records must be back in place before those steps, because some of them read the new table.
 */
#include "zarn/src/runtime/frame/drop_stale.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "zarn/src/runtime/runtime.h"

namespace zarn {

namespace {

void forget_node(Runtime& rt, uint64_t node) {
  rt.build.scroll.states.erase(node);
  rt.commit.loops.erase(motion::NodeId(node));
  rt.commit.reveals.erase(node);
}

// A memoised run survives when its first and last records were kept and still lie together.
void remap_memo_runs(MemoStore& memo, const ElementRemap& remap) {
  for (auto it = memo.subtree.begin(); it != memo.subtree.end();) {
    MemoRecord& m = it->second;
    // A count of zero is refused first, since the last record's index is start + count - 1.
    bool keep = m.count != 0 && m.start + m.count <= remap.size();
    if (keep) {
      const auto& first = remap[m.start];
      const auto& last = remap[m.start + m.count - 1];
      // New indices rise in table order, so equal spacing of the two ends proves that nothing
      // between them was dropped. A run at 4 of length 3 moves to 3 when record 1 goes (3 and 5
      // are still 2 apart); when record 5 goes instead, the ends become 4 and 5 and the run is
      // erased.
      keep = first && last && *last == *first + m.count - 1;
      if (keep) m.start = *first;
    }
    it = keep ? std::next(it) : memo.subtree.erase(it);
  }
}

}  // namespace

bool drop_stale_elements(Runtime& rt, ElementRemap& remap) {
  RuntimeBuildState& b = rt.build;
  const motion::MotionScene& scene = rt.commit.scene;
  std::vector<ElementRecord> old = std::move(b.elements);
  std::vector<ElementRecord> kept = std::move(b.spare);
  kept.clear();
  kept.reserve(old.size());
  remap.assign(old.size(), std::nullopt);
  b.id_index.clear();
  std::vector<std::string> dropped_keys;
  for (uint32_t i = 0; i < old.size(); ++i) {
    ElementRecord& r = old[i];
    if (!scene.index.count(motion::NodeId(r.node_id))) {
      forget_node(rt, r.node_id);
      dropped_keys.push_back(r.key_path);
      continue;
    }
    if (r.parent) {
      if (*r.parent >= i) std::abort();  // parents precede their children
      // A parent's entry is already final here because it lies earlier; a kept child of a dropped
      // parent becomes a root.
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
  for (uint64_t i = 0; i < std::min<uint64_t>(b.commit_table_len, remap.size()); ++i) live += remap[i] ? 1 : 0;
  b.commit_table_len = live;
  b.leaving_records = b.elements.size() - std::min<uint64_t>(live, b.elements.size());
  for (uint32_t& owner : b.layout.owners) {
    if (owner < remap.size()) owner = remap[owner] ? *remap[owner] : layout::kNoIndex;
  }
  remap_memo_runs(b.memo, remap);
  b.memo.committed_len = b.elements.size();

  // Virtual lists whose list element left, travels of elements gone, the hover delays of keys
  // no element carries any more.
  std::unordered_set<std::string_view> paths;
  for (const ElementRecord& r : b.elements) paths.insert(r.key_path);
  std::erase_if(b.lists, [&](const auto& e) { return !paths.count(e.first); });
  std::erase_if(rt.commit.travel, [&](const TravelListEntry& t) { return !b.id_index.count(t.node); });
  for (const std::string& k : dropped_keys) {
    // Two records can share a key path, so the delay goes only when no kept record carries it.
    if (paths.count(k)) continue;
    std::erase_if(rt.input.hover_delays, [&](const HoverDelayEntry& e) { return e.key == k; });
  }

  // Caches of element indices are stale.
  rt.frame.exit_mask.clear();
  rt.frame.boxes.clear();
  for (auto it = rt.frame.hits.element_of_node.begin(); it != rt.frame.hits.element_of_node.end();) {
    auto n = b.id_index.find(it->first);
    if (n == b.id_index.end()) {
      it = rt.frame.hits.element_of_node.erase(it);
    } else {
      it->second = n->second;
      ++it;
    }
  }
  modal_scope_flags_update(rt.input.modal, runtime_input_tables(rt));
  return true;
}

}  // namespace zarn
