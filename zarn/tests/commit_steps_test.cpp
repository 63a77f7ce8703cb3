// Single steps of commit apply: unseen presence, landing holds, springs, group opacity, secure
// masks, the summary flags and the window chrome record.
#include <gtest/gtest.h>

#include <cmath>

#include "commit_fixture.h"
#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/el/secure_text.h"
#include "zarn/src/live/live_value.h"
#include "zarn/src/runtime/element_motion/tracks.h"
#include "zarn/src/runtime/element_motion/unseen_presence.h"
#include "zarn/src/runtime/commit/traffic_lights.h"
#include "zarn/src/runtime/commit/unseen_walk.h"

namespace zarn::commit_steps_test {
namespace {

using motion::PropId;
using test::CommitHarness;
using test::keyed;
using test::sized;

// The key makes the paths below start with "root/", which is how the harness looks elements up.
El root_of(std::vector<El> kids) { return keyed(test::column(std::move(kids)), "root"); }

// One new element at the given absolute rectangle, alone in an 400 x 300 viewport.
// One set of buffers for every call, as a commit keeps them, so that left-over state would show.
std::vector<uint8_t> unseen_presence_flags(const UnseenInputs& in) {
  static UnseenBuffers buffers;
  // The result starts with three stale 9s, so the call has to clear or overwrite them: a leftover
  // would show as a wrong value or a wrong length.
  std::vector<uint8_t> unseen{9, 9, 9};
  unseen_presence_flags_into(in, buffers, unseen);
  return unseen;
}

// No old table is given, so the element counts as new. Its node id, 7, differs from its place in
// the table, 0, and the index maps one to the other.
std::vector<uint8_t> unseen_of(ElementRecord r) {
  std::vector<ElementRecord> table;
  table.push_back(std::move(r));
  table[0].node_id = 7;
  IdIndex by_id{{7, 0}};
  UnseenInputs in;
  in.table = table;
  in.by_id = &by_id;
  in.viewport_w = 400;
  in.viewport_h = 300;
  return unseen_presence_flags(in);
}

// The numbers are two corners, left, top, right and bottom, not a position and a size.
ElementRecord at(float x0, float y0, float x1, float y1) {
  ElementRecord r;
  r.abs_rect[0] = x0, r.abs_rect[1] = y0, r.abs_rect[2] = x1, r.abs_rect[3] = y1;
  return r;
}

TEST(UnseenPresence, WhatIsOutOfSightOrTooFaint) {
  EXPECT_EQ(unseen_of(at(10, 10, 50, 50)), std::vector<uint8_t>{0});
  EXPECT_EQ(unseen_of(at(10, 400, 50, 450)), std::vector<uint8_t>{1}) << "below the viewport";

  ElementRecord shadowed = at(10, 320, 50, 360);
  // |x| + |y| + spread + 1.5 blur = 0 + 10 + 2 + 12 = 24 reaches 20 px above its top.
  shadowed.visual.decoration.mut().shadows.push_back(Shadow{0, -10, 8, 2, {0, 0, 0, 1}, 0});
  // The top edge at 320 less a reach of 24 gives 296, which is 4 px inside the 300 px high
  // viewport.
  EXPECT_EQ(unseen_of(shadowed), std::vector<uint8_t>{0}) << "its shadow reaches into view";
  shadowed.visual.decoration.mut().shadows[0].inset = 1;
  EXPECT_EQ(unseen_of(shadowed), std::vector<uint8_t>{1}) << "an inset shadow reaches nowhere";

  ElementRecord faint = at(10, 10, 50, 50);
  // The rectangle is well inside the viewport, so the opacity alone makes this element unseen.
  faint.visual.opacity = 0.0019f;
  EXPECT_EQ(unseen_of(faint), std::vector<uint8_t>{1});
  faint.semantics.mut().loop = std::make_shared<motion::LoopSpec>();
  EXPECT_EQ(unseen_of(faint), std::vector<uint8_t>{0}) << "a looping element is judged at full strength";
}

TEST(UnseenPresence, AClippingParentHidesAndAVisibleChildShowsItsParent) {
  std::vector<ElementRecord> table;
  table.push_back(at(0, 0, 100, 100));
  table[0].visual.decoration.mut().clip_content = 1;
  table.push_back(at(200, 0, 250, 50));  // outside the clip
  // A parent is named by its place in the table, not by its node id; the ids here start at 10, so
  // the two cannot be mixed up unnoticed.
  table[1].parent = 0;
  table.push_back(at(0, 200, 100, 300));  // a parent outside the viewport ...
  table.push_back(at(10, 10, 20, 20));    // ... whose child is inside it
  table[3].parent = 2;
  IdIndex by_id;
  // The inner assignment gives the record its id, and the same id then becomes the key of its
  // index entry.
  for (uint32_t i = 0; i < table.size(); ++i) by_id[table[i].node_id = 10 + i] = i;
  UnseenInputs in;
  in.table = table;
  in.by_id = &by_id;
  in.viewport_w = 400;
  in.viewport_h = 150;
  // Record 1 lies in the viewport but right of its parent's clip, which ends at x = 100, so it is
  // unseen. Record 2 starts at y = 200, below a viewport 150 high, yet counts as seen because its
  // child at 10 to 20 is in sight.
  EXPECT_EQ(unseen_presence_flags(in), (std::vector<uint8_t>{0, 1, 0, 0}));
}

// With the element already in the old table and no hidden flags there is nothing to judge, and the
// answer is an empty list, not a list of zeros. Whoever reads the flags has to take empty as "none
// unseen" before indexing by record.
TEST(UnseenPresence, NothingIsUnseenWhenNothingNewCanBe) {
  std::vector<ElementRecord> old{at(0, 500, 10, 510)};
  old[0].node_id = 3;
  std::vector<ElementRecord> table = old;
  IdIndex by_id{{3, 0}};
  UnseenInputs in;
  in.old_table = old;
  in.table = table;
  in.by_id = &by_id;
  in.viewport_w = 100;
  in.viewport_h = 100;
  EXPECT_TRUE(unseen_presence_flags(in).empty()) << "no new element and nothing hidden last frame";
  // One flag per record of the old table: this one belongs to old[0], which node id 3 links to
  // table[0].
  const std::vector<uint8_t> hidden{1};
  in.hidden = hidden;
  EXPECT_EQ(unseen_presence_flags(in), std::vector<uint8_t>{1}) << "hidden before and out of sight now";
}

// A tree of new elements in a 400 x 300 viewport: each row names its parent (-1: a root), its
// absolute rectangle and whether it clips its content or is anchored elsewhere.
struct TreeRow {
  // The parent is the place of an earlier row in the list, so a parent is listed before its
  // children.
  int parent;
  float x0, y0, x1, y1;
  bool clips = false;
  bool anchored = false;
};

// The tree's table and index, and the walk's inputs over them.
struct TreeTable {
  // Once filled, the inputs hold the address of by_id in this same struct. It must not be copied
  // or moved after that, which is why fill_tree fills one in place and does not return it.
  std::vector<ElementRecord> table;
  IdIndex by_id;
  UnseenInputs in;
};

void fill_tree(TreeTable& t, const std::vector<TreeRow>& rows) {
  for (const TreeRow& row : rows) {
    ElementRecord r = at(row.x0, row.y0, row.x1, row.y1);
    if (row.parent >= 0) r.parent = uint64_t(row.parent);
    if (row.clips) r.visual.decoration.mut().clip_content = 1;
    if (row.anchored) r.semantics.mut().anchor.emplace().anchor_key = "target";
    r.node_id = 100 + t.table.size();
    // Taken before the push, the table's size is the place this record is about to get.
    t.by_id[r.node_id] = uint32_t(t.table.size());
    t.table.push_back(std::move(r));
  }
  // The inputs are set after the last row is in, so that they describe the finished table.
  t.in.table = t.table;
  t.in.by_id = &t.by_id;
  t.in.viewport_w = 400;
  t.in.viewport_h = 300;
}

std::vector<uint8_t> unseen_of_tree(const std::vector<TreeRow>& rows) {
  TreeTable t;
  fill_tree(t, rows);
  return unseen_presence_flags(t.in);
}

// A walk in table order has to restore the outer clip when it leaves a subtree. In the first tree
// two records share the rectangle from x = 150 to 200: the one under the parent clipped at 100 is
// unseen, the one under the root after it is seen.
TEST(UnseenPresence, EachElementSeesTheClipsOfItsOwnAncestorsOnly) {
  struct Case {
    const char* what;
    std::vector<TreeRow> rows;
    std::vector<uint8_t> unseen;
  };
  // In the second tree the clips 0 to 100 and 50 to 300 leave 50 to 100. The child at 10 to 40 is
  // out, the one at 60 to 70 is in, and the grandchild at x = 120 is out although the inner clip
  // alone would show it. In the last tree 0 to 100 and 200 to 300 have nothing in common, so a
  // child from 0 to 400 is unseen despite overlapping both.
  const Case cases[] = {
      {"a sibling after a clipping element sees its parent's clip",
       {{-1, 0, 0, 400, 300}, {0, 0, 0, 100, 100, true}, {1, 150, 0, 200, 50}, {0, 150, 0, 200, 50}},
       {0, 0, 1, 0}},
      {"a clip inside a clip narrows it, for grandchildren too",
       {{-1, 0, 0, 100, 100, true}, {0, 50, 50, 300, 300, true}, {1, 10, 10, 40, 40}, {1, 60, 60, 70, 70},
        {3, 120, 60, 130, 70}},
       {0, 0, 1, 0, 1}},
      {"an anchored element leaves its parent's clip, its children with it",
       {{-1, 0, 0, 100, 100, true}, {0, 200, 0, 250, 50, false, true}, {1, 210, 10, 220, 20}, {0, 200, 0, 250, 50}},
       {0, 0, 0, 1}},
      {"a clip its parent's closes hides even what spans both",
       {{-1, 0, 0, 100, 100, true}, {0, 200, 0, 300, 100, true}, {1, 0, 0, 400, 100}},
       {0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(unseen_of_tree(c.rows), c.unseen) << c.what;
}

// An element hidden last frame, now at `now`, that was drawn at `drawn` (x, y, w, h) and was
// displaced by `sticky` then, and a new child of it at `child`.
std::vector<uint8_t> unseen_after_paint(std::array<float, 4> now, std::array<float, 4> child,
                                        std::array<float, 4> drawn, float sticky, bool sticky_edge_start) {
  // The old table holds node 5 alone, so in the new one record 0 is carried over and record 1,
  // node 6, is new. The hidden flag, drawn rectangle and displacement have one entry each, for
  // that single old record.
  std::vector<ElementRecord> old{at(0, 400, 10, 410)};
  old[0].node_id = 5;
  // The edge is set on the old record, since the displacement was measured against the old table.
  if (sticky_edge_start) old[0].semantics.mut().sticky.emplace().edge = kStickyStart;
  std::vector<ElementRecord> table{at(now[0], now[1], now[2], now[3]), at(child[0], child[1], child[2], child[3])};
  table[0].node_id = 5;
  table[1].node_id = 6;
  table[1].parent = 0;
  IdIndex by_id{{5, 0}, {6, 1}};
  const std::vector<uint8_t> hidden{1};
  const std::vector<std::array<float, 4>> rects{drawn};
  const std::vector<float> displaced{sticky};
  LastPaint paint;
  paint.rects = rects;
  paint.sticky = displaced;
  UnseenInputs in;
  in.old_table = old;
  in.table = table;
  in.by_id = &by_id;
  in.hidden = hidden;
  in.paint = &paint;
  in.has_sticky = true;
  in.viewport_w = 400;
  in.viewport_h = 300;
  return unseen_presence_flags(in);
}

TEST(UnseenPresence, WhereTheElementWasDrawnAndHowFarItStuck) {
  const float nan = std::nanf("");
  // These are corners, while the drawn rectangles in the cases are x, y, width and height: {10,
  // 500, 40, 20} covers y from 500 to 520.
  const std::array<float, 4> below{10, 320, 50, 340}, far_below{10, 600, 50, 620}, in_sight{10, 10, 50, 50};
  struct Case {
    const char* what;
    std::array<float, 4> now, child, drawn;
    float sticky;
    bool start_edge;
    std::vector<uint8_t> unseen;
  };
  // The drawn rectangle speaks for the element itself and not for its new child, which stays
  // unseen in the second case. A displacement of -100 moves 320 to 340 up to 220 to 240, inside
  // the 300 px viewport, and carries the child along; with the start edge the same number acts
  // sideways and both stay below.
  const Case cases[] = {
      {"out of sight, drawn out of sight", below, far_below, {10, 500, 40, 20}, 0, false, {1, 1}},
      {"out of sight now, drawn in sight", below, far_below, {10, 10, 40, 20}, 0, false, {0, 1}},
      {"in sight, a drawn rectangle of NaNs changes nothing", in_sight, far_below, {nan, nan, nan, nan}, 0, false,
       {0, 1}},
      {"out of sight, a drawn rectangle of NaNs changes nothing", below, far_below, {nan, nan, nan, nan}, 0, false,
       {1, 1}},
      {"stuck 100 px up: it and its child reach into sight", below, below, {10, 500, 40, 20}, -100, false, {0, 0}},
      {"stuck sideways: the vertical reach stays", below, below, {10, 500, 40, 20}, -100, true, {1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unseen_after_paint(c.now, c.child, c.drawn, c.sticky, c.start_edge), c.unseen) << c.what;
}

// The walk the element pass takes, asked element by element from `first` on, against the whole.
void expect_walk_answers_as_whole(const std::vector<TreeRow>& rows, size_t first, const char* what) {
  // A first element above 0 is asked about without its ancestors having been asked before, so the
  // walk has to work out their clips by itself. The whole answer is computed with other buffers,
  // so the two runs share no state.
  TreeTable t;
  fill_tree(t, rows);
  const std::vector<ElementRecord>& table = t.table;
  const UnseenInputs& in = t.in;
  const std::vector<uint8_t> whole = unseen_presence_flags(in);
  UnseenBuffers buffers;
  std::vector<uint8_t> bytes;
  UnseenWalk walk;
  ASSERT_TRUE(unseen_walk_begin(walk, in, buffers, bytes)) << what;
  for (size_t i = first; i < table.size(); ++i) EXPECT_EQ(unseen_walk_at(walk, i), whole[i] != 0) << what << " " << i;
}

TEST(UnseenPresence, TheWalkAsFarAsAskedAnswersAsTheWholeWalk) {
  // A parent out of sight whose only child in sight lies many records on.
  std::vector<TreeRow> deep{{-1, 0, 0, 400, 300}, {0, 0, 400, 100, 500}};
  // These become records 2 to 41, all below the viewport. The one in sight is record 42, a child
  // of 41 and so a grandchild of 1: asked about record 1, the walk has to look 41 places ahead.
  for (int k = 0; k < 40; ++k) deep.push_back({1, 0, 400, 10, 410});
  deep.push_back({41, 10, 10, 20, 20});
  // Record 43 hangs from the root again, so a look-ahead that ran past the end of record 1's
  // subtree would meet it.
  deep.push_back({0, 0, 400, 10, 410});
  expect_walk_answers_as_whole(deep, 0, "from the root");
  expect_walk_answers_as_whole(deep, 1, "from the parent");
  expect_walk_answers_as_whole(deep, 30, "from within");
  // Rows of two, most out of sight, as a long list lies.
  std::vector<TreeRow> rows{{-1, 0, 0, 400, 300, true}};
  // Rows are 24 px high. Row 12, from 288 to 312, is the last to reach into the 300 px viewport;
  // rows 13 to 59 lie below it.
  for (int k = 0; k < 60; ++k) {
    const float y = 24.0f * float(k);
    rows.push_back({0, 0, y, 400, y + 24});
    // The size is read before this push, so size - 1 is the row pushed just above, the parent of
    // this label-sized child.
    rows.push_back({int(rows.size()) - 1, 4, y + 4, 100, y + 20});
  }
  expect_walk_answers_as_whole(rows, 1, "a list");
}

// A table of `parents` (-1: a root), longer than a few words of flag bytes.
std::vector<ElementRecord> table_of(const std::vector<int>& parents) {
  // Records get a parent and no id, because the marking tested here works by place in the table.
  std::vector<ElementRecord> table(parents.size());
  for (size_t i = 0; i < parents.size(); ++i)
    if (parents[i] >= 0) table[i].parent = uint64_t(parents[i]);
  return table;
}

TEST(LastPaintMarks, AncestorsAcrossTheTableAndWhatWasHidden) {
  // 0 holds 1..19 as a chain through 1, 9 and 17; 20 is a root of its own with a child 21.
  std::vector<int> parents(22, 0);
  // Every record starts as a child of 0, and the lines below re-hang a few. From 19 the way up is
  // 18, 17, 9, 1, 0, which crosses all the eight-byte groups of the 22 flags.
  parents[0] = -1;
  parents[9] = 1, parents[17] = 9, parents[18] = 17, parents[19] = 18;
  parents[20] = -1, parents[21] = 20;
  const std::vector<ElementRecord> table = table_of(parents);
  struct Case {
    const char* what;
    std::vector<size_t> marked;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"a leaf deep in the table marks its chain up", {19}, {0, 1, 9, 17, 18, 19}},
      {"a leaf of the second root", {21}, {20, 21}},
      {"one in each word", {3, 12, 21}, {0, 3, 12, 20, 21}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> marks(table.size(), 0), expected(table.size(), 0);
    for (size_t m : c.marked) marks[m] = 1;
    for (size_t m : c.expected) expected[m] = 1;
    // The marks are both input and result: the given ones stay and their ancestors are added.
    // Marks on 3, 12 and 21 add 0 for the first two and 20 for the last.
    mark_ancestors(table, marks);
    EXPECT_EQ(marks, expected) << c.what;
  }

  // Painted: 0, 1 and 19; 18 was painted too faint to see. Hidden: whatever has nothing drawn
  // below it, is too faint, or lies under a hidden one.
  std::vector<uint8_t> painted(table.size(), 0);
  // Record 19 was painted, so the records above it have something drawn below them, which keeps 9
  // and 17 from being hidden though they were not painted themselves.
  painted[0] = painted[1] = painted[19] = 1;
  std::vector<float> opacity(table.size(), 1.0f);
  opacity[18] = 0.001f;
  std::vector<uint8_t> expected(table.size(), 1);
  // Record 18 is on that chain but too faint, so it stays hidden, and so does 19 below it even
  // though it was painted. The rest have nothing drawn at or below them.
  expected[0] = expected[1] = expected[9] = expected[17] = 0;
  EXPECT_EQ(tracks_mark_hidden(table, painted, opacity, true, true), expected);
  // With this flag off the answer is empty, not a list of zeros or ones.
  EXPECT_TRUE(tracks_mark_hidden(table, painted, opacity, false, true).empty()) << "nothing painted since";
}

TEST(LandingHold, AWidthChangeOfHalfAPixelHoldsTheSubtree) {
  for (float grow : {0.4f, 0.5f}) {
    // The view captures the width by reference, so assigning to it changes what the next commit
    // builds.
    float width = 100;
    CommitHarness h([&] {
      El card = keyed(sized(width, 40), "card");
      card.visual.decoration.mut().motion.landing_hold = 1;
      card = el_child(std::move(card), keyed(sized(20, 20), "label"));
      return root_of({keyed(sized(-1, 10), "top"), std::move(card)});
    });
    h.commit();
    // Two commits at width 100 come first, so growth is the one difference the third sees.
    h.commit();
    width = 100 + grow;
    h.commit();
    const bool held = h.cs.held_nodes.count(h.id("root/card")) && h.cs.held_nodes.count(h.id("root/card/label"));
    // Both 100 and 100.5 are exact as floats, so the second pass meets the limit of half a pixel
    // exactly and shows that the limit itself holds.
    EXPECT_EQ(held, grow >= 0.5f) << grow;
  }
}

TEST(CommitSprings, AQuickElementShortensItsHorizontalSpring) {
  float x = 0;
  CommitHarness h([&] {
    // The spacer comes first in the row: growing it from 0 to 50 pushes "a" to the right, which
    // gives its frame a horizontal change to animate.
    El spacer = sized(x, 10);
    El a = test::with_spring(keyed(sized(30, 10), "a"), 2.0f, 0.0f);
    a.flags |= kElQuickSpring;
    El row = keyed(el_children(El{}, {std::move(spacer), std::move(a)}), "row");
    return root_of({std::move(row)});
  });
  h.commit();
  x = 50;
  h.commit();
  // This has to be an ASSERT: the track looked up below is dereferenced, which needs it to exist.
  ASSERT_TRUE(h.live("root/row/a", PropId::Frame));
  const motion::MotionStore& s = h.cs.scene.store;
  const uint32_t lane = s.first_lane[*h.track("root/row/a", PropId::Frame)];
  EXPECT_FLOAT_EQ(s.last_transitions[lane].param, 1.56f) << "2 s x 0.78 on the horizontal lane";
}

// Half of 0.1 would be 0.05 and is raised to 0.1; half of 1.0 is 0.5 and stays.
TEST(CommitSprings, TextColourTakesHalfTheColourSpringAtLeastATenth) {
  for (float duration : {0.1f, 1.0f}) {
    Color c{1, 1, 1, 1};
    CommitHarness h([&] {
      El t = keyed(text_from_str("words"), "t");
      t.text.mut().color = c;
      return root_of({test::with_spring(std::move(t), duration, 0.3f)});
    });
    h.commit();
    c = {0, 0, 0, 1};
    h.commit();
    ASSERT_TRUE(h.live("root/t", PropId::TextColor));
    const motion::MotionStore& s = h.cs.scene.store;
    const uint32_t lane = s.first_lane[*h.track("root/t", PropId::TextColor)];
    EXPECT_FLOAT_EQ(s.last_transitions[lane].param, duration == 0.1f ? 0.1f : 0.5f) << duration;
  }
}

TEST(CommitProperties, GroupOpacityReturnsToOneThenLetsItsTrackGo) {
  std::optional<float> group = 0.5f;
  CommitHarness h([&] {
    El a = keyed(sized(10, 10), "a");
    a.visual.decoration.mut().motion.group_opacity = group;
    return root_of({std::move(a)});
  });
  h.commit();
  ASSERT_TRUE(h.track("root/a", PropId::GroupRest)) << "set at once on the first commit";
  // With no group opacity declared, the element heads back to 1 on its existing track, and the
  // flag marks that journey until it ends.
  group.reset();
  h.commit();
  EXPECT_TRUE(h.live("root/a", PropId::GroupRest));
  EXPECT_EQ(h.find("root/a")->group_opacity_returning, 1) << "returning to 1";
  // The clock moves only through frame(), and 120 frames make 2 s, enough for the return to
  // settle. The commit that follows is the one expected to find it at rest and clear the flag.
  for (int i = 0; i < 120; ++i) h.frame();
  h.commit();
  EXPECT_FALSE(h.track("root/a", PropId::GroupRest)) << "at rest at 1: removed";
  EXPECT_EQ(h.find("root/a")->group_opacity_returning, 0);
}

// A look value back at its rest animates the track it left there: the step finds that track
// among the node's listed ones, and a miss would leave the old target standing.
TEST(CommitProperties, ALookValueBackAtRestTakesItsTrackThere) {
  // The setter is a plain function pointer, so the lambdas in the cases cannot capture anything;
  // the value reaches them as an argument.
  struct Case {
    const char* what;
    PropId prop;
    void (*set)(MotionLook&, float);
  };
  const Case cases[] = {
      {"rotation", PropId::Rotation, [](MotionLook& l, float v) { l.rotation = v; }},
      {"blur", PropId::Blur, [](MotionLook& l, float v) { l.blur = v; }},
      {"offset", PropId::Offset, [](MotionLook& l, float v) { l.offset = {v, 0}; }},
  };
  for (const Case& c : cases) {
    float value = 0.5f;
    CommitHarness h([&] {
      El a = keyed(sized(10, 10), "a");
      c.set(a.visual.decoration.mut().motion, value);
      return root_of({std::move(a)});
    });
    h.commit();
    ASSERT_TRUE(h.track("root/a", c.prop)) << c.what << ": set on the first commit";
    value = 0;
    h.commit();
    const motion::NodeId id = h.node("root/a");
    // An offset has two components and needs its own lookup. If it has no target, the fallback of
    // {1, 1} yields 1 and the check against 0 fails; for the other properties an empty optional
    // fails it in the same way.
    const std::optional<float> target =
        c.prop == PropId::Offset
            ? std::optional<float>(motion::store_final_target_vec2(h.cs.scene, id, c.prop).value_or(motion::Vec2{1, 1}).x)
            : motion::store_final_target_f32(h.cs.scene, id, c.prop);
    EXPECT_EQ(target, std::optional<float>(0.0f)) << c.what;
  }
}

TEST(SecureText, TheMaskHidesLengthAndWipesTheOldText) {
  Cow<TextContent> t;
  t.mut().text = "a password that is longer than the mask is";
  t.mut().secure = 1;
  t.mut().wrap_a = 1;
  t.mut().spans.resize(2);
  // Pointer and capacity are noted before masking, so that the same memory can be inspected
  // afterwards.
  const char* buffer = t.get()->text.data();
  const size_t capacity = t.get()->text.capacity();
  mask_secure_text(t);
  EXPECT_EQ(t.get()->text, secure_bullets(12));
  EXPECT_EQ(t.get()->text.data(), buffer) << "masked in place";
  // Twelve bullets of three UTF-8 bytes fill bytes 0 to 35 and the terminator takes 36. The old
  // text had 42 bytes, so its tail would still stand from 37 on if the mask were merely written
  // over its start.
  for (size_t i = 37; i < capacity; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_TRUE(t.get()->spans.empty());
  EXPECT_EQ(t.get()->wrap_a, 0) << "the mask is one line";

  // Nothing to hide gives no bullets: the fixed mask of twelve applies to non-empty text.
  Cow<TextContent> empty;
  empty.mut().secure = 1;
  mask_secure_text(empty);
  EXPECT_EQ(empty.get()->text, "") << "an empty secret stays empty";

  EditState e;
  e.secure = 1;
  e.reveal = 1;
  // Six bytes but five characters, since the accented one takes two, so counting bytes would give
  // one bullet too many.
  e.text = "h\xC3\xA9llo";
  EXPECT_EQ(secure_display_text(e), "h\xC3\xA9llo");
  // Concealing does more than switch off the reveal flag: it replaces the stored text itself with
  // the bullets.
  edit_conceal_secure(e);
  EXPECT_EQ(e.reveal, 0);
  EXPECT_EQ(e.text, secure_bullets(5)) << "a bullet per character";
}

TEST(CommitFinish, AnEmptyTableSummarisesToNothing) {
  bool empty = false;
  CommitHarness h([&] {
    if (empty) return El{};
    El a = keyed(sized(10, 10), "a");
    a.tail_flags = kTailCacheLayer | kTailDetached;
    a.visual.decoration.mut().motion.stacking_order = 2;
    return root_of({std::move(a)});
  });
  h.commit();
  EXPECT_EQ(h.cs.summary.has_cache_layers, 1);
  EXPECT_EQ(h.cs.summary.any_flag_bit5, 1);
  EXPECT_EQ(h.cs.summary.has_stacking_order, 1);
  EXPECT_TRUE(h.cs.frame_index_tree);
  // The entry is put in by hand for an element that is about to leave, to show that commits of the
  // empty view drop it too.
  h.cs.travel.push_back({h.id("root/a"), {}});
  empty = true;
  h.in.layout_level = 2;
  h.commit();
  h.commit();
  // The whole record is compared with a default one, so a flag left standing from the first commit
  // fails here, whichever it is.
  EXPECT_EQ(h.cs.summary, SummaryFlags{});
  EXPECT_TRUE(h.cs.travel.empty());
}

// The walks after a commit that look for dismiss handlers, live values, fields or a hover look
// that follows the focus ring pass over a table whose summary found none: each is noted wherever
// it stands, and alone.
TEST(CommitFinish, TheSummaryNotesDismissHandlersLiveValuesAndFields) {
  struct Case {
    const char* name;
    // A plain function pointer again, so each lambda builds what it needs without captures.
    void (*give)(El&);
    std::array<uint8_t, 4> want;  // dismiss, live, fields, focus-ring hover
  };
  const Case cases[] = {
      {"plain", [](El&) {}, {0, 0, 0, 0}},
      {"dismiss handler",
       [](El& e) { e.handlers.mut().dismiss = DismissHandler{Handler::make([](Cx&, const Interaction&) {}), 0, false}; },
       {1, 0, 0, 0}},
      {"live binding",
       [](El& e) {
         LiveBinding b;
         b.live = std::make_shared<LiveValue>();
         e.props.mut().live_bindings.push_back(std::move(b));
       },
       {0, 1, 0, 0}},
      {"field", [](El& e) { e.props.mut().edit_state = Box<EditState>(EditState{}); }, {0, 0, 1, 0}},
      {"hover look following the focus ring", [](El& e) { e.visual.decoration.mut().hover_follows_focus_ring = 1; },
       {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    // The marked element is either the root's first child or the last one in a nested column, so a
    // scan that stops early or stays at the top level misses one of the two.
    for (const bool deep : {false, true}) {
      CommitHarness h([&] {
        El a = keyed(sized(10, 10), "a");
        c.give(a);
        El b = keyed(sized(10, 10), "b");
        if (deep) return root_of({keyed(sized(10, 10), "x"), keyed(test::column({std::move(b), std::move(a)}), "y")});
        return root_of({std::move(a), std::move(b)});
      });
      h.commit();
      const SummaryFlags& s = h.cs.summary;
      // All four flags are compared together, which also catches a feature that raises a flag
      // other than its own.
      EXPECT_EQ((std::array<uint8_t, 4>{s.has_dismiss, s.has_live, s.has_edit_states, s.has_focus_ring_hover}), c.want)
          << c.name << (deep ? ", last in a nested column" : ", first");
    }
  }
}

TEST(CommitFinish, AChangedChromeRecordMovesTheTrafficLights) {
  CommitHarness h([] { return root_of({}); });
  h.cs.titlebar.light_mode = 1;
  h.cs.titlebar.light_position = 12;
  // The caption height is what makes the incoming chrome record differ from the stored one and
  // sets off the new inset.
  h.in.chrome.caption_height = 30.0f;
  h.commit();
  EXPECT_EQ(h.cs.titlebar.light_inset, 72.0f) << "12 + 46 + 14";
  EXPECT_EQ(h.cs.rebuild_requested, 1);
  EXPECT_EQ(h.cs.chrome_changed, 1);
  // This flag is lowered by hand so that a second raise would show. The rebuild request is not, so
  // the next commit has to clear that one itself.
  h.cs.chrome_changed = 0;
  h.commit();
  EXPECT_EQ(h.cs.rebuild_requested, 0) << "the same record asks nothing";
  EXPECT_EQ(h.cs.chrome_changed, 0);
}

// What a window declares of the desktop's buttons sets the room its title bar keeps for them,
// by the same rule a changed chrome record follows.
TEST(TitlebarLights, TheDeclaredButtonsGiveTheInsetAtOnce) {
  struct Case {
    const char* name;
    std::optional<std::array<float, 2>> position;
    bool over_content;
    uint8_t mode;
    float inset;
  };
  // A declared place wins over lying above the content, and its x alone counts: 20 + 60 = 80 and
  // 12 + 60 = 72, where 60 is the 46 + 14 of the chrome test. With no place of its own, lying over
  // the content gives 67.
  const Case cases[] = {
      {"none declared", std::nullopt, false, 0, 0},
      {"over the content, the desktop's place", std::nullopt, true, 0, 67},
      {"a place of its own", std::array<float, 2>{20, 10}, false, 1, 80},
      {"a place of its own over the content", std::array<float, 2>{12, 4}, true, 1, 72},
  };
  for (const Case& c : cases) {
    TitlebarChrome t;
    // The return value says whether anything changed. A fresh record has an inset of 0, so
    // declaring nothing changes nothing.
    EXPECT_EQ(titlebar_lights_declare(t, c.position, c.over_content), c.inset != 0) << c.name;
    EXPECT_EQ(t.light_mode, c.mode) << c.name;
    EXPECT_EQ(t.light_inset, c.inset) << c.name;
    // The stored mode, position and flag must be enough to compute the same inset again, or a
    // later chrome change would move the buttons' room.
    EXPECT_EQ(traffic_light_inset(t.light_mode, t.light_position, t.light_flag), c.inset) << c.name;
    EXPECT_FALSE(titlebar_lights_declare(t, c.position, c.over_content)) << c.name << ": the same again changes nothing";
  }
  // The same declaration leaves the first case above at 0; here mode 2 makes it have no effect and
  // 67 stays.
  TitlebarChrome fixed;
  fixed.light_mode = 2;
  fixed.light_inset = 67;
  EXPECT_FALSE(titlebar_lights_declare(fixed, std::nullopt, false)) << "a fixed mode keeps its inset";
  EXPECT_EQ(fixed.light_inset, 67.0f);
}

}  // namespace
}  // namespace zarn::commit_steps_test
