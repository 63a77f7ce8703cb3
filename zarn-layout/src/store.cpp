#include "zarn-layout/src/store.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zarn-layout/src/style/convert.h"
#include "zarn-base/src/log.h"

namespace zarn::layout {

namespace {

void check_node(const LayoutStore& s, uint32_t node) {
  if (node >= s.nodes.size()) fatal_index_out_of_bounds(s.nodes.size(), node);
}

std::span<const uint32_t> run_in(const std::vector<uint32_t>& arr, uint32_t start, uint32_t count) {
  if (uint64_t(start) + count > arr.size()) fatal_index_out_of_bounds(arr.size(), uint64_t(start) + count);
  return std::span<const uint32_t>(arr).subspan(start, count);
}

void clear_cache(LayoutNode& n) { layout_cache_clear(n.cache, n.extra.get()); }

void drop_expanded(LayoutStore& s, uint32_t node) {
  if (node < s.expanded_of.size()) s.expanded_of[node] = kNoIndex;
}

// Styles change (an animated width makes a new one each frame): past this many expansions
// beyond the nodes, the next pass starts them again.
constexpr size_t kSpareExpansions = 1024;

}  // namespace

LayoutStore layout_store_with_capacity(size_t n) {
  LayoutStore s;
  s.nodes.reserve(n);
  s.owners.reserve(n);
  s.parents.reserve(n);
  s.ids.reserve(n);
  s.node_ids.reserve(n);
  s.child_stack.reserve(64);
  return s;
}

void layout_store_begin_pass(LayoutStore& s) {
  if (s.expanded.size() > 2 * s.nodes.size() + kSpareExpansions) {
    std::fill(s.expanded_of.begin(), s.expanded_of.end(), kNoIndex);
    s.expanded.clear();
    s.expanded_from.clear();
    s.expansions.clear();
  }
  std::swap(s.children_prev, s.children);
  s.children.clear();
  // A pass writes about as many children as the last one: the runs then grow in place.
  s.children.reserve(s.children_prev.size());
  s.child_stack.clear();
  std::fill(s.owners.begin(), s.owners.end(), kNoIndex);
  s.attached = 0;
}

namespace {

// A node for an element the next-node guess missed: the map's, else none.
[[gnu::noinline]] uint32_t node_by_map(LayoutStore& s, uint64_t element_id) {
  auto it = s.ids.find(element_id);
  if (it == s.ids.end()) return kNoIndex;
  if (it->second < s.node_ids.size()) s.node_ids[it->second] = element_id;
  return it->second;
}

// A new node, from the free list or at the end, dirty.
[[gnu::noinline]] uint32_t sync_new_node(LayoutStore& s, uint64_t element_id, uint32_t element_index,
                                         const LayoutStyle& style, bool measured, uint64_t measure_key,
                                         uint32_t run_start, uint32_t count) {
  uint32_t idx;
  const bool reused = !s.free_list.empty();
  if (reused) {
    idx = s.free_list.back();
    s.free_list.pop_back();
    check_node(s, idx);
  } else {
    idx = static_cast<uint32_t>(s.nodes.size());
    s.nodes.emplace_back();
    s.owners.push_back(kNoIndex);
    s.parents.push_back(kNoIndex);
  }
  // A store that only grows appends one id a node.
  if (s.node_ids.size() + 1 == s.nodes.size()) s.node_ids.push_back(kNoElement);
  else if (s.node_ids.size() < s.nodes.size()) s.node_ids.resize(s.nodes.size(), kNoElement);
  LayoutNode& n = s.nodes[idx];
  n.style = style;
  drop_expanded(s, idx);
  if (reused) {
    // An appended node is new already.
    n.cache = NodeCache{};
    n.extra.reset();
    n.result = {};
  }
  n.measure_key = measured ? measure_key : 0;
  n.children_start = run_start;
  n.children_word = count | kNodeDirty | (measured ? kNodeMeasured : 0);
  s.owners[idx] = element_index;
  ++s.attached;
  s.dirty_list.push_back(idx);
  s.ids.emplace(element_id, idx);
  s.node_ids[idx] = element_id;
  return idx;
}

// Most runs are a row's one or two children: a loop of a few words costs less than a call to
// the library's copy or compare.
constexpr uint32_t kShortRun = 4;

inline void append_run(std::vector<uint32_t>& to, const uint32_t* from, uint32_t count) {
  if (count > kShortRun) {
    to.insert(to.end(), from, from + count);
    return;
  }
  for (uint32_t k = 0; k < count; ++k) to.push_back(from[k]);
}

inline bool runs_equal(const uint32_t* a, const uint32_t* b, uint32_t count) {
  if (count > kShortRun) return std::memcmp(a, b, size_t(count) * sizeof(uint32_t)) == 0;
  for (uint32_t k = 0; k < count; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The children's parent links; the run leaves the pending list.
[[gnu::noinline]] void link_children(LayoutStore& s, uint32_t node, uint32_t run_start, uint32_t count,
                                     size_t stack_start) {
  const size_t node_count = s.nodes.size();
  uint32_t* parents = s.parents.data();
  for (uint32_t c : std::span<const uint32_t>(s.children).subspan(run_start, count)) {
    if (c >= node_count) fatal_index_out_of_bounds(node_count, c);
    parents[c] = node;
  }
  s.child_stack.resize(stack_start);
}

// From this many nodes a store lies out of the cache (about a megabyte of nodes).
constexpr size_t kLongStoreNodes = 4096;
// How many syncs ahead the guessed node is asked for: a sync comes about once per element.
constexpr uint32_t kNodeFetchAhead = 4;

// A commit syncs its elements in the order of the last one: the node some syncs on is asked for
// now, its style's line and its last one, which are all a sync of an unchanged node reads.
// Always in line: the compiler drops a call that has no effect but prefetches.
[[gnu::always_inline]] inline void fetch_next_nodes(const LayoutStore& s) {
  const uint32_t ahead = s.next_sync + kNodeFetchAhead;
  if (ahead < s.nodes.size()) {
    const char* n = reinterpret_cast<const char*>(s.nodes.data() + ahead);
    __builtin_prefetch(n);
    __builtin_prefetch(n + offsetof(LayoutNode, result));
  }
  // Eight ids and sixteen owners a line: the next line of each is asked for once per eight syncs.
  if (const uint32_t far = ahead + 2 * kNodeFetchAhead; far % 8 == 0 && far < s.node_ids.size()) {
    __builtin_prefetch(s.node_ids.data() + far);
    if (far < s.owners.size()) __builtin_prefetch(s.owners.data() + far);
    if (far < s.parents.size()) __builtin_prefetch(s.parents.data() + far);
  }
}

// Every sync but the steady one below: any run, a node found through the map or new, a change.
// The caller has asked for the nodes ahead.
[[gnu::noinline]] SyncResult sync_node_general(LayoutStore& s, uint64_t element_id, uint32_t element_index,
                                               const LayoutStyle& style, bool measured, uint64_t measure_key,
                                               bool content_changed, size_t stack_start, bool force) {
  const size_t stack_size = s.child_stack.size();
  if (stack_start > stack_size) fatal_index_out_of_bounds(stack_size, stack_start);
  const uint32_t run_start = static_cast<uint32_t>(s.children.size());
  const uint32_t count = static_cast<uint32_t>(stack_size - stack_start);
  // Most nodes are leaves: they add no run and leave the stack as it is.
  if (count != 0) append_run(s.children, s.child_stack.data() + stack_start, count);

  uint32_t found;
  if (s.next_sync < s.node_ids.size() && s.node_ids[s.next_sync] == element_id && element_id != kNoElement) {
    found = s.next_sync;
  } else {
    found = node_by_map(s, element_id);
  }
  SyncResult r;
  if (found != kNoIndex) {
    const uint32_t idx = found;
    check_node(s, idx);
    LayoutNode& n = s.nodes[idx];
    const uint32_t old_count = n.child_count();
    bool children_same = old_count == count;
    if (s.owners[idx] == kNoIndex) {
      ++s.attached;
      const std::span<const uint32_t> old = run_in(s.children_prev, n.children_start, old_count);
      if (children_same && count != 0) children_same = runs_equal(old.data(), s.children.data() + run_start, count);
    } else {
      const std::span<const uint32_t> old = run_in(s.children, n.children_start, old_count);
      if (children_same && count != 0) children_same = runs_equal(old.data(), s.children.data() + run_start, count);
    }
    s.owners[idx] = element_index;

    const bool style_same = layout_style_same(n.style, style);
    if (!style_same) {
      n.style = style;
      drop_expanded(s, idx);
    }
    const bool same = style_same && children_same;
    const bool was_dirty = n.dirty();
    bool changed;
    bool dirty;
    if (n.measured() == measured) {
      changed = !same || (measured && (content_changed || n.measure_key != measure_key));
      dirty = was_dirty || changed;
    } else {
      changed = true;
      dirty = was_dirty || !measured;
    }
    n.children_word = count | (dirty ? kNodeDirty : 0) | (measured ? kNodeMeasured : 0);
    n.measure_key = measured ? measure_key : 0;
    n.children_start = run_start;
    if (changed || force) clear_cache(n);
    if (dirty && !was_dirty) s.dirty_list.push_back(idx);
    r = {idx, changed};
  } else {
    r = {sync_new_node(s, element_id, element_index, style, measured, measure_key, run_start, count), true};
  }
  s.next_sync = r.node + 1;
  s.parents[r.node] = kNoIndex;
  if (count == 1) {
    // A row's one child, linked here rather than through the call.
    const uint32_t c = s.children[run_start];
    if (c >= s.nodes.size()) fatal_index_out_of_bounds(s.nodes.size(), c);
    s.parents[c] = r.node;
    s.child_stack.pop_back();
  } else if (count != 0) {
    link_children(s, r.node, run_start, count, stack_start);
  }
  return r;
}

// The 64 bytes of a node's style against a new one, as compact_fields_equal: four vector
// compares and one test, where the library's in-line compare takes a word and a branch at a time.
[[gnu::always_inline]] inline bool node_style_same(const LayoutNode& n, const LayoutStyle& style) {
#if defined(__SSE2__)
  static_assert(offsetof(LayoutNode, style) == 0 && alignof(LayoutNode) >= 16 && sizeof(LayoutStyle) == 64);
  const auto* a = reinterpret_cast<const __m128i*>(&n.style);
  const auto* b = reinterpret_cast<const __m128i*>(&style);
  const __m128i e01 = _mm_and_si128(_mm_cmpeq_epi8(_mm_load_si128(a), _mm_loadu_si128(b)),
                                    _mm_cmpeq_epi8(_mm_load_si128(a + 1), _mm_loadu_si128(b + 1)));
  const __m128i e23 = _mm_and_si128(_mm_cmpeq_epi8(_mm_load_si128(a + 2), _mm_loadu_si128(b + 2)),
                                    _mm_cmpeq_epi8(_mm_load_si128(a + 3), _mm_loadu_si128(b + 3)));
  return _mm_movemask_epi8(_mm_and_si128(e01, e23)) == 0xFFFF;
#else
  return compact_fields_equal(n.style, style);
#endif
}

}  // namespace

// Most syncs of a commit meet the node of the last one in its place, with the same style, key
// and child: such a sync only moves the node's run and writes its links. It tests all of that
// before it writes anything and leaves every other case to the general sync, so that it calls
// nothing and keeps its few values in registers. Flattened: the library's push would be a call.
[[gnu::flatten]] SyncResult layout_store_sync_node(LayoutStore& s, uint64_t element_id, uint32_t element_index,
                                                   const LayoutStyle& style, bool measured, uint64_t measure_key,
                                                   bool content_changed, size_t stack_start, bool force) {
  const size_t node_count = s.nodes.size();
  if (node_count >= kLongStoreNodes) fetch_next_nodes(s);
  const size_t stack_size = s.child_stack.size();
  const uint32_t idx = s.next_sync;
  // One unsigned test: a start past the stack wraps round to a long run.
  if (force || stack_size - stack_start > 1 || idx >= node_count || idx >= s.node_ids.size() ||
      s.node_ids[idx] != element_id || element_id == kNoElement || s.owners[idx] != kNoIndex)
    return sync_node_general(s, element_id, element_index, style, measured, measure_key, content_changed,
                             stack_start, force);
  LayoutNode& n = s.nodes[idx];
  const uint32_t count = uint32_t(stack_size - stack_start);
  const uint32_t word = n.children_word;
  // The same count, measured bit and key leave the words as they are; equal style fields hold
  // equal full pointers, so both styles are compact.
  if ((word & (kChildCountMask | kNodeMeasured)) != (count | (measured ? kNodeMeasured : 0)) ||
      n.measure_key != (measured ? measure_key : 0) || (measured && content_changed) ||
      !node_style_same(n, style))
    return sync_node_general(s, element_id, element_index, style, measured, measure_key, content_changed,
                             stack_start, force);
  uint32_t child = kNoIndex;
  if (count != 0) {
    child = s.child_stack.back();
    // The one child as last pass's, and room for it in the run.
    if (n.children_start >= s.children_prev.size() || s.children_prev[n.children_start] != child ||
        child >= node_count || s.children.size() == s.children.capacity())
      return sync_node_general(s, element_id, element_index, style, measured, measure_key, content_changed,
                               stack_start, force);
  }
  ++s.attached;
  s.owners[idx] = element_index;
  n.children_start = uint32_t(s.children.size());
  s.next_sync = idx + 1;
  s.parents[idx] = kNoIndex;
  if (count != 0) {
    // Tested above: the run has room, and the push has no growth to go through.
    if (s.children.size() == s.children.capacity()) __builtin_unreachable();
    s.children.push_back(child);
    s.parents[child] = idx;
    s.child_stack.pop_back();
  }
  return {idx, false};
}

void layout_store_reuse_node(LayoutStore& s, uint32_t node, uint32_t element_index) {
  check_node(s, node);
  if (s.owners[node] == kNoIndex) ++s.attached;
  s.owners[node] = element_index;
  LayoutNode& n = s.nodes[node];
  std::span<const uint32_t> old = run_in(s.children_prev, n.children_start, n.child_count());
  const uint32_t start = static_cast<uint32_t>(s.children.size());
  s.children.insert(s.children.end(), old.begin(), old.end());
  n.children_start = start;
  for (uint32_t c : run_in(s.children, start, n.child_count())) {
    check_node(s, c);
    s.parents[c] = node;
  }
}

void layout_store_end_pass(LayoutStore& s) {
  if (s.attached < s.ids.size()) layout_store_release_detached(s);
}

void layout_store_release_detached(LayoutStore& s) {
  for (auto it = s.ids.begin(); it != s.ids.end();) {
    const uint32_t idx = it->second;
    check_node(s, idx);
    if (s.owners[idx] != kNoIndex) {
      ++it;
      continue;
    }
    s.nodes[idx] = LayoutNode{};
    drop_expanded(s, idx);
    s.parents[idx] = kNoIndex;
    if (idx < s.node_ids.size()) s.node_ids[idx] = kNoElement;
    s.free_list.push_back(idx);
    it = s.ids.erase(it);
  }
}

void layout_store_set_id(LayoutStore& s, uint64_t element_id, uint32_t node) {
  check_node(s, node);
  if (s.node_ids.size() < s.nodes.size()) s.node_ids.resize(s.nodes.size(), kNoElement);
  auto [it, added] = s.ids.try_emplace(element_id, node);
  if (!added) {
    if (it->second < s.node_ids.size() && s.node_ids[it->second] == element_id) s.node_ids[it->second] = kNoElement;
    it->second = node;
  }
  s.node_ids[node] = element_id;
}

void layout_store_drop_id(LayoutStore& s, uint64_t element_id) {
  auto it = s.ids.find(element_id);
  if (it == s.ids.end()) return;
  if (it->second < s.node_ids.size() && s.node_ids[it->second] == element_id) s.node_ids[it->second] = kNoElement;
  s.ids.erase(it);
}

void layout_store_invalidate_nodes(LayoutStore& s, std::span<const uint32_t> nodes) {
  for (uint32_t idx : nodes) {
    check_node(s, idx);
    clear_cache(s.nodes[idx]);
  }
}

void layout_store_clear_marks(LayoutStore& s) {
  for (uint32_t idx : s.dirty_list)
    if (idx < s.nodes.size()) s.nodes[idx].children_word &= ~kNodeDirty;
  s.dirty_list.clear();
}

void layout_store_invalidate_marked_paths(LayoutStore& s) {
  s.path_walked.resize(s.nodes.size(), 0);
  std::vector<uint32_t>& walked = s.path_nodes;
  for (uint32_t idx : s.dirty_list) {
    check_node(s, idx);
    drop_expanded(s, idx);
    // Stop at a node an earlier path already cleared: everything above it is clear too.
    for (uint32_t n = idx; n != kNoIndex && !s.path_walked[n]; n = s.parents[n]) {
      check_node(s, n);
      s.path_walked[n] = 1;
      walked.push_back(n);
      clear_cache(s.nodes[n]);
    }
  }
  for (uint32_t n : walked) s.path_walked[n] = 0;
  walked.clear();
}

const FullStyle& layout_store_expand(LayoutStore& s, uint32_t node) {
  check_node(s, node);
  const LayoutNode& n = s.nodes[node];
  if (n.style.full) return *n.style.full;
  if (s.expanded_of.size() < s.nodes.size()) s.expanded_of.resize(s.nodes.size(), kNoIndex);
  uint32_t& slot = s.expanded_of[node];
  if (slot == kNoIndex) {
    const uint64_t hash = compact_fields_hash(n.style);
    for (auto [it, end] = s.expansions.equal_range(hash); it != end && slot == kNoIndex; ++it) {
      if (compact_fields_equal(s.expanded_from[it->second], n.style)) slot = it->second;
    }
    if (slot == kNoIndex) {
      slot = uint32_t(s.expanded.size());
      s.expanded.push_back(expand_layout_style(n.style));
      s.expanded_from.push_back(clone_layout_style(n.style));
      s.expansions.emplace(hash, slot);
    }
  }
  return s.expanded[slot];
}

}  // namespace zarn::layout
