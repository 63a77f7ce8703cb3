/*
 * Rebuilds the node arrays around the nodes the id map names. One walk over the map hands out
 * dense indices and fills a table from old index to new; children and parents are then rewritten
 * through that table before the new arrays replace the old. Scratch lists are emptied and
 * oversized buffers trimmed at the end. It expects a finished pass, since only the current
 * children runs survive.
 */
#include "zarn-layout/src/store_compact.h"

#include <algorithm>
#include <string>
#include <vector>

#include "zarn-base/src/log.h"

namespace zarn::layout {

namespace {

constexpr size_t kSparseFrom = 65;
constexpr size_t kSmallest = 32;
constexpr size_t kPendingKeep = 64;

uint32_t remapped(const std::vector<uint32_t>& remap, uint32_t old) {
  if (old >= remap.size()) fatal_index_out_of_bounds(remap.size(), old);
  return remap[old];
}

template <class T>
void shrink_to(std::vector<T>& v, size_t capacity) {
  std::vector<T> fresh;
  // Reserved first, so that the assign fits and the capacity stays as asked.
  fresh.reserve(std::max(v.size(), capacity));
  fresh.assign(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(fresh);
}

}  // namespace

bool layout_store_sparse(const LayoutStore& s) {
  // Of 100 nodes, 25 live ones count as sparse (100 <= 100) and 26 do not (104).
  return s.nodes.size() >= kSparseFrom && s.ids.size() * 4 <= s.nodes.size();
}

void layout_store_compact(LayoutStore& s) {
  const size_t live = s.ids.size();
  // 10 live nodes get room for 32, 40 get room for 80.
  const size_t cap = std::max(2 * live, kSmallest);
  std::vector<LayoutNode> nodes;
  std::vector<uint32_t> owners, parents_old;
  std::vector<uint32_t> expanded_of;
  std::vector<uint64_t> node_ids;
  nodes.reserve(cap);
  owners.reserve(cap);
  parents_old.reserve(cap);
  std::vector<uint32_t> remap(s.nodes.size(), kNoIndex);
  for (auto& [id, index] : s.ids) {
    const uint32_t o = index;
    if (o >= remap.size()) fatal_index_out_of_bounds(remap.size(), o);
    if (o >= s.owners.size()) fatal_index_out_of_bounds(s.owners.size(), o);
    const uint32_t n = uint32_t(nodes.size());
    remap[o] = n;
    LayoutNode node = std::move(s.nodes[o]);
    s.nodes[o] = LayoutNode{};
    if (node.cache.word & kCacheAnyValid) layout_cache_clear(node.cache, node.extra.get());
    nodes.push_back(std::move(node));
    index = n;
    owners.push_back(s.owners[o]);
    parents_old.push_back(o < s.parents.size() ? s.parents[o] : kNoIndex);
    // This indexes the expansions, not the nodes, so it moves over unmapped.
    expanded_of.push_back(o < s.expanded_of.size() ? s.expanded_of[o] : kNoIndex);
    node_ids.push_back(id);
  }
  // Runs keep their place and length, so each children_start still holds.
  for (uint32_t& c : s.children) c = remapped(remap, c);
  // A parent that no id names has no new index, so the link becomes kNoIndex.
  for (uint32_t& p : parents_old) p = p == kNoIndex ? kNoIndex : remapped(remap, p);

  s.nodes = std::move(nodes);
  s.owners = std::move(owners);
  s.parents = std::move(parents_old);
  s.expanded_of = std::move(expanded_of);
  s.node_ids = std::move(node_ids);
  s.next_sync = 0;
  s.path_walked.assign(s.nodes.size(), 0);
  s.path_nodes.clear();
  s.free_list.clear();
  s.dirty_list.clear();
  s.children_prev = std::vector<uint32_t>();
  s.children_prev.reserve(cap);

  const size_t wanted = std::max(cap, live);
  if (s.ids.bucket_count() * s.ids.max_load_factor() > 2.0 * double(wanted)) s.ids.rehash(0);
  if (s.children.capacity() > cap) shrink_to(s.children, cap);
  if (s.child_stack.capacity() >= kSparseFrom) shrink_to(s.child_stack, kPendingKeep);
}

}  // namespace zarn::layout
