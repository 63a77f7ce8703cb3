// The walk's grid rounding must agree with the library's round on every float it can meet:
// any difference moves an edge by a 64th of a pixel and changes the picture.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "zarn/src/runtime/paint/grid_round.h"

namespace zarn::paint_grid_round_test {
namespace {

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(GridRound, MatchesTheLibraryRound) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float cases[] = {0.0f,        -0.0f,        0.25f,       -0.25f,       0.5f,        -0.5f,
                         0.49999997f, -0.49999997f, 1.5f,        -1.5f,        2.5f,        1e-40f,
                         -1e-40f,     4194303.5f,   -4194303.5f, 8388607.5f,   8388608.0f,  -8388609.0f,
                         16777217.0f, 3e38f,        -3e38f,      kInf,         -kInf,       2147483648.0f};
  for (float v : cases) EXPECT_TRUE(same_bits(grid_round(v), std::round(v))) << v;
  EXPECT_TRUE(std::isnan(grid_round(std::numeric_limits<float>::quiet_NaN())));

  // Every float from -2^24 to 2^24 in steps that cross each binade's halves and ends.
  for (uint32_t bits = 0; bits < 0x4b800000u; bits += 997) {
    const float v = std::bit_cast<float>(bits);
    ASSERT_TRUE(same_bits(grid_round(v), std::round(v))) << v;
    ASSERT_TRUE(same_bits(grid_round(-v), std::round(-v))) << -v;
  }
}

}  // namespace
}  // namespace zarn::paint_grid_round_test
