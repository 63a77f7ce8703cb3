/*
 * These tests fill node caches and a layout store by hand and check what is answered, kept,
 * emptied or freed, without running the layout engine. The cache tests store an output under a
 * request and then look it up under the same or a slightly different one. The store tests run
 * passes: begin, sync the children before their parent, push each returned node on child_stack,
 * let the parent take the entries from its start index on, then end the pass. Marks and the dirty
 * list outlive a pass, so a test that counts the changes of one pass calls
 * layout_store_clear_marks before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zarn-layout/src/store.h"
#include "zarn-layout/src/style/convert.h"

namespace zarn::layout::store_test {
namespace {

// The width serves as both the available and the parent width, so size_request(90) differs from
// size_request(100) in both. The parent height stays unset and the available height is
// max-content, which lets a test add a parent height as the only difference.
LayoutInput size_request(float avail_w, RequestedAxis axis = RequestedAxis::kBoth,
                         SizingMode mode = SizingMode::kInherentSize) {
  LayoutInput in;
  in.run_mode = RunMode::kComputeSize;
  in.sizing_mode = mode;
  in.axis = axis;
  in.available_space = {AvailableSpace::definite(avail_w), AvailableSpace::max_content()};
  in.parent_size = {OptF(avail_w), std::nullopt};
  return in;
}

LayoutOutput sized(float w, float h) {
  LayoutOutput o;
  o.size = {w, h};
  return o;
}

// The cache and its extra block are separate objects that are passed together to every store and
// lookup. The block starts null and is created only when a store needs it: nine measurements do,
// while one plain final layout does not.
struct Fixture {
  LayoutStore store = layout_store_with_capacity(0);
  std::unique_ptr<CacheExtra> extra;
  NodeCache cache;
};

TEST(LayoutCache, HitsByAxisAndParent) {
  Fixture f;
  // Stored for both axes, this answer also serves a request for either axis alone. The cache h
  // below shows that the reverse does not hold: an answer for the horizontal axis misses for the
  // vertical one.
  layout_cache_store(f.cache, f.extra, size_request(100), sized(100, 20));
  LayoutOutput out;
  EXPECT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(100, RequestedAxis::kVertical), &out));
  EXPECT_EQ(out.size.height, 20);
  EXPECT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(100, RequestedAxis::kHorizontal), &out));
  EXPECT_FALSE(layout_cache_lookup(f.cache, f.extra, size_request(90), &out));

  NodeCache h;
  layout_cache_store(h, f.extra, size_request(50, RequestedAxis::kHorizontal), sized(50, 1));
  EXPECT_TRUE(layout_cache_lookup(h, f.extra, size_request(50, RequestedAxis::kHorizontal), &out));
  EXPECT_FALSE(layout_cache_lookup(h, f.extra, size_request(50, RequestedAxis::kVertical), &out));

  // Another parent height is another request: vertical percentages resolve against it.
  LayoutInput taller = size_request(100);
  // Only the parent height changes here, from unset to 300. The available space is still that of
  // the stored request, so the miss comes from the parent size alone.
  taller.parent_size.height = 300;
  EXPECT_FALSE(layout_cache_lookup(f.cache, f.extra, taller, &out));
}

TEST(LayoutCache, ClockEvictionSkipsReferencedSlotsOnce) {
  Fixture f;
  // Widths 10 to 18 go into slots 0 to 8 in order, so a request of width 10 + i later tells
  // whether slot i still holds its first entry.
  for (int i = 0; i < 9; ++i) layout_cache_store(f.cache, f.extra, size_request(float(10 + i)), sized(float(i), 0));
  ASSERT_TRUE(f.extra);
  // 0x1FF is nine low bits, one for each slot that was just filled.
  EXPECT_EQ(f.cache.word & kCacheSlotValidMask, 0x1FFu);
  LayoutOutput out;
  // These lookups are needed for their side effect: a hit marks its slot as referenced, and the
  // eviction checked below depends on all nine marks being set.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(float(10 + i)), &out));
  // All nine referenced: the hand (back at 0) clears every bit once and takes slot 0.
  layout_cache_store(f.cache, f.extra, size_request(99), sized(99, 0));
  EXPECT_FALSE(layout_cache_lookup(f.cache, f.extra, size_request(10), &out));
  // This hit is more than a check. It marks slot 1 again after the sweep cleared it, and that mark
  // is what makes the next store pass over slot 1. Without this line the store of width 98 would
  // take slot 1 instead of slot 2.
  EXPECT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(11), &out));
  // Slot 1 was just referenced again, so the next victim is slot 2.
  layout_cache_store(f.cache, f.extra, size_request(98), sized(98, 0));
  EXPECT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(11), &out));
  // Width 12 was the entry of slot 2, so this miss together with the hit for 11 shows where the
  // hand stopped.
  EXPECT_FALSE(layout_cache_lookup(f.cache, f.extra, size_request(12), &out));
  EXPECT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(98), &out));
  EXPECT_EQ(out.size.width, 98);
}

// A flex item is measured in both sizing modes within one layout: each mode keeps its own
// answers, and a request never takes the answer of the other mode.
TEST(LayoutCache, SizingModesKeepTheirOwnMeasurements) {
  Fixture f;
  const SizingMode content = SizingMode::kContentSize;
  // The three outputs have widths 1, 2 and 3, so the width that comes back names the entry that
  // answered. Width 10 is stored in both modes and width 20 in one only, which gives a hit and a
  // miss to compare in content mode.
  layout_cache_store(f.cache, f.extra, size_request(10), sized(1, 1));
  layout_cache_store(f.cache, f.extra, size_request(20), sized(2, 2));
  layout_cache_store(f.cache, f.extra, size_request(10, RequestedAxis::kBoth, content), sized(3, 3));
  LayoutOutput out;
  ASSERT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(10), &out));
  EXPECT_EQ(out.size.width, 1);
  ASSERT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(20), &out));
  EXPECT_EQ(out.size.width, 2);
  ASSERT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(10, RequestedAxis::kBoth, content), &out));
  EXPECT_EQ(out.size.width, 3);
  EXPECT_FALSE(layout_cache_lookup(f.cache, f.extra, size_request(20, RequestedAxis::kBoth, content), &out));

  // The same request in the other mode is another slot, not an overwrite.
  layout_cache_store(f.cache, f.extra, size_request(20, RequestedAxis::kBoth, content), sized(4, 4));
  ASSERT_TRUE(layout_cache_lookup(f.cache, f.extra, size_request(20), &out));
  EXPECT_EQ(out.size.width, 2);

  LayoutInput perform = size_request(100);
  perform.run_mode = RunMode::kPerformLayout;
  layout_cache_store(f.cache, f.extra, perform, sized(100, 9));
  // The copy differs from the stored request only in the collapsible start margin, so the miss
  // shows that this flag is part of what a final layout is matched on.
  LayoutInput collapsing = perform;
  collapsing.vertical_margins_are_collapsible.start = true;
  EXPECT_FALSE(layout_cache_lookup(f.cache, f.extra, collapsing, &out))
      << "a final layout answers only its own mode";
  EXPECT_TRUE(layout_cache_lookup(f.cache, f.extra, perform, &out));
}

TEST(LayoutCache, FinalLayoutSlotAndHiddenRuns) {
  Fixture f;
  LayoutInput perform = size_request(100);
  perform.run_mode = RunMode::kPerformLayout;
  LayoutOutput o = sized(100, 40);
  // The content is wider than the box, 120 against 100, and the baseline is set, so a lookup that
  // returned only the box size would fail the checks below. Both values must come back although no
  // extra block was made.
  o.content_size = {120, 40};
  o.first_baseline_y = 12;
  layout_cache_store(f.cache, f.extra, perform, o);
  EXPECT_FALSE(f.extra) << "an all-default rare part needs no extra block";
  LayoutOutput out;
  ASSERT_TRUE(layout_cache_lookup(f.cache, f.extra, perform, &out));
  EXPECT_EQ(out.content_size.width, 120);
  EXPECT_EQ(out.first_baseline_y, 12);
  EXPECT_FALSE(layout_cache_lookup(f.cache, f.extra, size_request(100), &out)) << "compute size uses its own slots";

  LayoutInput hidden = perform;
  hidden.run_mode = RunMode::kHiddenLayout;
  NodeCache h;
  layout_cache_store(h, f.extra, hidden, o);
  // The whole word is compared, not just the valid bits: storing a hidden run must leave a new
  // cache exactly as it was.
  EXPECT_EQ(h.word, 0u);

  LayoutOutput margins = sized(1, 1);
  // A top margin is the only thing that sets this output apart from an ordinary measurement, and
  // it is enough for the store to be refused.
  margins.top_margin = {3, 0};
  NodeCache m;
  layout_cache_store(m, f.extra, size_request(5), margins);
  EXPECT_EQ(m.word & kCacheAnyValid, 0u) << "a collapsing result is not stored";
}

// Syncs one node and pushes it on child_stack, where the parent synced later picks it up. start is
// the index of the node's first child on that stack; a leaf passes the current size and so gets an
// empty run. The two literal false arguments say that the content did not change and that no child
// forces the node.
uint32_t sync(LayoutStore& s, uint64_t id, uint32_t el, const LayoutStyle& style, size_t start,
              bool measured = false, uint64_t key = 0, bool* changed = nullptr) {
  SyncResult r = layout_store_sync_node(s, id, el, style, measured, key, false, start, false);
  if (changed) *changed = r.changed;
  s.child_stack.push_back(r.node);
  return r.node;
}

// root(1) with children a(2) and b(3); b is a measured leaf.
struct Tree {
  uint32_t root, a, b;
};
// Syncs one whole pass in child-first order. The root is synced directly with start 0, so it takes
// everything on the stack and is not pushed itself. With with_b false, t.b stays 0 and must not be
// read as b's node.
Tree build(LayoutStore& s, uint64_t b_key, bool with_b = true, bool* b_changed = nullptr) {
  layout_store_begin_pass(s);
  Tree t{};
  t.a = sync(s, 2, 1, LayoutStyle{}, s.child_stack.size());
  if (with_b) t.b = sync(s, 3, 2, LayoutStyle{}, s.child_stack.size(), true, b_key, b_changed);
  SyncResult r = layout_store_sync_node(s, 1, 0, LayoutStyle{}, false, 0, false, 0, false);
  t.root = r.node;
  layout_store_end_pass(s);
  return t;
}

TEST(LayoutStore, UnchangedNodesKeepTheirCache) {
  LayoutStore s = layout_store_with_capacity(0);
  Tree t = build(s, 7);
  EXPECT_EQ(layout_node_children(s, t.root).size(), 2u);
  EXPECT_EQ(s.parents[t.a], t.root);
  EXPECT_EQ(s.parents[t.root], kNoIndex);
  // All three nodes are new, so each is listed once. The list is cleared next, since otherwise the
  // later checks on it would still see these entries.
  EXPECT_EQ(s.dirty_list.size(), 3u);
  layout_store_clear_marks(s);

  LayoutNode& b = layout_store_node(s, t.b);
  // The cache is filled by hand because no layout runs here. An entry that survives the second
  // pass shows that the sync left the node alone.
  layout_cache_store(b.cache, b.extra, size_request(10), sized(5, 5));
  bool changed = true;
  Tree again = build(s, 7, true, &changed);
  EXPECT_EQ(again.b, t.b);
  EXPECT_FALSE(changed);
  EXPECT_NE(layout_store_node(s, t.b).cache.word & kCacheAnyValid, 0u);
  EXPECT_TRUE(s.dirty_list.empty());

  build(s, 8, true, &changed);
  EXPECT_TRUE(changed) << "a new measure key changes the leaf";
  EXPECT_EQ(layout_store_node(s, t.b).cache.word & kCacheAnyValid, 0u);
  // Only the leaf is listed. The root has the same style and the same children and is not forced,
  // so a leaf's new measure key does not by itself reach its parent during sync.
  ASSERT_EQ(s.dirty_list.size(), 1u);
  EXPECT_EQ(s.dirty_list[0], t.b);
  EXPECT_TRUE(layout_store_node(s, t.b).dirty());
}

// Syncs a single root three times: with a margin style, with a copy of it, and with a gap style.
// The copy has to compare equal to what the node kept, and the last style has to leave the node
// without a full style block.
TEST(LayoutStore, StyleChangesAndBoxedStyles) {
  LayoutStore s = layout_store_with_capacity(4);
  layout_store_begin_pass(s);
  LayoutStyle boxed;
  style_set_margin_left(boxed, 4);
  SyncResult r = layout_store_sync_node(s, 9, 0, boxed, false, 0, false, 0, false);
  layout_store_clear_marks(s);
  layout_store_begin_pass(s);
  LayoutStyle same = boxed;
  EXPECT_FALSE(layout_store_sync_node(s, 9, 0, same, false, 0, false, 0, false).changed);
  layout_store_begin_pass(s);
  LayoutStyle other;
  style_set_gap(other, 2, 2);
  EXPECT_TRUE(layout_store_sync_node(s, 9, 0, other, false, 0, false, 0, false).changed);
  EXPECT_FALSE(layout_store_node(s, r.node).style.full);
}

TEST(LayoutStore, DetachedSubtreesFreeAndReuseTheirNodes) {
  LayoutStore s = layout_store_with_capacity(0);
  Tree t = build(s, 1);
  // The root's run shrinks from a and b to a alone. Element 3 is not synced in this pass, so by
  // its end the id is gone and the node is on the free list.
  build(s, 1, false);
  EXPECT_EQ(s.ids.size(), 2u);
  ASSERT_EQ(s.free_list.size(), 1u);
  EXPECT_EQ(s.free_list[0], t.b);
  EXPECT_EQ(layout_store_node(s, t.b).style.box_modes, 0) << "reset to the default node";
  layout_store_begin_pass(s);
  SyncResult fresh = layout_store_sync_node(s, 44, 0, LayoutStyle{}, false, 0, false, 0, false);
  EXPECT_EQ(fresh.node, t.b);
  // The reused node was reset to the default style, which is also the style asked for here. The
  // sync still has to report a change, since element 44 has never been laid out in this node.
  EXPECT_TRUE(fresh.changed);
}

// Passes of leaves under one root, in the orders below: every element keeps its node whatever
// order the pass syncs it in, and an id moved to another node is found there.
TEST(LayoutStore, ElementsFindTheirNodesInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint64_t>> passes;  // element ids of each pass, in sync order
    bool move_id = false;  // before the last pass, id 7's node is named 99 instead
  };
  const std::vector<Case> cases = {
      {"same order", {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}},
      {"reversed", {{1, 2, 3, 4}, {4, 3, 2, 1}, {1, 2, 3, 4}}},
      {"one removed then back", {{1, 2, 3, 4}, {1, 3, 4}, {1, 2, 3, 4}}},
      {"reused free node", {{1, 2, 3}, {1, 3}, {1, 5, 3}, {1, 2, 3}}},
      {"id moved", {{6, 7, 8}, {6, 7, 8}, {6, 99, 8, 7}}, true},
  };
  for (const Case& c : cases) {
    LayoutStore s = layout_store_with_capacity(0);
    std::vector<std::pair<uint64_t, uint32_t>> before;  // the nodes of the pass before
    for (size_t p = 0; p < c.passes.size(); ++p) {
      // This happens between two passes, so the last one starts with id 99 naming the node that
      // was id 7's. Id 7 is synced again at the end of that pass and has to get a node of its own,
      // which is why the comparison with the pass before leaves these two ids out.
      if (c.move_id && p + 1 == c.passes.size()) {
        const uint32_t node = s.ids.at(7);
        layout_store_drop_id(s, 7);
        layout_store_set_id(s, 99, node);
      }
      layout_store_begin_pass(s);
      const size_t start = s.child_stack.size();
      for (uint64_t id : c.passes[p]) {
        const uint32_t node = layout_store_sync_node(s, id, uint32_t(id), LayoutStyle{}, false, 0, false,
                                                     s.child_stack.size(), false).node;
        ASSERT_EQ(s.ids.at(id), node) << c.name << ", pass " << p << ", id " << id;
        // Only ids of the pass directly before are compared. In "one removed then back", id 2 is
        // absent from the second pass, so in the third it may land in any node.
        for (const auto& [old_id, old_node] : before)
          if (old_id == id && !(c.move_id && (id == 7 || id == 99))) EXPECT_EQ(node, old_node) << c.name;
        s.child_stack.push_back(node);
      }
      layout_store_sync_node(s, 1000, 0, LayoutStyle{}, false, 0, false, start, false);
      layout_store_end_pass(s);
      // Rebuilt from the store's own map after the pass ended, so elements detached in this pass
      // drop out and the root, id 1000, is included.
      before.clear();
      for (const auto& [id, node] : s.ids) before.emplace_back(id, node);
      // Checks the map in the other direction: a node that names an element must be the node that
      // the element's id leads to. Entries with kNoElement belong to no element and are skipped.
      for (uint32_t n = 0; n < s.node_ids.size(); ++n)
        if (s.node_ids[n] != kNoElement) EXPECT_EQ(s.ids.at(s.node_ids[n]), n) << c.name << ", node " << n;
    }
  }
}

// A parent over a run of each length, short runs copied and compared word by word and long ones
// in one go: the same children again leave it unchanged, listed and linked, and the pending list
// empty; a run whose last child is another element's changes it.
TEST(LayoutStore, ChildrenRunsOfEveryLengthCompareAndLink) {
  for (uint32_t count : {1u, 2u, 4u, 5u, 9u}) {
    LayoutStore s = layout_store_with_capacity(0);
    std::vector<uint32_t> kids;
    auto pass = [&](uint64_t last_id) {
      layout_store_begin_pass(s);
      kids.clear();
      for (uint32_t k = 0; k < count; ++k) {
        // Only the last id varies between passes. With count 5 and last_id 100 the children are
        // 10, 11, 12, 13 and 100; with count 1 the only child is 100.
        const uint64_t id = k + 1 == count ? last_id : 10 + k;
        kids.push_back(
            layout_store_sync_node(s, id, k + 1, LayoutStyle{}, false, 0, false, s.child_stack.size(), false).node);
        s.child_stack.push_back(kids.back());
      }
      // The parent is not forced and its style stays the same, so after the first pass a reported
      // change can come only from comparing the children runs.
      const SyncResult r = layout_store_sync_node(s, 1, 0, LayoutStyle{}, false, 0, false, 0, false);
      layout_store_end_pass(s);
      layout_store_clear_marks(s);
      return r;
    };
    EXPECT_TRUE(pass(100).changed) << count;
    const SyncResult same = pass(100);
    EXPECT_FALSE(same.changed) << count;
    EXPECT_TRUE(s.child_stack.empty()) << count;
    std::span<const uint32_t> run = layout_node_children(s, same.node);
    EXPECT_EQ(std::vector<uint32_t>(run.begin(), run.end()), kids) << count;
    for (uint32_t c : kids) EXPECT_EQ(s.parents[c], same.node) << count;
    EXPECT_EQ(s.parents[same.node], kNoIndex) << count;
    // All children but the last are the same as before, so the comparison must reach the final
    // entry of the run to see this. The lambda has refilled kids, and the loop below checks the
    // links of the new children.
    EXPECT_TRUE(pass(200).changed) << count << ": another last child";
    for (uint32_t c : kids) EXPECT_EQ(s.parents[c], same.node) << count;
  }
}

// A row over one leaf, after a first leaf under the root, synced again with one input changed:
// what each sync reports, which caches it empties and marks, and the links and runs it leaves.
TEST(LayoutStore, ARowOverOneLeafSyncedAgain) {
  // The defaults describe the first pass, and each case below spells its values out only as far as
  // the last one it changes. The final two fields are expected results, not inputs.
  struct Case {
    const char* name;
    uint64_t leaf_id = 3;
    bool leaf_measured = true;
    uint64_t leaf_key = 5;
    bool content_changed = false;
    float leaf_height = 20;
    bool boxed_row = false;
    bool swapped = false;  // the two leaves trade places
    bool leaf_changed = false;
    bool row_changed = false;
  };
  const std::vector<Case> cases = {
      {"nothing changed"},
      {"boxed row, same style", 3, true, 5, false, 20, true},
      {"another measure key", 3, true, 6, false, 20, false, false, true},
      {"content changed", 3, true, 5, true, 20, false, false, true},
      {"no longer measured", 3, false, 0, false, 20, false, false, true},
      {"another leaf height", 3, true, 5, false, 30, false, false, true},
      {"another leaf", 4, true, 5, false, 20, false, false, true, true},
      {"leaves swapped", 3, true, 5, false, 20, false, true, false, true},
  };
  for (const Case& c : cases) {
    LayoutStore s = layout_store_with_capacity(0);
    LayoutStyle row;
    // The row style is built once per case, outside the pass, so both passes sync the same style.
    // The boxed case therefore tests that an equal boxed style is not taken for a change.
    if (c.boxed_row) style_set_margin_left(row, 4);
    struct Pass {
      SyncResult first, leaf, row, root;
    };
    auto pass = [&](const Case& in) {
      layout_store_begin_pass(s);
      Pass p;
      LayoutStyle leaf;
      style_set_height(leaf, Dimension::length(in.leaf_height));
      auto sync_first = [&] { return layout_store_sync_node(s, 9, 1, LayoutStyle{}, false, 0, false, s.child_stack.size(), false); };
      auto sync_leaf = [&] {
        return layout_store_sync_node(s, in.leaf_id, 3, leaf, in.leaf_measured, in.leaf_key, in.content_changed,
                                      s.child_stack.size(), false);
      };
      // The results keep the name of the element and not of the place: outer is the leaf under the
      // root and inner the one under the row. When the leaves are swapped, outer refers to p.leaf
      // and inner to p.first.
      SyncResult& outer = in.swapped ? p.leaf : p.first;
      SyncResult& inner = in.swapped ? p.first : p.leaf;
      outer = in.swapped ? sync_leaf() : sync_first();
      s.child_stack.push_back(outer.node);
      // The outer leaf stays on the stack below this index, so start is 1 and the row takes only
      // the inner leaf. The root later passes 0 and takes the outer leaf and the row.
      const size_t start = s.child_stack.size();
      inner = in.swapped ? sync_first() : sync_leaf();
      s.child_stack.push_back(inner.node);
      // A parent whose own inputs are the same is forced by a changed child, as a commit does.
      p.row = layout_store_sync_node(s, 2, 2, row, false, 0, false, start, inner.changed);
      s.child_stack.push_back(p.row.node);
      p.root = layout_store_sync_node(s, 1, 0, LayoutStyle{}, false, 0, false, 0, p.row.changed);
      layout_store_end_pass(s);
      return p;
    };
    const Pass before = pass(Case{});
    layout_store_clear_marks(s);
    // Both caches get an entry after the first pass, so an empty cache after the second pass was
    // emptied by that pass or belongs to a new node.
    for (uint32_t n : {before.leaf.node, before.row.node}) {
      LayoutNode& node = layout_store_node(s, n);
      layout_cache_store(node.cache, node.extra, size_request(10), sized(5, 5));
    }
    const Pass p = pass(c);
    const uint32_t leaf = p.leaf.node, row_node = p.row.node;
    const uint32_t inner = c.swapped ? p.first.node : leaf, outer = c.swapped ? leaf : p.first.node;
    EXPECT_EQ(p.leaf.changed, c.leaf_changed || c.leaf_id != 3) << c.name;
    EXPECT_EQ(p.row.changed, c.row_changed) << c.name;
    EXPECT_FALSE(p.first.changed) << c.name;
    // The root's own run is outer leaf and row, and only the swap alters it. In "another leaf" the
    // changed row forces the root, yet the root does not count as changed.
    EXPECT_EQ(p.root.changed, c.swapped) << c.name;
    EXPECT_EQ(row_node, before.row.node) << c.name;
    EXPECT_EQ(p.first.node, before.first.node) << c.name;
    if (c.leaf_id == 3) EXPECT_EQ(leaf, before.leaf.node) << c.name;
    EXPECT_EQ((layout_store_node(s, leaf).cache.word & kCacheAnyValid) != 0, !p.leaf.changed) << c.name;
    // Forcing empties a node's cache without reporting or marking the node. With another measure
    // key, p.leaf.changed is true and p.row.changed is false: the row loses its cache, is not
    // dirty, and the dirty list holds the leaf alone.
    const bool row_emptied = p.row.changed || (c.swapped ? p.first.changed : p.leaf.changed);
    EXPECT_EQ((layout_store_node(s, row_node).cache.word & kCacheAnyValid) != 0, !row_emptied) << c.name;
    EXPECT_EQ(layout_store_node(s, leaf).dirty(), p.leaf.changed) << c.name;
    EXPECT_EQ(layout_store_node(s, row_node).dirty(), p.row.changed) << c.name;
    EXPECT_EQ(s.dirty_list.size(), size_t(p.leaf.changed) + size_t(p.row.changed) + size_t(p.root.changed))
        << c.name;
    EXPECT_EQ(layout_store_node(s, leaf).measured(), c.leaf_measured) << c.name;
    EXPECT_EQ(layout_store_node(s, leaf).measure_key, c.leaf_key) << c.name;
    std::span<const uint32_t> kids = layout_node_children(s, row_node);
    EXPECT_EQ(std::vector<uint32_t>(kids.begin(), kids.end()), std::vector<uint32_t>{inner}) << c.name;
    kids = layout_node_children(s, p.root.node);
    EXPECT_EQ(std::vector<uint32_t>(kids.begin(), kids.end()), (std::vector<uint32_t>{outer, row_node})) << c.name;
    EXPECT_EQ(s.parents[inner], row_node) << c.name;
    EXPECT_EQ(s.parents[outer], p.root.node) << c.name;
    EXPECT_EQ(s.parents[row_node], p.root.node) << c.name;
    EXPECT_EQ(s.parents[p.root.node], kNoIndex) << c.name;
    EXPECT_TRUE(s.child_stack.empty()) << c.name;
    // The count is four in every case: root, row and two leaves. In "another leaf", element 4
    // takes the place of element 3, which must be gone from the map and from the attached count.
    EXPECT_EQ(s.ids.size(), 4u) << c.name;
    EXPECT_EQ(s.attached, 4u) << c.name;
  }
}

// A row whose caller does not force it over a leaf of another element each pass: the third
// leaf takes the first one's freed node, just before the row's, and the row still sees a new child.
TEST(LayoutStore, AnUnforcedRowSeesEachNewChild) {
  LayoutStore s = layout_store_with_capacity(0);
  const struct {
    // Each entry is one pass: the element id of the single leaf, and whether the row should report
    // a change. The first is true because the row itself is new, the last is false because leaf 5
    // is simply synced again.
    uint64_t leaf_id;
    bool row_changed;
  } passes[] = {{3, true}, {4, true}, {5, true}, {5, false}};
  for (const auto& p : passes) {
    layout_store_begin_pass(s);
    const uint32_t leaf = layout_store_sync_node(s, p.leaf_id, 1, LayoutStyle{}, false, 0, false, 0, false).node;
    s.child_stack.push_back(leaf);
    // The last argument stays false even when the leaf is new, so the row has to notice it from
    // its children run.
    const SyncResult row = layout_store_sync_node(s, 2, 0, LayoutStyle{}, false, 0, false, 0, false);
    layout_store_end_pass(s);
    EXPECT_EQ(row.changed, p.row_changed) << p.leaf_id;
    std::span<const uint32_t> kids = layout_node_children(s, row.node);
    EXPECT_EQ(std::vector<uint32_t>(kids.begin(), kids.end()), std::vector<uint32_t>{leaf}) << p.leaf_id;
    EXPECT_EQ(s.parents[leaf], row.node) << p.leaf_id;
  }
}

TEST(LayoutStore, ReusedNodesKeepTheirChildren) {
  LayoutStore s = layout_store_with_capacity(0);
  Tree t = build(s, 1);
  layout_store_begin_pass(s);
  // A pass made only of reuse calls: no node is synced and child_stack is not filled. Each node of
  // the tree gets its own call, with the element number that build gave it, and the end of the
  // pass must neither free the nodes nor lose the root's run.
  layout_store_reuse_node(s, t.root, 0);
  layout_store_reuse_node(s, t.a, 1);
  layout_store_reuse_node(s, t.b, 2);
  layout_store_end_pass(s);
  EXPECT_EQ(s.ids.size(), 3u);
  EXPECT_TRUE(s.free_list.empty());
  std::span<const uint32_t> kids = layout_node_children(s, t.root);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[1], t.b);
}

TEST(LayoutStore, InvalidateEmptiesTheCache) {
  LayoutStore s = layout_store_with_capacity(0);
  Tree t = build(s, 1);
  LayoutNode& a = layout_store_node(s, t.a);
  layout_cache_store(a.cache, a.extra, size_request(10), sized(1, 1));
  // A second entry in the other sizing mode makes sure that invalidating clears the slots of both
  // modes, since the whole word is expected to be zero.
  layout_cache_store(a.cache, a.extra, size_request(10, RequestedAxis::kBoth, SizingMode::kContentSize),
                     sized(1, 1));
  const uint32_t nodes[] = {t.a};
  layout_store_invalidate_nodes(s, nodes);
  EXPECT_EQ(a.cache.word, 0u);
  LayoutOutput out;
  EXPECT_FALSE(layout_cache_lookup(a.cache, a.extra, size_request(10), &out));
}

// The store has no nodes, so index 3 is out of range and the call must end the process with this
// message. EXPECT_DEATH runs the statement in a child process and matches the text against its
// error output.
TEST(LayoutStoreDeath, IndexOutOfRange) {
  LayoutStore s = layout_store_with_capacity(0);
  const uint32_t bad[] = {3};
  EXPECT_DEATH(layout_store_invalidate_nodes(s, bad), "index out of bounds");
}

}  // namespace
}  // namespace zarn::layout::store_test
