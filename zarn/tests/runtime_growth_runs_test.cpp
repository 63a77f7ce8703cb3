// Growth runs: rows that change size together become one spring.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime_fixture.h"
#include "zarn/src/runtime/element_motion/growth_runs.h"

namespace zarn::runtime_growth_runs_test {
namespace {

// A position of NaN stands for a height not measured yet. Passing `spring` as false leaves the
// track without a spring of its own.
MotionAxis row(float position, float target, bool spring = true) {
  MotionAxis a;
  a.position = position;
  a.target = target;
  if (spring) a.own_spring = OwnSpring{0, 0, 0.3f, 0.1f};
  return a;
}

TEST(GrowthRuns, ThreeGrowingRowsMoveAsOneSpring) {
  const RowHeights sizes{{1, row(0, 40)}, {2, row(10, 40)}, {3, row(20, 40)}, {4, row(NAN, 25)}};
  const std::vector<uint64_t> ids{1, 2, 3};
  const std::optional<GrowthRun> run = growth_runs_step(ids, sizes);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->ids, ids);
  EXPECT_EQ(run->full_heights, (std::vector<float>{40, 40, 40}));
  EXPECT_EQ(run->target_heights, (std::vector<float>{40, 40, 40}));
  // The run's axis holds sums over its rows: 0 + 10 + 20 = 30 now, 3 x 40 = 120 at the end.
  EXPECT_FLOAT_EQ(run->axis.position, 30);
  EXPECT_FLOAT_EQ(run->axis.target, 120);
  EXPECT_EQ(run->axis.velocity, 0);
  ASSERT_TRUE(run->axis.own_spring);
  EXPECT_FLOAT_EQ(run->axis.own_spring->duration, 0.3f);

  // Row 4 has no position yet, so its full height is taken from its target, 25.
  const std::vector<uint64_t> with_nan{4, 1};
  const std::optional<GrowthRun> r2 = growth_runs_step(with_nan, sizes);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->full_heights[0], 25) << "a size not known yet counts as its target";
}

TEST(GrowthRuns, NoRunWithoutTracksOrASpring) {
  const RowHeights sizes{{1, row(0, 40, false)}, {2, row(10, 40)}};
  EXPECT_FALSE(growth_runs_step(std::vector<uint64_t>{1, 2}, sizes)) << "the first row has no spring";
  // The same two rows in the other order do form a run: the spring is taken from the first row,
  // here 2, and row 1 needs only a size track.
  EXPECT_TRUE(growth_runs_step(std::vector<uint64_t>{2, 1}, sizes));
  EXPECT_FALSE(growth_runs_step(std::vector<uint64_t>{2, 9}, sizes)) << "a row without a size track";
}

TEST(GrowthRuns, ConsecutiveRowsWithOneSpringFormRuns) {
  // `b` differs from `a` in duration, `a_own_limit` in its first two fields only; either
  // difference is enough to keep rows apart.
  const OwnSpring a{0, 0, 0.3f, 0.1f}, b{0, 0, 0.5f, 0.1f}, a_own_limit{1, 7, 0.3f, 0.1f};
  auto growing = [](OwnSpring s) {
    MotionAxis m;
    m.position = 0;
    m.target = 40;
    m.own_spring = s;
    return m;
  };
  RowHeights sizes;
  // Ids 5 and 6 are left out and 99 is used below as a row without a track; 13 is added later
  // because it loses its spring.
  for (uint64_t id : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12}) sizes[id] = growing(a);
  sizes[3].own_spring = b;
  sizes[4].own_spring = b;
  sizes[7].hold = 20.0f;                  // heading for a step on the way
  sizes[9].payout = Payout{1, 100, 0};    // still owes the scroll offset
  sizes[10].own_spring = a_own_limit;
  sizes[11].own_spring = a_own_limit;
  sizes[12].position = 40;                // settled: nothing to move
  sizes[13] = growing(a);
  sizes[13].own_spring.reset();

  struct Case {
    const char* name;
    std::vector<uint64_t> children;
    std::vector<std::vector<uint64_t>> runs;
  };
  // A run needs at least two neighbours with equal springs. In 1, 7, 2, 8, 9 the held row 7 cuts
  // off 1, and 9 ends the run, which leaves 2 and 8. In 1, 3, 2 the rows with equal springs aren't
  // adjacent, so none forms.
  const std::vector<Case> cases = {
      {"one spring, then another", {1, 2, 3, 4}, {{1, 2}, {3, 4}}},
      {"a row alone stays a row", {1, 3, 2}, {}},
      {"a held row or one that pays out breaks the run", {1, 7, 2, 8, 9}, {{2, 8}}},
      {"the limit of a second-kind spring counts", {10, 11, 1}, {{10, 11}}},
      {"a row without a size track or a spring breaks it", {1, 99, 2, 13, 8}, {}},
      {"a settled row breaks it", {1, 12, 2, 8}, {{2, 8}}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<uint64_t>> got;
    for (const GrowthRun& r : growth_runs_form(c.children, sizes, {})) got.push_back(*r.ids);
    EXPECT_EQ(got, c.runs) << c.name;
  }
  // Rows already in a running run stay with it.
  GrowthRun kept;
  kept.ids = std::vector<uint64_t>{2};
  // Row 2 is already taken, which leaves 1 and 8 alone on either side of it, and a single row
  // makes no run.
  EXPECT_TRUE(growth_runs_form(std::vector<uint64_t>{1, 2, 8}, sizes, std::span(&kept, 1)).empty());
}

// A virtual stack whose three rows grow in together from nothing to 100 px.
TEST(GrowthRuns, ARunFormedAtCommitGivesTheRowsTheirSizesFrameByFrame) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t list = f.viewport(f.add(root, "list", {0, 0, 800, 600}), 0);
  const uint32_t stack = f.add(list, "stack", {0, 0, 800, 300});
  VirtualStackState& e = f.stack(stack);
  std::vector<uint64_t> ids;
  for (int i = 0; i < 3; ++i) {
    const uint32_t r = f.add(stack, "r" + std::to_string(i), {0, 100.0f * i, 800, 100.0f * (i + 1)});
    MotionAxis& a = f.row(stack, r);
    a.position = 0;
    a.own_spring = OwnSpring{0, 0, 0.3f, 0};
    scroll_animator_retarget(a, 100);
    // Heights are looked up by node id, not by table index.
    ids.push_back(f.elements[r].node_id);
  }
  f.scroll_state(list);
  growth_runs_commit(f.scroll, false);
  ASSERT_EQ(e.runs.size(), 1u);
  EXPECT_EQ(*e.runs[0].ids, ids);

  auto size = [&](int i) { return f.scroll.row_heights[ids[size_t(i)]].position; };
  float last_total = 0;
  bool filled_in_order = true;
  // Ends as soon as the settled run is dropped; 120 frames, two seconds, is only the limit should
  // it never settle.
  for (int frame = 0; frame < 120 && !e.runs.empty(); ++frame) {
    virtual_stack_motion_step(f.scroll, f.scroll_tables(), 1.0f / 60);
    const float total = size(0) + size(1) + size(2);
    EXPECT_GE(total, last_total - 1e-3f) << "frame " << frame;
    // The step may just have dropped the run, so the list is checked again before its first entry
    // is read.
    if (!e.runs.empty()) {
      EXPECT_NEAR(total, e.runs[0].axis.position, 1e-3f) << "frame " << frame;
    }
    // The rows fill one after the other: a later row grows only once the earlier one is full.
    for (int i = 1; i < 3; ++i) filled_in_order = filled_in_order && (size(i) == 0 || size(i - 1) >= 100 - 1e-3f);
    last_total = total;
  }
  EXPECT_TRUE(filled_in_order);
  EXPECT_TRUE(e.runs.empty()) << "a settled run is dropped";
  // After the run is gone, each row's own track has to hold the final height.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(size(i), 100, 1.0f / 64) << "row " << i;

  // With reduced motion the commit keeps no run.
  e.runs.push_back(GrowthRun{});
  // The run added by hand shows that reduced motion also removes runs already present, not just
  // that it forms no new ones.
  growth_runs_commit(f.scroll, true);
  EXPECT_TRUE(e.runs.empty());
}

}  // namespace
}  // namespace zarn::runtime_growth_runs_test
