// The texts a headless run reports: the timing summary, the first-pixels line, the chrome
// report, the placement line and the video line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "zarn/src/tooling/reports.h"

namespace zarn::tooling_reports_test {
namespace {

// Neither value can be written as a JSON number, and NaN is unequal even to itself, so the tests
// below need std::isnan or a search for null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The mean leaves out the first frame, which has its own figure, unless it is the only one. Frames
// of 5 and 1 ms have a mean of 1, and 9, 2, 4, 6, 8 give (2 + 4 + 6 + 8) / 4 = 5. The percentiles
// do include the first frame.
TEST(RunReports, TimingSummary) {
  struct Case {
    const char* what;
    RunTimings t;
    std::string text;
  };
  // The line with the wall time is missing where the two leading counts are 0. The rates are
  // frames over wall seconds: 2 / 0.25 = 8.0 and 5 / 2 = 2.5. Ties go by the stored double: 3.25
  // is exact and prints as 3.2, while 0.05 is stored slightly high and prints as 0.1. Empty lists
  // of times print as 0.000.
  const Case cases[] = {
      {"one frame, nothing dumped",
       {0, 0, 60, 0.5, {12.345}, {}, {}, 3.25, 40, 12, 7},
       "zarn: 1 frames at 60 fps, gpu init 3.2 ms, first frame 12.35 ms, frame cpu mean 12.345 ms "
       "p50 12.345 "
       "p95 12.345 max 12.345, 40 instances\n"
       "zarn: animating frames 0 (cpu p50 0.000 p95 0.000 ms), at-rest frames 0 (the window draws "
       "none; forced "
       "cpu p50 0.000 p95 0.000 ms), layout nodes 12, glyphs 7\n"},
      {"two frames of 5 and 1 ms",
       {2, 1, 30, 0.25, {5, 1}, {1}, {}, 10, 3, 1, 0},
       "zarn: 2 frames in 0.25 s wall (8.0 frames/s)\n"
       "zarn: 2 frames at 30 fps, gpu init 10.0 ms, first frame 5.00 ms, frame cpu mean 1.000 ms "
       "p50 5.000 p95 "
       "5.000 max 5.000, 3 instances\n"
       "zarn: animating frames 1 (cpu p50 1.000 p95 1.000 ms), at-rest frames 0 (the window draws "
       "none; forced "
       "cpu p50 0.000 p95 0.000 ms), layout nodes 1, glyphs 0\n"},
      {"a rate with a fraction, split frames",
       {3, 4, 59.94, 2, {9, 2, 4, 6, 8}, {2, 6}, {8, 4}, 0.05, 0, 0, 0},
       "zarn: 5 frames in 2.00 s wall (2.5 frames/s)\n"
       "zarn: 5 frames at 59.94 fps, gpu init 0.1 ms, first frame 9.00 ms, frame cpu mean 5.000 ms "
       "p50 6.000 p95 "
       "9.000 max 9.000, 0 instances\n"
       "zarn: animating frames 2 (cpu p50 6.000 p95 6.000 ms), at-rest frames 2 (the window draws "
       "none; forced "
       "cpu p50 8.000 p95 8.000 ms), layout nodes 0, glyphs 0\n"},
  };
  // The whole text is compared, so a change to any spacing, precision or line break shows up here.
  for (const Case& c : cases) EXPECT_EQ(timing_summary(c.t), c.text) << c.what;
}

// The percentile is a value from the list, at index round(p × (n - 1)) after sorting, with nothing
// interpolated. For the two frames of 5 and 1 ms above, round(0.5) = 1 picks 5 as the p50.
TEST(RunReports, PercentilesInTotalOrder) {
  // Plain < gives no valid sorting order once NaN is present, and it treats -0 and +0 as equal, so
  // this list needs a total order.
  const std::vector<double> v = {3, kNaN, -0.0, 1, 0.0, -kInf, 2};
  EXPECT_EQ(percentile(v, 0), -kInf);
  EXPECT_TRUE(std::isnan(percentile(v, 1))) << "NaN sorts last";
  EXPECT_EQ(percentile(v, 0.5), 1);  // sorted[3] of -inf, -0, 0, 1, 2, 3, NaN
  // The index is round(6 / 6) = 1. The sign bit is tested because -0.0 == 0.0 would hold for
  // either zero.
  EXPECT_TRUE(std::signbit(percentile(v, 1.0 / 6))) << "-0 before +0";
  EXPECT_EQ(percentile({}, 0.5), 0);
  // round(0.95 × 19) = round(18.05) = 18.
  std::vector<double> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(i);
  EXPECT_EQ(percentile(twenty, 0.95), 18);
  EXPECT_EQ(percentile(twenty, 0.5), 10) << "round(9.5) goes away from zero";
}

TEST(RunReports, FirstPixelsLine) {
  // The values are positional: frame, GPU init, headless, readback, runtime and state times, then
  // the byte count. The line prints its keys in alphabetical order instead.
  FirstPixels f{1.5, 250, 300.25, 0.75, kInf, 2, 6323200};
  EXPECT_EQ(first_pixels_line(f),
            "zarn-first-pixels "
            "{\"frame_cpu_ms\":1.5,\"gpu_init_ms\":250.0,\"headless_ms\":300.25,\"pixel_bytes\":"
            "6323200,\"readback_ms\":0.75,\"runtime_ms\":null,\"state_ms\":2.0}");
  // NaN gets the same treatment as the infinity above: the key stays and its value is null.
  f.frame_cpu_ms = kNaN;
  EXPECT_NE(first_pixels_line(f).find("\"frame_cpu_ms\":null"), std::string::npos);
}

TEST(RunReports, ChromeReport) {
  // The zone tested is larger than the 14 by 14 box in the last line of the report: an element at
  // x 60, y 20 overlaps it, while one at x 71 or at y 24 does not. An element counts if its
  // opacity is above 0.01 and it has an area. The search box has no key but is considered, and the
  // plain text without a key is not.
  const std::vector<ToolElement> elements = {
      {"close", "root/close", "button", {10, 8, 12.5f, 12.125f}, 1, std::nullopt, false},
      {std::nullopt, "root/search", "textbox", {60, 20, 100, 30}, 1, std::nullopt, false},
      {std::nullopt, "root/text", "text", {0, 0, 200, 30}, 1, std::nullopt, false},  // not
                                                                                     // considered
      {"edge", "root/edge", "group", {71, 0, 10, 10}, 1, std::nullopt, false},  // x 71: touches
                                                                                // only
      {"below", "root/below", "group", {0, 24, 10, 10}, 1, std::nullopt, false},
      {"faint", "root/faint", "group", {10, 10, 5, 5}, 0.01f, std::nullopt, false},
      {"seen", "root/seen", "icon", {10, 10, 5, 5}, 0.011f, std::nullopt, false},
      {"flat", "root/flat", "group", {10, 10, 0, 5}, 1, std::nullopt, false},
      {"left", "root/left", "group", {-10, 2.004f, 13.006f, 1}, 1, std::nullopt, false},
  };
  // An element without a key is named by its path. Numbers keep one or two decimals, with ties
  // rounded up here: 12.125 becomes 12.13, 2.004 becomes 2.0 and 13.006 becomes 13.01.
  EXPECT_EQ(chrome_report(elements, std::nullopt),
            "zarn: chrome: close overlaps the traffic lights at [10.0, 8.0, 12.5, 12.13]\n"
            "zarn: chrome: root/search overlaps the traffic lights at [60.0, 20.0, 100.0, 30.0]\n"
            "zarn: chrome: seen overlaps the traffic lights at [10.0, 10.0, 5.0, 5.0]\n"
            "zarn: chrome: left overlaps the traffic lights at [-10.0, 2.0, 13.01, 1.0]\n"
            "zarn: chrome: traffic lights at [7.0, 6.0, 14.0, 14.0], 4 overlapping elements\n");
  // A given position replaces the default of 7, 6 and the size stays 14 by 14. The summary line is
  // printed even when nothing overlaps.
  EXPECT_EQ(chrome_report({}, motion::Vec2{20.125f, 10}),
            "zarn: chrome: traffic lights at [20.13, 10.0, 14.0, 14.0], 0 overlapping elements\n");
}

TEST(RunReports, PlacementAndVideoLines) {
  // The rectangle becomes an array of x, y, width and height, written as floating-point numbers,
  // while the display stays an integer.
  const nlohmann::json placed = placement_record(0.5, 1, motion::Rect{100, 50.5f, 760, 520});
  EXPECT_EQ(placement_line(placed),
            "zarn-placed {\"display\":1,\"frame\":[100.0,50.5,760.0,520.0],\"t\":0.5}");
  EXPECT_EQ(video_written_text("out.mp4", 181, 60), "wrote out.mp4 (181 frames at 60 fps)");
  // The rate prints without trailing zeros, as 60 or 29.97, and a path with a space is not quoted.
  EXPECT_EQ(video_written_text("a b.webm", 3, 29.97), "wrote a b.webm (3 frames at 29.97 fps)");
}

}  // namespace
}  // namespace zarn::tooling_reports_test
