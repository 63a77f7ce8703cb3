// Random changes, then a relayout, must give exactly the rectangles of a layout from scratch of
// the same tree: through the standalone tree and through the node store. A cache that answers
// for another input, or forgets the children's layouts of the answer it gives, shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn-layout/src/engine/standalone.h"
#include "zarn-layout/src/store_tree.h"
#include "zarn-layout/src/style/convert.h"

namespace zarn::layout::relayout_differential_test {
namespace {

// Keeps a Model as the one true description of a tree, next to a standalone tree and a node store
// that live through many rounds of changes. In each round random_change edits the model and the
// kept standalone tree together, while the store learns of the changes by syncing from the model.
// Both are laid out again and compared, item by item, with a new tree and a new store built from
// the same model. The comparison relies on item i being node i, so items are only ever appended.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The tree both layouts are made from. Items are never erased: a removed item is only
// unlinked, so that item i is node i of the standalone tree.
struct Item {
  // Names the item in the store across passes, where its node index may differ from its index
  // here.
  uint64_t id = 0;
  FullStyle style;
  bool text = false;
  // Stays 0 for containers. A text gets a new key whenever its words change, which is how the
  // store can tell that it must be measured again.
  uint64_t text_key = 0;
  std::vector<Size<float>> words;
  std::vector<uint32_t> children;
  // Still set after a removal, so it does not prove that the item is in the tree; linked() checks
  // that.
  uint32_t parent = kNone;
};

struct Model {
  std::vector<Item> items;
  uint64_t next_id = 1;
  uint64_t next_text_key = 1;
  Size<AvailableSpace> view{AvailableSpace::definite(400), AvailableSpace::definite(300)};
};

Dimension random_dim(std::mt19937& g) {
  switch (g() % 5) {
    case 0: return Dimension::length(float(g() % 160));
    case 1: return Dimension::percent(float(g() % 100) / 100.0f);
    default: return Dimension::automatic();
  }
}

FullStyle random_relayout_style(std::mt19937& g) {
  FullStyle s;
  s.position = g() % 10 == 0 ? Position::kAbsolute : Position::kRelative;
  // Six draws in ten give flex, two give block and two give grid.
  const uint32_t d = g() % 10;
  s.display = d < 6 ? Display::kFlex : d < 8 ? Display::kBlock : Display::kGrid;
  s.flex_direction = FlexDirection(g() % 4);
  s.flex_wrap = FlexWrap(g() % 2);
  s.size = {random_dim(g), random_dim(g)};
  if (g() % 4 == 0) s.min_size.width = Dimension::length(float(g() % 40));
  if (g() % 4 == 0) s.max_size.height = Dimension::length(float(40 + g() % 100));
  s.flex_grow = float(g() % 3);
  s.flex_shrink = float(g() % 2);
  if (g() % 3 == 0) s.flex_basis = random_dim(g);
  s.align_items.keyword = ItemAlign(g() % 8);
  s.justify_content.keyword = ContentAlign(g() % 8);
  s.padding.left = LengthPercentage::length(float(g() % 6));
  // A percentage padding resolves against the width of the containing block even at the top, so a
  // change of width also moves things vertically.
  s.padding.top = g() % 4 ? LengthPercentage::length(float(g() % 6))
                          : LengthPercentage::percent(0.05f);
  s.margin.top = LengthPercentageAuto::length(float(g() % 5));
  s.gap = {LengthPercentage::length(float(g() % 5)), LengthPercentage::length(float(g() % 5))};
  if (g() % 6 == 0) s.aspect_ratio = 0.5f + float(g() % 4) * 0.5f;
  if (s.display == Display::kGrid) {
    s.grid_template_columns = {TrackListEntry::single(TrackSize::fr(1.0f)),
                               TrackListEntry::single(TrackSize::automatic())};
  }
  return s;
}

std::vector<Size<float>> random_words(std::mt19937& g) {
  std::vector<Size<float>> w(1 + g() % 5);
  for (Size<float>& s : w) s = {float(5 + g() % 60), float(8 + g() % 8)};
  return w;
}

// Appends an item and puts it among the parent's children at the given position, or at the end if
// there are fewer. The parent must be a container. The first item has no parent, so it cannot
// become a text and can always take children.
uint32_t add_item(Model& m, std::mt19937& g, uint32_t parent, size_t position) {
  Item it;
  it.id = m.next_id++;
  it.style = random_relayout_style(g);
  it.parent = parent;
  if (parent != kNone && g() % 3 == 0) {
    it.text = true;
    it.text_key = m.next_text_key++;
    it.words = random_words(g);
  }
  const uint32_t index = uint32_t(m.items.size());
  m.items.push_back(std::move(it));
  if (parent != kNone) {
    // This reference is taken only after the push_back above, which may move all the items to new
    // memory.
    std::vector<uint32_t>& kids = m.items[parent].children;
    kids.insert(kids.begin() + ptrdiff_t(std::min(position, kids.size())), index);
  }
  return index;
}

// Climbs to the root and checks at each step that the parent still lists the item. An item under a
// removed ancestor is thus out of the tree too, although its own parent still lists it.
bool linked(const Model& m, uint32_t i) {
  while (m.items[i].parent != kNone) {
    const std::vector<uint32_t>& kids = m.items[m.items[i].parent].children;
    if (std::find(kids.begin(), kids.end(), i) == kids.end()) return false;
    i = m.items[i].parent;
  }
  return i == 0;
}

// A random container of the tree: linked and not a text.
uint32_t random_container(const Model& m, std::mt19937& g) {
  // The loop ends because item 0 always qualifies: it is not a text and is never removed.
  for (;;) {
    uint32_t i = uint32_t(g() % m.items.size());
    if (!m.items[i].text && linked(m, i)) return i;
  }
}

uint32_t random_linked(const Model& m, std::mt19937& g, bool text_only) {
  // The tree may hold no linked text at all, so the search gives up after 1000 draws and the
  // caller has to expect kNone.
  for (int tries = 0; tries < 1000; ++tries) {
    uint32_t i = uint32_t(g() % m.items.size());
    if (linked(m, i) && (!text_only || m.items[i].text)) return i;
  }
  return kNone;
}

// The standalone tree of the model, node i for item i.
void standalone_of(const Model& m, StandaloneTree& t) {
  // Replaces every node, so no cache or layout survives. Removed items get a node as well, which
  // keeps the indexes equal.
  t.nodes.assign(m.items.size(), StandaloneNode{});
  for (size_t i = 0; i < m.items.size(); ++i) {
    t.nodes[i].style = m.items[i].style;
    t.nodes[i].children = m.items[i].children;
    t.nodes[i].measured = m.items[i].text;
    t.nodes[i].words = m.items[i].words;
    t.nodes[i].parent = m.items[i].parent;
  }
}

// One build pass of the model into the store, bottom-up as the tree build syncs.
SyncResult sync_item(LayoutStore& s, const Model& m, uint32_t i) {
  // Marks where this item's children begin on the stack shared by the whole recursion. A child is
  // pushed only once its own subtree is synced, and the mark tells the store which entries belong
  // to this item.
  const size_t start = s.child_stack.size();
  bool children_changed = false;
  for (uint32_t c : m.items[i].children) {
    SyncResult r = sync_item(s, m, c);
    // The child is synced before its flag is merged, so every child is visited even when an
    // earlier one has already changed.
    children_changed |= r.changed;
    s.child_stack.push_back(r.node);
  }
  const Item& it = m.items[i];
  return layout_store_sync_node(s, it.id, i, pack_layout_style(it.style), it.text, it.text_key,
                                false, start, children_changed);
}

// The returned function holds pointers to the words inside the model, so it must not be used after
// the model changes; store_layout makes a new one for each layout. Looking up a key that was
// replaced throws, so a store that missed a text change does not go unnoticed.
StoreMeasureFn measure_of(const Model& m) {
  std::unordered_map<uint64_t, const std::vector<Size<float>>*> words;
  for (const Item& it : m.items) {
    if (it.text) words[it.text_key] = &it.words;
  }
  return [words](uint32_t, uint64_t key, Size<OptF> known, Size<AvailableSpace> avail) {
    return words_measure(*words.at(key), known, avail);
  };
}

// Syncs the whole model between the begin and end of a pass, and only then computes. The root's
// node index is taken from this sync instead of being remembered from an earlier pass.
uint32_t store_layout(LayoutStore& s, const Model& m) {
  layout_store_begin_pass(s);
  const uint32_t root = sync_item(s, m, 0).node;
  layout_store_end_pass(s);
  layout_store_compute(s, root, m.view, measure_of(m));
  return root;
}

struct Rect4 {
  float x, y, w, h;
  // Compares the floats exactly, with no tolerance: both layouts run the same arithmetic on the
  // same input.
  bool operator==(const Rect4&) const = default;
};

std::string describe(const Rect4& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

void expect_same_rects(const Model& m, const std::vector<Rect4>& got,
                       const std::vector<Rect4>& want, const std::string& where) {
  for (size_t i = 0; i < m.items.size(); ++i) {
    // Removed items are skipped because a kept tree may still hold their old rectangles, which a
    // new one does not have.
    if (!linked(m, uint32_t(i))) continue;
    ASSERT_EQ(got[i], want[i]) << where << ", item " << i << ": " << describe(got[i])
                               << " instead of " << describe(want[i]);
  }
}

std::vector<Rect4> standalone_rects(const StandaloneTree& t) {
  std::vector<Rect4> r;
  for (const StandaloneNode& n : t.nodes) {
    r.push_back({n.layout.location.x, n.layout.location.y, n.layout.size.width,
                 n.layout.size.height});
  }
  return r;
}

std::vector<Rect4> store_rects(const LayoutStore& s, const Model& m) {
  // An item the store does not know keeps a width of -1, which no layout gives, so a linked item
  // missing from just one of the two stores fails the comparison.
  std::vector<Rect4> r(m.items.size(), Rect4{-1, -1, -1, -1});
  for (size_t i = 0; i < m.items.size(); ++i) {
    auto it = s.ids.find(m.items[i].id);
    if (it == s.ids.end()) continue;
    const LayoutResult& res = s.nodes[it->second].result;
    r[i] = {res.x, res.y, res.width, res.height};
  }
  return r;
}

// Applies one random change to the model and to the retained standalone tree.
void random_change(Model& m, StandaloneTree& t, std::mt19937& g) {
  // Each case that touches an item changes the model, copies the change to the kept tree and marks
  // the nearest node affected. Leaving out any of these steps would make the two trees differ for
  // reasons other than the cache.
  switch (g() % 6) {
    case 0: {  // a width
      uint32_t i = random_linked(m, g, false);
      m.items[i].style.size.width = random_dim(g);
      t.nodes[i].style = m.items[i].style;
      standalone_mark_dirty(t, i);
      break;
    }
    case 1: {  // a text
      uint32_t i = random_linked(m, g, true);
      if (i == kNone) break;
      m.items[i].words = random_words(g);
      m.items[i].text_key = m.next_text_key++;
      t.nodes[i].words = m.items[i].words;
      standalone_mark_dirty(t, i);
      break;
    }
    case 2: {  // display none and back
      uint32_t i = random_linked(m, g, false);
      if (i == 0) break;
      FullStyle& s = m.items[i].style;
      // A block or grid item comes back as flex, so hiding and showing it can also change how it
      // lays out its children.
      s.display = s.display == Display::kNone ? Display::kFlex : Display::kNone;
      t.nodes[i].style = s;
      standalone_mark_dirty(t, i);
      break;
    }
    case 3: {  // an insertion
      uint32_t parent = random_container(m, g);
      uint32_t i = add_item(m, g, parent, g() % 4);
      // add_item has just appended to the model, so adding one node here gives it the same index
      // i.
      t.nodes.emplace_back();
      t.nodes[i].style = m.items[i].style;
      t.nodes[i].measured = m.items[i].text;
      t.nodes[i].words = m.items[i].words;
      t.nodes[i].parent = parent;
      // The whole list is copied because add_item chose the place of the new child.
      t.nodes[parent].children = m.items[parent].children;
      standalone_mark_dirty(t, parent);
      break;
    }
    case 4: {  // a removal
      uint32_t i = random_linked(m, g, false);
      if (i == 0) break;
      uint32_t parent = m.items[i].parent;
      std::vector<uint32_t>& kids = m.items[parent].children;
      // The item was found linked, so its parent's list is sure to contain it. The item itself
      // stays in the model.
      kids.erase(std::find(kids.begin(), kids.end(), i));
      t.nodes[parent].children = kids;
      standalone_mark_dirty(t, parent);
      break;
    }
    default: {  // the viewport
      // Widths run from 150 to 549. No node is marked dirty, so the caches have to notice the new
      // available space by themselves.
      m.view.width = AvailableSpace::definite(float(150 + g() % 400));
      break;
    }
  }
}

Model random_model(std::mt19937& g) {
  Model m;
  // The root has to exist before random_container is called, since that draws an index modulo the
  // number of items.
  add_item(m, g, kNone, 0);
  m.items[0].style.display = Display::kFlex;
  const int count = 10 + int(g() % 40);
  for (int i = 0; i < count; ++i) add_item(m, g, random_container(m, g), g() % 8);
  return m;
}

TEST(RelayoutDifferential, RandomChangesLayOutAsAFreshTree) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 g(seed * 7919u);
    Model m = random_model(g);
    StandaloneTree kept;
    standalone_of(m, kept);
    LayoutTree kept_tree = standalone_layout_tree(kept);
    compute_root_layout(kept_tree, 0, m.view);
    LayoutStore store = layout_store_with_capacity(0);
    store_layout(store, m);

    for (int round = 0; round < 40; ++round) {
      const int changes = 1 + int(g() % 3);
      // One to three changes come before each layout, so marks from several places can be pending
      // at once.
      for (int c = 0; c < changes; ++c) random_change(m, kept, g);
      const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round);

      kept_tree = standalone_layout_tree(kept);
      compute_root_layout(kept_tree, 0, m.view);
      StandaloneTree fresh;
      standalone_of(m, fresh);
      compute_root_layout(standalone_layout_tree(fresh), 0, m.view);
      const std::vector<Rect4> want = standalone_rects(fresh);
      // A fatal assertion leaves only the helper it is in; this wrapper makes it end the test as
      // well.
      ASSERT_NO_FATAL_FAILURE(expect_same_rects(m, standalone_rects(kept), want, where + " (standalone)"));

      store_layout(store, m);
      LayoutStore scratch = layout_store_with_capacity(0);
      store_layout(scratch, m);
      // The store is compared with a new store, not with the standalone result, so this checks
      // reuse alone and not whether the two routes agree.
      ASSERT_NO_FATAL_FAILURE(
          expect_same_rects(m, store_rects(store, m), store_rects(scratch, m), where + " (store)"));
      ASSERT_TRUE(store.dirty_list.empty()) << "a layout clears the marks";
    }
  }
}

}  // namespace
}  // namespace zarn::layout::relayout_differential_test
