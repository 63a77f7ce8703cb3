// Virtual stack motion: substeps and their carry, rows stepped on their own or by their growth
// run, queued targets and their earliest time, collapses, the payouts that keep content still,
// couplings to sticky anchors, follow records, and the stack's length as its rows animate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "runtime_fixture.h"
#include "zarn/src/runtime/scroll/virtual_stack.h"

namespace zarn::scroll_virtual_stack_test {
namespace {

TEST(ScrollVirtualStack, SubstepsAndCarry) {
  struct Case {
    float dt, carry;
    uint32_t count;
    float left;
  };
  const Case cases[] = {
      {2.3f / 240, 0, 2, 0.3f / 240},
      {0.5f / 240, 0.6f / 240, 1, 0.1f / 240},
      {2.0f, 0, 480, 0},  // a 2 s frame: its 240 are used, the rest dropped, nothing carried
      {1.0f / 60, 0, 4, 0},
      {0, 0.001f, 0, 0.001f},
      {std::nanf(""), 0, 0, 0},
      {std::numeric_limits<float>::infinity(), 0, 240, 0},
  };
  for (const Case& c : cases) {
    const Substeps s = substeps_split(c.dt, c.carry);
    EXPECT_EQ(s.count, c.count) << c.dt;
    EXPECT_NEAR(s.carry, c.left, 1e-7) << c.dt;
  }
}

// root > list (a 600 px viewport) > stack > three rows of 100 px.
struct Stack {
  test::RuntimeFixture f;
  uint32_t root, list, stack, rows[3];
  VirtualStackState* e;
  explicit Stack(uint8_t setting = 0) {
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    list = f.viewport(f.add(root, "list", {0, 0, 800, 600}), setting);
    stack = f.add(list, "stack", {0, 0, 800, 300});
    for (int i = 0; i < 3; ++i)
      rows[i] = f.add(stack, "r" + std::to_string(i), {0, 100.0f * i, 800, 100.0f * (i + 1)});
    e = &f.stack(stack);
    for (uint32_t r : rows) f.row(stack, r);
    f.scroll_state(list);
    f.now = 10;
  }
  uint64_t id(uint32_t i) const { return f.elements[i].node_id; }
  MotionAxis& axis(int i) { return f.scroll.row_heights[id(rows[i])]; }
  bool step(float dt = 1.0f / 60) {
    return virtual_stack_motion_step(f.scroll, f.scroll_tables(), dt);
  }
};

// The length a viewport that follows its end takes for a stack: its rows as they animate now,
// the gaps between the rows that have heights, and the space around them.
TEST(ScrollVirtualStack, TheStacksLengthAsItsRowsAnimate) {
  Stack s;
  s.e->space_before = 10;
  s.e->gap = 4;
  s.e->space_after = 6;
  EXPECT_EQ(flight_offset_of(s.f.scroll, s.f.scroll_tables(), s.stack), 10 + 300 + 2 * 4 + 6.0);
  s.axis(1).position = 50.5f;  // shrinking from 100
  EXPECT_EQ(flight_offset_of(s.f.scroll, s.f.scroll_tables(), s.stack), 10 + 250.5 + 2 * 4 + 6.0);
  s.f.scroll.row_heights.erase(s.id(s.rows[2]));  // a row without a height takes no gap either
  EXPECT_EQ(flight_offset_of(s.f.scroll, s.f.scroll_tables(), s.stack), 10 + 150.5 + 4 + 6.0);
  EXPECT_EQ(flight_offset_of(s.f.scroll, s.f.scroll_tables(), s.rows[0]), std::nullopt) << "a row is no stack";
  EXPECT_EQ(flight_offset_of(s.f.scroll, s.f.scroll_tables(), s.list), std::nullopt);
}

TEST(ScrollVirtualStack, LongFramesUseAtMost240Substeps) {
  Stack s;
  scroll_animator_retarget(s.axis(2), 5000);
  MotionAxis manual = s.axis(2);
  s.step(2.0f);
  for (int i = 0; i < 240; ++i) scroll_spring_step(manual, MotionConfig{}, false, 0.32f, 0);
  EXPECT_EQ(s.axis(2).position, manual.position);
  EXPECT_EQ(s.f.scroll.substep_carry, 0);
  // Without stacks nothing is stepped and the carry stays as it is.
  test::RuntimeFixture none;
  none.scroll.substep_carry = 0.002f;
  EXPECT_FALSE(virtual_stack_motion_step(none.scroll, none.scroll_tables(), 1.0f / 60));
  EXPECT_EQ(none.scroll.substep_carry, 0.002f);
}

TEST(ScrollVirtualStack, QueuedTargetsWaitForTheirTime) {
  Stack s;
  s.e->queued_targets[s.id(s.rows[0])] = 160;
  s.e->retarget_not_before = 10.010;
  // The frame's substeps end at `now`: 9.983 .. 9.996, all before the earliest time.
  EXPECT_TRUE(s.step());
  EXPECT_EQ(s.axis(0).target, 100);
  EXPECT_EQ(s.e->queued_targets.size(), 1u);
  // The next frame's last substep (10.0125) is the first at or after it: one step follows.
  MotionAxis manual = s.axis(0);
  scroll_animator_retarget(manual, 160);
  scroll_spring_step(manual, MotionConfig{}, false, 0.32f, 0);
  s.f.now += 1.0 / 60;
  s.step();
  EXPECT_EQ(s.axis(0).target, 160);
  EXPECT_EQ(s.axis(0).position, manual.position);
  EXPECT_TRUE(s.e->queued_targets.empty());
}

TEST(ScrollVirtualStack, SecondToLastRowIsSlower) {
  Stack s;
  for (int i = 0; i < 3; ++i) {
    s.axis(i).ramp = true;
    scroll_animator_retarget(s.axis(i), 2000);
  }
  float fastest[3] = {0, 0, 0};
  for (int frame = 0; frame < 60; ++frame) {
    s.step();
    for (int i = 0; i < 3; ++i) fastest[i] = std::max(fastest[i], s.axis(i).velocity);
  }
  EXPECT_LE(fastest[1], 450);
  EXPECT_GT(fastest[0], 900);
  EXPECT_GT(fastest[2], 900);
}

TEST(ScrollVirtualStack, RowsOfARunMoveWithTheRun) {
  Stack s;
  GrowthRun run;
  run.ids = std::vector<uint64_t>{s.id(s.rows[0]), s.id(s.rows[1]), s.id(s.rows[2])};
  run.full_heights = {100, 100, 100};
  run.axis.target = 300;
  run.axis.position = 150;
  run.axis.velocity = 80;
  run.axis.distance_scaled = true;
  for (int i = 0; i < 3; ++i) s.axis(i).position = s.axis(i).target = 0;
  s.e->queued_targets[s.id(s.rows[1])] = 40;
  s.e->runs.push_back(run);

  s.step(0);  // no substep: the run only pours its total into the rows
  EXPECT_EQ(s.axis(0).position, 100);
  EXPECT_EQ(s.axis(1).position, 50);
  EXPECT_EQ(s.axis(1).velocity, 80);  // the row the run is filling moves with it
  EXPECT_EQ(s.axis(2).position, 0);
  EXPECT_EQ(s.axis(0).velocity, 0);
  EXPECT_FLOAT_EQ(s.e->grown, 150);
  // A covered row is never stepped on its own; its queued target waits.
  s.step();
  EXPECT_EQ(s.e->queued_targets.size(), 1u);
  EXPECT_EQ(s.axis(1).target, 0);
  EXPECT_NEAR(s.axis(0).position + s.axis(1).position + s.axis(2).position,
              s.e->runs[0].axis.position, 1e-3);
  for (int i = 0; i < 600 && !s.e->runs.empty(); ++i) s.step();
  EXPECT_TRUE(s.e->runs.empty());
  EXPECT_EQ(s.axis(2).position, 100);
}

TEST(ScrollVirtualStack, Collapses) {
  for (bool reduced : {true, false}) {
    Stack s;
    s.f.reduced_motion = reduced;
    s.e->collapse_at[s.id(s.rows[1])] = 9.5;
    s.e->collapse_at[s.id(s.rows[2])] = 99;  // later
    s.step();
    if (reduced) {
      // Height 0 at once, and gone in the same frame.
      EXPECT_EQ(s.e->children.size(), 2u);
      EXPECT_FALSE(s.f.scroll.row_heights.contains(s.id(s.rows[1])));
    } else {
      EXPECT_EQ(s.axis(1).target, 0);
      EXPECT_LT(s.axis(1).position, 100);
      for (int i = 0; i < 600 && s.e->children.size() == 3; ++i) s.step();
      EXPECT_EQ(s.e->children.size(), 2u);
    }
    EXPECT_EQ(s.e->collapse_at.size(), 1u);
    EXPECT_EQ(s.axis(2).position, 100);
  }
}

ScrollAnchor anchor_on(std::string target, float distance) {
  ScrollAnchor a;
  a.target_key = std::move(target);
  a.viewport_key = "root/list";
  a.distance = distance;
  return a;
}

TEST(ScrollVirtualStack, PayoutsKeepContentStill) {
  Stack s;
  s.f.scroll_state(s.list).offset = 200;
  s.f.scroll_state(s.list).max_offset = 210;
  s.f.paint_scales.assign(s.f.elements.size(), 1.0f);
  s.f.paint_scales[s.list] = 2;
  s.f.scroll.holds.anchors = {anchor_on("root/list/stack/r0", 50),
                              anchor_on("root/list/stack/r1", 60),
                              anchor_on("root/list/stack/r2", 70)};
  s.axis(1).paid_out = 15;
  s.step(0);
  EXPECT_EQ(s.axis(1).paid_out, 0);
  EXPECT_EQ(s.f.scroll_state(s.list).offset, 230);  // 15 at the viewport's scale 2
  EXPECT_EQ(s.f.scroll_state(s.list).max_offset, 230);
  // Anchors at or above the paying row move with the content; the one below stays.
  EXPECT_EQ(s.f.scroll.holds.anchors[0].distance, 20);
  EXPECT_EQ(s.f.scroll.holds.anchors[1].distance, 30);
  EXPECT_EQ(s.f.scroll.holds.anchors[2].distance, 70);

  // A viewport stuck to its end follows the end instead; its anchors keep their distance.
  Stack p(1);
  p.f.scroll_state(p.list).offset = 200;
  p.f.scroll.holds.anchors = {anchor_on("root/list/stack/r0", 50)};
  p.axis(1).paid_out = 15;
  p.step(0);
  EXPECT_EQ(p.f.scroll_state(p.list).offset, 200);
  EXPECT_EQ(p.f.scroll.holds.anchors[0].distance, 50);
}

TEST(ScrollVirtualStack, CouplingMovesPinnedAnchors) {
  Stack s;
  s.f.paint_scales.assign(s.f.elements.size(), 1.0f);
  s.f.paint_scales[s.list] = 2;
  s.f.scroll.row_key_paths[s.id(s.rows[0])] = "root/list/stack/r0";
  ScrollAnchor a = anchor_on("root/list/stack/r2", 40);
  a.pinned_key = "root/list/stack/r0";
  s.f.scroll.holds.anchors = {a};
  scroll_animator_retarget(s.axis(0), 40);  // shrinks by 60
  s.axis(0).coupling = 0.5f;
  const float before = s.axis(0).position;
  s.step();
  const float moved = before - s.axis(0).position;
  EXPECT_GT(moved, 0);
  EXPECT_NEAR(s.f.scroll.holds.anchors[0].distance, 40 + moved * 0.5f * 2, 1e-3);
}

TEST(ScrollVirtualStack, FollowRecords) {
  MotionAxis row;
  row.position = 100;
  row.target = 100;
  scroll_animator_retarget(row, 200);  // 100 to go
  // A value against the row's way shrinks with the row's remaining distance.
  std::vector<FollowRecord> follows = {{false, -80, 0, 100, 0, 7}};
  row.position = 150;
  EXPECT_TRUE(scroll_follow_step(follows, 7, row, 4, 0.32f, 0));
  EXPECT_FALSE(follows[0].spring_mode);
  EXPECT_FLOAT_EQ(follows[0].value, -40);
  EXPECT_FLOAT_EQ(follows[0].velocity, 40 / (4.0f / 240));
  EXPECT_EQ(follows[0].last_position, 150);
  row.position = 200;
  EXPECT_FALSE(scroll_follow_step(follows, 7, row, 4, 0.32f, 0));  // reached 0 with the row
  EXPECT_TRUE(follows.empty());

  // A value with the row's way switches to a spring for good and springs to 0.
  follows = {{false, 30, 0, 100, 0, 7}, {false, 5, 0, 0, 0, 8}};
  row.position = 100;
  EXPECT_TRUE(scroll_follow_step(follows, 7, row, 4, 0.32f, 0));
  EXPECT_TRUE(follows[0].spring_mode);
  EXPECT_LT(follows[0].value, 30);
  EXPECT_EQ(follows[1].value, 5);  // another row's
  int frames = 0;
  while (scroll_follow_step(follows, 7, row, 4, 0.32f, 0) && frames < 600) ++frames;
  ASSERT_EQ(follows.size(), 1u);
  EXPECT_EQ(follows[0].node, 8u);
  EXPECT_GT(frames, 10);
}

}  // namespace
}  // namespace zarn::scroll_virtual_stack_test
