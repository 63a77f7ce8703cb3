/*
 * Reads decimal text as double and as float, checking the accepted spellings, the refused ones and
 * the results at the ends of each range.
 */
#include "zarn-base/src/number_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarn::number_read_test {
namespace {

TEST(NumberRead, DecimalForms) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* in;
    double out;
  };
  const Case accepted[] = {
      {"2", 2},          {"-0.5", -0.5},       {"+1e3", 1000}, {".5", 0.5},
      {"5.", 5},         {"1E-2", 0.01},       {"007", 7},     {"-0", -0.0},
      {"inf", kInf},     {"-Infinity", -kInf}, {"+INF", kInf}, {"1e400", kInf},
      {"-1e400", -kInf}, {"1e-400", 0},        {"0.1", 0.1},   {"2.9", 2.9},
  };
  for (const Case& c : accepted) {
    std::optional<double> v = read_decimal(c.in);
    ASSERT_TRUE(v) << c.in;
    EXPECT_EQ(*v, c.out) << c.in;
    // Equality can't tell -0.0 from 0.0, so the sign is compared separately.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.out)) << c.in;
  }
  EXPECT_TRUE(std::isnan(*read_decimal("NaN")));
  EXPECT_TRUE(std::isnan(*read_decimal("-nan")));
  // The whole text must be a number. strtod would accept " 1", "0x10" and "nan(1)", so it can't
  // simply stand in here.
  for (const char* bad : {"", " 1", "1 ", "+", "-", ".", "e5", "1e", "1e+", "0x10", "1,5", "++1",
                          "+-1", "infinit", "nan(1)", "1.2.3", "one", "1_000"})
    EXPECT_FALSE(read_decimal(bad)) << bad;
}

TEST(NumberRead, SinglePrecisionRoundsOnce) {
  EXPECT_EQ(read_decimal_f32("0.1"), 0.1f);
  // 1e39 fits a double but exceeds the largest float, about 3.4e38, and becomes infinity instead
  // of a refusal.
  EXPECT_EQ(read_decimal_f32("1e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_decimal_f32("1e-50"), 0.0f);
  // Half way between two floats once read as a double first; read directly it rounds to even.
  EXPECT_EQ(read_decimal_f32("1.00000005960464477539062500001"), 1.00000011920928955078125f);
  EXPECT_FALSE(read_decimal_f32("1x"));
}

}  // namespace
}  // namespace zarn::number_read_test
