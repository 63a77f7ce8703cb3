// Sticking to the bottom: the content end from live children, pinning at the end, following the
// end, the chase of a shrinking stack, holds that suppress pinning, and the growth follow.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "runtime_fixture.h"
#include "zarn/src/runtime/scroll/bottom.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/elements/unseen_fields.h"
#include "zarn/src/runtime/scroll/subtree_ends.h"

namespace zarn::scroll_bottom_test {
namespace {

bool pinned(const ScrollState& s) { return scroll_pinned(s); }

// root > list (a 600 px viewport) with children added by the tests.
struct Chat {
  test::RuntimeFixture f;
  uint32_t root, list;
  explicit Chat(uint8_t setting = 1) {
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    list = f.viewport(f.add(root, "list", {0, 0, 800, 600}), setting);
    f.scroll_state(list);
  }
  uint32_t child(float y0, float y1) { return f.add(list, std::nullopt, {0, y0, 800, y1}); }
  ScrollState& s() { return f.scroll_state(list); }
  double max_offset() { return viewport_max_offset(f.scroll, f.scroll_tables(), list); }
  bool update(float dt = 1.0f / 60) {
    return scroll_offsets_update(f.scroll, f.scroll_tables(), nullptr, dt);
  }
};

TEST(ScrollBottom, ContentEndFromLiveChildren) {
  Chat c;
  EXPECT_EQ(c.max_offset(), -600);  // nothing in it
  c.update();
  EXPECT_EQ(c.s().max_offset, 0);

  const uint32_t a = c.child(0, 900);
  const uint32_t b = c.child(900, 1300);
  const uint32_t late = c.child(1300, 5000);
  c.f.detach(late);  // not committed yet: not content, however low it lies
  EXPECT_EQ(c.max_offset(), 700);
  c.f.leaving(b);  // leaving: no longer extends the content
  EXPECT_EQ(c.max_offset(), 300);
  c.f.el(a).abs_rect[3] = std::nanf("");  // a bottom that is not a number is passed over
  EXPECT_EQ(c.max_offset(), -600);

  // The content of a sibling after the viewport's subtree is not the viewport's.
  Chat d;
  d.child(0, 700);
  d.f.add(d.root, "after", {0, 0, 800, 3000});
  EXPECT_EQ(d.max_offset(), 100);
}

TEST(ScrollBottom, BottomChild) {
  Chat c;
  EXPECT_EQ(bottom_child(c.f.scroll, c.f.scroll_tables(), c.list), std::nullopt);
  c.child(0, 500);
  const uint32_t b = c.child(200, 800);
  const uint32_t tie = c.child(700, 800);  // the later of equal bottoms
  c.child(0, 100);
  EXPECT_EQ(bottom_child(c.f.scroll, c.f.scroll_tables(), c.list), tie);
  c.f.el(tie).abs_rect[3] = 700;
  EXPECT_EQ(bottom_child(c.f.scroll, c.f.scroll_tables(), c.list), b);
  // A stack child is the bottom child wherever it ends.
  const uint32_t stack = c.child(0, 50);
  c.f.stack(stack);
  EXPECT_EQ(bottom_child(c.f.scroll, c.f.scroll_tables(), c.list), stack);
}

TEST(ScrollBottom, HorizontalEnd) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t strip = f.viewport(f.add(root, "strip", {100, 0, 500, 100}), 0, 1);
  f.add(strip, std::nullopt, {100, 0, 300, 100});
  const uint32_t b = f.add(strip, std::nullopt, {300, 0, 450, 100});
  f.scroll_state(strip);
  // Narrower than the viewport: negative, and no range.
  EXPECT_EQ(viewport_x_max_offset(f.scroll_tables(), strip), -50);
  scroll_offsets_update(f.scroll, f.scroll_tables(), nullptr, 0);
  EXPECT_EQ(f.scroll_state(strip).x_max_offset, 0);
  f.el(b).abs_rect[2] = 900;
  EXPECT_EQ(viewport_x_max_offset(f.scroll_tables(), strip), 400);
  // Right to left the extent runs from the viewport's right edge.
  f.el(strip).rtl = 1;
  f.el(b).abs_rect[0] = -200;
  EXPECT_EQ(viewport_x_max_offset(f.scroll_tables(), strip), 300);
}

TEST(ScrollBottom, PinnedFollowsTheEnd) {
  Chat c;
  const uint32_t log = c.child(0, 1000);
  c.update();
  EXPECT_TRUE(pinned(c.s()));
  EXPECT_EQ(c.s().offset, 400);
  c.f.el(log).abs_rect[3] = 1200;  // 200 more
  c.update(0);
  EXPECT_EQ(c.s().offset, 600);
  // Scrolled away, it is no longer pinned and stays where it is.
  scroll_state_apply(c.s(), scroll_event::LeftEnd{});
  c.s().offset = 100;
  c.f.el(log).abs_rect[3] = 1500;
  c.update(0);
  EXPECT_EQ(c.s().offset, 100);
  EXPECT_FALSE(pinned(c.s()));
}

TEST(ScrollBottom, ReachingTheEnd) {
  struct Case {
    uint8_t setting;
    double short_of_end;
    bool pins;
  };
  const Case cases[] = {{1, 0.4, true}, {1, 0.5, true}, {1, 0.6, false}, {0, 0, false}};
  for (const Case& k : cases) {
    Chat c(k.setting);
    c.child(0, 1000);
    c.s().mode.kind = scroll_mode::Free{};
    c.s().offset = 400 - k.short_of_end;
    c.update(0);
    EXPECT_EQ(pinned(c.s()), k.pins) << k.short_of_end;
  }
}

TEST(ScrollBottom, FlingPinsOnlyOnceSlow) {
  Chat c;
  c.child(0, 1000);
  c.s().offset = 400 - 1.2;
  scroll_set_fling(c.s(), 3);
  bool near_while_fast = false;
  int frames = 0;
  while (!pinned(c.s()) && frames < 200) {
    c.update();
    const auto* fl = std::get_if<scroll_mode::Fling>(&c.s().mode.kind);
    if (fl && c.s().offset >= 399.5) near_while_fast = true;
    ++frames;
  }
  EXPECT_TRUE(near_while_fast);  // within 0.5 px of the end, still flinging, not pinned
  EXPECT_TRUE(pinned(c.s()));
  EXPECT_LT(c.s().offset, 400);
}

// A stack of one row whose rows collapse: laid out 1000 px tall, still animated `animated` tall.
struct Collapsing : Chat {
  uint32_t stack, row;
  VirtualStackState* e;
  explicit Collapsing(float animated, uint8_t setting = 1) : Chat(setting) {
    stack = child(0, 1000);
    row = f.add(stack, "row", {0, 0, 800, 1000});
    e = &f.stack(stack);
    MotionAxis& a = f.row(stack, row);
    a.position = animated;
    a.target = 0;
    e->collapse_at[f.elements[row].node_id] = 0;
    e->moving = true;
  }
};

TEST(ScrollBottom, CollapsingStackPinsOnlyAtTheExactEnd) {
  for (double short_of_end : {0.2, 0.0005}) {
    Collapsing c(1020);
    // A reveal hold keeps the chase away, so the end test alone decides.
    c.f.scroll.holds.reveals.push_back(RevealHold{"x", "root/list", std::nullopt, false, false});
    c.s().mode.kind = scroll_mode::Free{};
    c.s().offset = 420 - short_of_end;
    c.update(0);
    EXPECT_EQ(c.s().max_offset, 420);
    EXPECT_EQ(pinned(c.s()), short_of_end < 0.001) << short_of_end;
    ASSERT_TRUE(c.s().mode.core.end_offset);
    EXPECT_EQ(*c.s().mode.core.end_offset, 400);
  }
}

TEST(ScrollBottom, ChaseOfAShrinkingEnd) {
  Collapsing c(1100, 0);
  c.s().offset = 480;  // 80 px beyond the laid-out end
  c.s().custom_spring = motion::Spring{0.8f, 0.2f};
  EXPECT_TRUE(c.update());
  const auto* a = std::get_if<scroll_mode::Animating>(&c.s().mode.kind);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->anim_target_kind, kAnimateChase);
  EXPECT_EQ(a->anim_target, 400);
  EXPECT_FALSE(c.s().custom_spring);
  EXPECT_LT(c.s().offset, 480);
  // Input while the stack still changes holds the viewport: the chase is dropped.
  scroll_state_apply(c.s(), scroll_event::InputMoved{});
  c.update();
  EXPECT_TRUE(c.s().mode.core.held);
  EXPECT_TRUE(std::holds_alternative<scroll_mode::Free>(c.s().mode.kind));

  // With reduced motion, or under a hold, no chase starts.
  for (int blocked = 0; blocked < 2; ++blocked) {
    Collapsing d(1100, 0);
    d.s().offset = 480;
    if (blocked == 0) d.f.reduced_motion = true;
    if (blocked == 1) {
      ScrollAnchor a;
      a.target_key = "x";
      a.viewport_key = "root/list";
      d.f.scroll.holds.anchors.push_back(a);
    }
    d.update();
    EXPECT_TRUE(std::holds_alternative<scroll_mode::Free>(d.s().mode.kind)) << blocked;
  }
}

TEST(ScrollBottom, HoldSuppressesPinningWhileTheStackGrows) {
  for (bool hold : {false, true}) {
    Chat c;
    const uint32_t stack = c.child(0, 1000);
    VirtualStackState& e = c.f.stack(stack);
    e.space_before = 1000;
    e.growing = true;
    if (hold)
      c.f.scroll.holds.reveals.push_back(RevealHold{"x", "root/list", std::nullopt, false, false});
    c.s().mode.kind = scroll_mode::Free{};
    c.s().offset = 400;
    c.update(0);
    EXPECT_EQ(c.s().max_offset, 400);
    EXPECT_EQ(pinned(c.s()), !hold);
  }
}

// A pinned viewport whose scene frame grows 50 px at its bottom over a growing stack.
TEST(ScrollBottom, GrowthFollowSlidesInAndEasesBack) {
  Chat c;
  const uint32_t stack = c.child(0, 1000);
  VirtualStackState& e = c.f.stack(stack);
  c.f.scene_frame(c.list, 0, 600);
  c.s().painted_at_bottom = true;
  const float dt = 1.0f / 60;
  auto frame = [&] {
    c.f.now += dt;
    c.f.scroll.follow_time = dt;
    return c.update(dt);
  };
  frame();
  ASSERT_TRUE(c.s().edge_probe);
  EXPECT_EQ(c.s().offset_motion.axis.position, 0);

  e.growing = true;
  c.f.scene_frame(c.list, 0, 650);
  EXPECT_TRUE(frame());
  EXPECT_EQ(c.s().offset_motion.axis.position, 50);
  e.growing = false;
  const double armed = c.f.now;
  // It waits 0.12 s after being armed, then eases back to 0.
  while (c.f.now - armed < 0.11) {
    EXPECT_TRUE(frame());
    EXPECT_EQ(c.s().offset_motion.axis.position, 50);
  }
  float prev = 50;
  int frames = 0;
  while (frame() && frames < 600) {
    EXPECT_LE(c.s().offset_motion.axis.position, prev);
    prev = c.s().offset_motion.axis.position;
    ++frames;
  }
  EXPECT_EQ(c.s().offset_motion.axis.position, 0);
  EXPECT_FALSE(c.s().motion_moved);
  EXPECT_GT(frames, 5);

  // Reduced motion drops the displacement at once.
  e.growing = true;
  c.f.scene_frame(c.list, 0, 700);
  frame();
  EXPECT_GT(c.s().offset_motion.axis.position, 0);
  c.f.reduced_motion = true;
  frame();
  EXPECT_EQ(c.s().offset_motion.axis.position, 0);
  EXPECT_FALSE(c.s().edge_probe);
}

std::vector<uint32_t> children_of(const ScrollTables& t, uint32_t v) {
  std::vector<uint32_t> found;
  LiveChildren w = live_children(v);
  while (std::optional<uint32_t> c = live_children_next(t, w)) found.push_back(*c);
  return found;
}

// Stepping over kept subtree ends finds the children the record-by-record scan finds, in a table
// in tree order and after changes that append records behind other subtrees (as leaving ones
// are), move a record under another parent, or leave the children unchanged but not live.
TEST(ScrollBottom, KeptSubtreeEndsStepOverTheChildrenTheScanFinds) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t outer = f.viewport(f.add(root, "outer", {0, 0, 800, 600}));
  const uint32_t a = f.add(outer, "a", {0, 0, 800, 300});
  const uint32_t inner = f.viewport(f.add(a, "inner", {0, 0, 800, 200}), 1);
  for (int i = 0; i < 3; ++i) f.add(inner, std::nullopt, {0, 0, 800, 100});
  const uint32_t b = f.add(outer, "b", {0, 300, 800, 900});
  f.add(b, std::nullopt, {0, 300, 800, 400});
  const uint32_t after = f.add(root, "after", {0, 600, 800, 700});
  f.add(after, std::nullopt, {0, 600, 800, 700});
  ASSERT_EQ(children_of(f.scroll_tables(), outer), (std::vector<uint32_t>{a, b}));

  struct Case {
    const char* change;
    bool new_stamp;
    std::function<void()> apply;
  };
  const Case cases[] = {
      {"in tree order", false, [] {}},
      {"a child of the inner viewport after the other subtrees", false,
       [&] { f.add(inner, std::nullopt, {0, 300, 800, 400}); }},
      {"a child of the outer viewport after that", false, [&] { f.add(outer, std::nullopt, {0, 900, 800, 950}); }},
      {"children leaving or not attached", false,
       [&] {
         f.leaving(a);
         f.detach(inner + 1);
       }},
      {"a record moved under another parent, the length the same", true,
       [&] { f.el(b + 1).parent = outer; }},
  };
  SubtreeEnds kept;
  uint64_t stamp = 1;
  for (const Case& c : cases) {
    c.apply();
    if (c.new_stamp) ++stamp;
    ScrollTables scanned = f.scroll_tables();
    ScrollTables stepped = f.scroll_tables();
    stepped.table_stamp = stamp;
    stepped.subtree_ends = &kept;
    for (uint32_t v = 0; v < f.elements.size(); ++v) {
      const std::vector<uint32_t> want = children_of(scanned, v);
      EXPECT_EQ(children_of(stepped, v), want) << c.change << ", viewport " << v;
      // The second walk reads the ends the first one kept.
      EXPECT_EQ(children_of(stepped, v), want) << c.change << ", viewport " << v << " again";
    }
  }
}

// Ends kept for one table serve the next only while the commit found every parent the same:
// a size change keeps them, a record moved or added drops them, and either way the children
// found match the scan's.
TEST(ScrollBottom, SubtreeEndsCarryOverTablesWithTheSameParents) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t outer = f.viewport(f.add(root, "outer", {0, 0, 800, 600}));
  const uint32_t a = f.add(outer, "a", {0, 0, 800, 300});
  for (int i = 0; i < 3; ++i) f.add(a, std::nullopt, {0, 0, 800, 100});
  const uint32_t b = f.add(outer, "b", {0, 300, 800, 900});
  f.add(b, std::nullopt, {0, 300, 800, 400});
  f.add(root, "after", {0, 600, 800, 700});

  struct Case {
    const char* change;
    bool parents_kept;
    std::function<void()> apply;
  };
  const Case cases[] = {
      {"nothing", true, [] {}},
      {"a child grown", true, [&] { f.el(a + 1).rect[3] = 250; }},
      {"a record moved under another parent", false, [&] { f.el(b + 1).parent = a; }},
      {"the record moved back", false, [&] { f.el(b + 1).parent = b; }},
      {"a record added", false, [&] { f.add(b, std::nullopt, {0, 400, 800, 500}); }},
  };
  UnseenChanges changes;
  SubtreeEnds kept;
  uint64_t stamp = 1;
  // As the commit's summary walk notes a table, record by record.
  auto note = [&](uint64_t at) {
    const size_t same = unseen_changes_begin(changes, f.elements.size(), at);
    for (size_t i = 0; i < f.elements.size(); ++i) unseen_changes_record(changes, same, i, f.elements[i]);
  };
  note(stamp);
  auto check = [&](const char* change) {
    ScrollTables stepped = f.scroll_tables();
    stepped.table_stamp = stamp;
    stepped.subtree_ends = &kept;
    for (uint32_t v = 0; v < f.elements.size(); ++v)
      EXPECT_EQ(children_of(stepped, v), children_of(f.scroll_tables(), v)) << change << ", element " << v;
  };
  check("first table");
  for (const Case& c : cases) {
    c.apply();
    note(++stamp);
    EXPECT_EQ(changes.parents_kept, c.parents_kept) << c.change;
    if (changes.parents_kept) subtree_ends_carry(kept, f.elements, *changes.from_stamp, stamp);
    check(c.change);
  }
}

}  // namespace
}  // namespace zarn::scroll_bottom_test
