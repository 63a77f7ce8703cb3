/*
 * Fixes the exact text that numbers, colours and JSON values turn into, along with the rounding
 * and saturating casts. The number writers differ on purpose: JSON numbers keep a decimal point or
 * an exponent, shortest text never uses an exponent, and fixed text has a set count of decimals.
 * Expected strings are compared whole, so a change of one digit or sign fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "zarn-base/src/color_text.h"
#include "zarn-base/src/json_text.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/saturate.h"

namespace zarn::number_text_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberText, JsonNumber) {
  struct Case {
    double in;
    const char* out;
  };
  // Whole values keep ".0". Plain digits run up to 9999999999999998.0, the last double below 1e16,
  // where exponents begin; at the small end 1e-5 is still plain and 1e-6 is not. A float widened
  // to double shows the double's digits. JSON has no form for NaN or infinity, so these become
  // null.
  const Case cases[] = {
      {12.0, "12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {760.0, "760.0"},
      {100.13, "100.13"},
      {-3.25, "-3.25"},
      {double(0.123f), "0.12300000339746475"},
      {double(213.33333f), "213.3333282470703"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {kNaN, "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_number(c.in), c.out) << c.out;
}

TEST(NumberText, ShortestPlain) {
  struct Case {
    double in;
    const char* out;
  };
  const Case doubles[] = {
      {2.0, "2"},       {0.5, "0.5"},         {-0.0, "-0"},       {0.0, "0"},
      {1.05, "1.05"},   {8.0, "8"},           {12.5, "12.5"},     {29.97, "29.97"},
      {1e16, "10000000000000000"}, {1e-7, "0.0000001"},         {-1234.5678, "-1234.5678"},
      {kInf, "inf"},    {-kInf, "-inf"},      {kNaN, "NaN"},
  };
  for (const Case& c : doubles) EXPECT_EQ(shortest_text(c.in), c.out) << c.out;

  struct FloatCase {
    float in;
    const char* out;
  };
  // Digits are the fewest that identify the float: 0.1f gives "0.1", though widened to double it
  // would need 0.10000000149011612. The largest float is its eight significant digits padded with
  // zeros, not its exact value.
  const FloatCase floats[] = {
      {0.1f, "0.1"}, {1.01f, "1.01"}, {0.33f, "0.33"}, {640.5f, "640.5"},
      {640.0f, "640"}, {1e-7f, "0.0000001"}, {-0.0f, "-0"}, {3.4028235e38f, "340282350000000000000000000000000000000"},
  };
  for (const FloatCase& c : floats) EXPECT_EQ(shortest_text(c.in), c.out) << c.out;
}

TEST(NumberText, Fixed) {
  struct Case {
    double in;
    int decimals;
    const char* out;
  };
  // Rounding looks at the exact binary value, and true ties go to the even digit: 0.25 gives 0.2
  // and 2.5 gives 2. 0.35 is stored slightly below the tie, so it gives 0.3.
  const Case cases[] = {
      {23.46, 1, "23.5"}, {1.2, 1, "1.2"},   {15.0, 1, "15.0"}, {0.0, 1, "0.0"},
      {0.25, 1, "0.2"},   {0.35, 1, "0.3"},  {63.938, 0, "64"}, {-0.0, 1, "-0.0"},
      {2.5, 0, "2"},      {1e20, 1, "100000000000000000000.0"},  {kNaN, 1, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_text(c.in, c.decimals), c.out) << c.out;
}

TEST(NumberText, RoundingHalfAwayFromZero) {
  // 100.125 times 100 is exactly 10012.5, which rounds away from zero to 10013 and divides back to
  // 100.13.
  EXPECT_EQ(round_scaled(100.125, 100.0), 100.13);
  EXPECT_EQ(round_scaled(-100.125, 100.0), -100.13);
  EXPECT_EQ(round_half_away(2.5), 3.0);
  EXPECT_EQ(round_half_away(-2.5), -3.0);
  EXPECT_EQ(round_half_away(0.5f), 1.0f);
  // 1.005 is just below the half in double but lands on it in single precision.
  EXPECT_EQ(round_scaled(1.005, 100.0), 1.0);
  EXPECT_EQ(shortest_text(round_scaled(1.005f, 100.0f)), "1.01");
  // The float result is widened for json_number, so its long tail shows; the same rounding done in
  // double prints cleanly.
  EXPECT_EQ(json_number(round_scaled(0.123f, 1000.0f)), "0.12300000339746475");
  EXPECT_EQ(json_number(round_scaled(0.1234, 1000.0)), "0.123");
}

TEST(NumberText, SaturatingCasts) {
  EXPECT_EQ(saturate_cast<int64_t>(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturate_cast<int64_t>(-1e300), std::numeric_limits<int64_t>::min());
  // This is 2 to the 63rd, one past the largest int64_t. A plain cast of an out-of-range value is
  // undefined in C++, so the limit must be checked before converting. The negative counterpart
  // below is exactly the minimum and fits.
  EXPECT_EQ(saturate_cast<int64_t>(9223372036854775808.0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturate_cast<int64_t>(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(saturate_cast<int64_t>(kNaN), 0);
  EXPECT_EQ(saturate_cast<int64_t>(-kInf), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(saturate_cast<int64_t>(3.9), 3);
  EXPECT_EQ(saturate_cast<int64_t>(-3.9), -3);
  EXPECT_EQ(saturate_cast<uint32_t>(-5.0), 0u);
  EXPECT_EQ(saturate_cast<uint32_t>(-0.5), 0u);
  EXPECT_EQ(saturate_cast<uint32_t>(4294967295.5), 4294967295u);
  EXPECT_EQ(saturate_cast<uint32_t>(4294967296.0), 4294967295u);
  EXPECT_EQ(saturate_cast<uint64_t>(1.8446744073709552e19), std::numeric_limits<uint64_t>::max());
  // The largest int32_t has no exact float and rounds up to 2147483648, so a limit check done in
  // float has to treat that value as too big.
  EXPECT_EQ(saturate_cast<int32_t>(2147483648.0f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturate_cast<int32_t>(-2147483648.0f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(saturate_cast<uint8_t>(300.0f), 255);
  // Unlike saturate_cast, which drops the fraction, this rounds halves away from zero first.
  EXPECT_EQ(round_saturate<int64_t>(2.5), 3);
  EXPECT_EQ(round_saturate<int64_t>(-2.5), -3);
  EXPECT_EQ(round_saturate<uint32_t>(kNaN), 0u);
}

TEST(ColorText, Hex) {
  struct Case {
    float r, g, b, a;
    const char* out;
  };
  // Colour channels are sRGB encoded before scaling, alpha is not: linear 0.5 encodes to about
  // 0.7354, or 188 (bc), while alpha 0.5 is 127.5, rounded to 128 (80). Values outside 0 to 1 are
  // clamped, and a NaN channel becomes 00.
  const Case cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f, "#bcbcbc80"}, {0, 0, 0, 0.5f, "#00000080"},
      {0.2f, 0.4f, 0.8f, 0.25f, "#7caae740"}, {1, 0, 0, 1, "#ff0000ff"},
      {2.0f, -1.0f, std::nanf(""), 1.5f, "#ff0000ff"}, {0, 0, 0, 0, "#00000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_hex(c.r, c.g, c.b, c.a), c.out) << c.out;
}

TEST(JsonText, SortedKeysAndNumberForms) {
  // "b" is given before "a" to show the sorting. Integers stay free of ".0", and the largest
  // uint64_t must not pass through a double, which would turn it into 18446744073709551616.
  nlohmann::json v = {{"b", 1}, {"a", {1.0, 2.5, "x\n\x1f\"\\"}}, {"c", nlohmann::json::object()},
                      {"d", nlohmann::json::array()}, {"e", kNaN}, {"f", -7}, {"g", true},
                      {"h", nullptr}, {"i", 1e-7}, {"j", uint64_t(18446744073709551615ull)}};
  EXPECT_EQ(json_text(v),
            R"({"a":[1.0,2.5,"x\n\u001f\"\\"],"b":1,"c":{},"d":[],"e":null,"f":-7,"g":true,"h":null,)"
            R"("i":1e-7,"j":18446744073709551615})");
  nlohmann::json nested = {{"viewport", {760.0, 520.0}}, {"scale", 2.0}, {"z", nlohmann::json::object()}};
  EXPECT_EQ(json_text_pretty(nested),
            "{\n  \"scale\": 2.0,\n  \"viewport\": [\n    760.0,\n    520.0\n  ],\n  \"z\": {}\n}");
}

TEST(JsonText, StringsStayValidUtf8) {
  std::string out;
  // The valid two-byte character passes through. The stray ff becomes one replacement character,
  // and the cut-off sequence at the end becomes two, one for each byte.
  append_json_string(out, "h\xc3\xa9llo \xff \xe2\x82");
  EXPECT_EQ(out, "\"h\xc3\xa9llo \xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\"");
  out.clear();
  // The length is given because a view built from the bare literal would stop at the zero byte.
  append_json_string(out, std::string_view("a\0b", 3));
  EXPECT_EQ(out, "\"a\\u0000b\"");
}

}  // namespace
}  // namespace zarn::number_text_test
