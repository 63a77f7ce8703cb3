#pragma once
// The layout node store: one retained node per laid-out element across frames, so that the
// engine reuses every measurement whose inputs did not change. Flat arrays of u32 node
// indices; nodes are reused through the free list.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn-layout/src/cache.h"
#include "zarn-layout/src/style/layout_style.h"

namespace zarn::layout {

inline constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
inline constexpr uint64_t kNoElement = ~uint64_t(0);

// Children word: bits 0-29 count, bit 30 dirty (the node's mark), bit 31 measured leaf.
inline constexpr uint32_t kChildCountMask = 0x3FFFFFFFu;
inline constexpr uint32_t kNodeDirty = 1u << 30;
inline constexpr uint32_t kNodeMeasured = 1u << 31;

// What the engine wrote: content insets (padding plus border), location in the parent, size.
struct LayoutResult {
  float inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
  float x = 0, y = 0;
  float width = 0, height = 0;
};

// Four lines, each node starting one: a sync reads the style's line and the last one, which
// holds the result a rectangle pass reads beside the words a sync writes.
struct alignas(64) LayoutNode {
  LayoutStyle style = reset_node_style();
  NodeCache cache;
  std::unique_ptr<CacheExtra> extra;
  alignas(64) LayoutResult result;
  uint32_t children_start = 0;
  uint32_t children_word = 0;
  uint64_t measure_key = 0;  // identity of a measured leaf's input, else 0

  uint32_t child_count() const { return children_word & kChildCountMask; }
  bool dirty() const { return children_word & kNodeDirty; }
  bool measured() const { return children_word & kNodeMeasured; }
};
static_assert(sizeof(LayoutNode) == 256 && offsetof(LayoutNode, result) == 192 &&
              offsetof(LayoutNode, measure_key) + sizeof(uint64_t) <= 256);

struct LayoutStore {
  std::vector<LayoutNode> nodes;
  // Element index of each node's element in the current table; kNoIndex = not visited this pass.
  std::vector<uint32_t> owners;
  // Parent node of each node (kNoIndex for roots and free nodes), written as parents sync.
  std::vector<uint32_t> parents;
  std::vector<uint32_t> free_list;
  std::vector<uint32_t> children_prev;  // children runs of the previous pass
  std::vector<uint32_t> children;       // children runs of the current pass
  // The pending list: node indices of children whose parents are still being synced.
  std::vector<uint32_t> child_stack;
  // Nodes marked dirty since the marks were last cleared, each once.
  std::vector<uint32_t> dirty_list;
  std::unordered_map<uint64_t, uint32_t> ids;
  // An element id that `ids` maps to each node (kNoElement for none), and the node after the
  // one synced last: a commit syncs its elements in the order of the last one, so the node
  // there is tried before the map. Write `ids` through the functions below to keep them true.
  std::vector<uint64_t> node_ids;
  uint32_t next_sync = 0;
  uint32_t attached = 0;
  // The engine's full style of compact nodes: one expansion per distinct compact style, kept
  // across layouts. Each node names its expansion (kNoIndex until the engine asks, and again
  // after the node's style changed); the deque keeps the styles where they are as it grows.
  std::vector<uint32_t> expanded_of;
  std::deque<FullStyle> expanded;
  std::vector<LayoutStyle> expanded_from;  // the compact style of each expansion
  std::unordered_multimap<uint64_t, uint32_t> expansions;  // compact style hash → expansion
  // Scratch of the path walk before a layout: marks (all zero between walks) and the nodes marked.
  std::vector<uint8_t> path_walked;
  std::vector<uint32_t> path_nodes;
};

struct SyncResult {
  uint32_t node = kNoIndex;
  bool changed = false;
};

LayoutStore layout_store_with_capacity(size_t n);

// Starts a pass; drops the expanded styles when they have grown well past the nodes in use.
void layout_store_begin_pass(LayoutStore& store);
SyncResult layout_store_sync_node(LayoutStore& store, uint64_t element_id, uint32_t element_index,
                                  const LayoutStyle& style, bool measured, uint64_t measure_key,
                                  bool content_changed, size_t child_stack_start, bool force);
void layout_store_reuse_node(LayoutStore& store, uint32_t node, uint32_t element_index);
// Frees the nodes this pass did not visit, when there are any.
void layout_store_end_pass(LayoutStore& store);
void layout_store_release_detached(LayoutStore& store);
// `element_id` names `node` from now on (and no other node); or nothing.
void layout_store_set_id(LayoutStore& store, uint64_t element_id, uint32_t node);
void layout_store_drop_id(LayoutStore& store, uint64_t element_id);
void layout_store_invalidate_nodes(LayoutStore& store, std::span<const uint32_t> nodes);
// Clears every node's mark and empties the mark list.
void layout_store_clear_marks(LayoutStore& store);
// Before a layout: empties the caches of every node marked since the last layout and of all
// its ancestors (a changed node changes the layout of each box that contains it), and drops
// the expanded styles of the marked nodes. Unmarked nodes keep every measurement.
void layout_store_invalidate_marked_paths(LayoutStore& store);
// The expansion of a compact node that has none yet: an equal style's, else a new one.
const FullStyle& layout_store_expand(LayoutStore& store, uint32_t node);

// Inline: the engine asks for these on every visit of a node.
inline LayoutNode& layout_store_node(LayoutStore& store, uint32_t node) {
  if (node >= store.nodes.size()) fatal_index_out_of_bounds(store.nodes.size(), node);
  return store.nodes[node];
}

inline std::span<const uint32_t> layout_node_children(const LayoutStore& store, uint32_t node) {
  if (node >= store.nodes.size()) fatal_index_out_of_bounds(store.nodes.size(), node);
  const LayoutNode& n = store.nodes[node];
  const uint64_t end = uint64_t(n.children_start) + n.child_count();
  if (end > store.children.size()) fatal_index_out_of_bounds(store.children.size(), end);
  return std::span<const uint32_t>(store.children).subspan(n.children_start, n.child_count());
}

// The full style the engine reads for `node`: the boxed style, or the compact one expanded
// once and kept until the node's style changes.
inline const FullStyle& layout_store_full_style(LayoutStore& store, uint32_t node) {
  const LayoutNode& n = layout_store_node(store, node);
  if (n.style.full) return *n.style.full;
  if (node < store.expanded_of.size() && store.expanded_of[node] != kNoIndex)
    return store.expanded[store.expanded_of[node]];
  return layout_store_expand(store, node);
}

}  // namespace zarn::layout
