// Growth runs: rows that change size together become one spring.
#include <gtest/gtest.h>

#include <cmath>

#include "zarn/src/runtime/motion/growth_runs.h"

namespace zarn {
namespace {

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
  EXPECT_FLOAT_EQ(run->axis.position, 30);
  EXPECT_FLOAT_EQ(run->axis.target, 120);
  EXPECT_EQ(run->axis.velocity, 0);
  ASSERT_TRUE(run->axis.own_spring);
  EXPECT_FLOAT_EQ(run->axis.own_spring->duration, 0.3f);

  const std::vector<uint64_t> with_nan{4, 1};
  const std::optional<GrowthRun> r2 = growth_runs_step(with_nan, sizes);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->full_heights[0], 25) << "a size not known yet counts as its target";
}

TEST(GrowthRuns, NoRunWithoutTracksOrASpring) {
  const RowHeights sizes{{1, row(0, 40, false)}, {2, row(10, 40)}};
  EXPECT_FALSE(growth_runs_step(std::vector<uint64_t>{1, 2}, sizes)) << "the first row has no spring";
  EXPECT_TRUE(growth_runs_step(std::vector<uint64_t>{2, 1}, sizes));
  EXPECT_FALSE(growth_runs_step(std::vector<uint64_t>{2, 9}, sizes)) << "a row without a size track";
}

}  // namespace
}  // namespace zarn
