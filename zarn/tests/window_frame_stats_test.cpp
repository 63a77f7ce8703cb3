// The report at the end of a trace: the present summary read back from the trace file, and
// the lines printed with and without the window's surface statistics.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zarn/src/window/frame_stats.h"

namespace zarn::window_frame_stats_test {
namespace {

std::string summary(const std::string& trace) {
  std::istringstream in(trace);
  return frame::present_stats_line(trace_present_summary(in));
}

TEST(TraceSummary, CountsFramesPresentsAndSkipsWithTheHeadersRate) {
  // Six lines have a "t" and count as frames; four of them have a number in present_ms, the null
  // one is the skip, and the one without the field is neither. Broken lines and lines without "t"
  // don't count. The intervals 16, 1 and 33 give p50 16 and p95 33; the lags are 26 - 25 = 1 and
  // 27 - 25 = 2.
  const std::string frames =
      "{\"t\":0,\"present_ms\":10}\n"
      "{\"t\":16,\"present_ms\":26,\"present_dt_ms\":16,\"target_ms\":25}\n"
      "{\"t\":33,\"present_ms\":27,\"present_dt_ms\":1,\"target_ms\":25}\n"
      "not json\n"
      "{\"t\":50,\"present_ms\":null}\n"
      "{\"t\":66}\n"
      "{\"other\":1,\"present_ms\":3}\n"
      "{\"t\":83,\"present_ms\":60,\"present_dt_ms\":33}\r\n";
  struct Case {
    const char* header;
    const char* want;
  };
  // The missed limit is one and a half refresh intervals: 1.5 × 1000 / 60 = 25 ms, which 33
  // exceeds; at 120 Hz it is 12.5 ms, which 16 exceeds too, so the count rises to 2.
  const Case cases[] = {
      {"{\"type\":\"header\",\"hz\":60}",
       "present: 6 frames, 4 presented, 1 skipped at 60 Hz; interval p50 16.00 p95 33.00 max 33.00 ms; "
       "1 bunched (<2 ms), 1 missed (>25.00 ms); lag p50 1.00 p95 2.00 max 2.00 ms"},
      // No rate, a rate of 0 or below: 60 Hz.
      {"{\"type\":\"header\"}", "at 60 Hz"},
      {"{\"type\":\"header\",\"hz\":0}", "at 60 Hz"},
      {"{\"type\":\"header\",\"hz\":-5}", "at 60 Hz"},
      {"{\"type\":\"header\",\"hz\":\"fast\"}", "at 60 Hz"},
      {"{\"type\":\"header\",\"hz\":120}", "2 missed (>12.50 ms)"},
  };
  for (const Case& c : cases) {
    const std::string line = summary(std::string(c.header) + "\n" + frames);
    EXPECT_NE(line.find(c.want), std::string::npos) << c.header << "\n" << line;
  }
}

TEST(TraceSummary, WithoutIntervalsOrLagsTheirTextIsNone) {
  // One presented frame has no predecessor to measure from and no target_ms here, so both parts
  // print none rather than zeros. An empty trace prints the same way, at 60 Hz.
  EXPECT_EQ(summary("{\"hz\":60}\n{\"t\":0,\"present_ms\":4}\n{\"t\":1,\"present_ms\":null}\n"),
            "present: 2 frames, 1 presented, 1 skipped at 60 Hz; interval none; 0 bunched (<2 ms), 0 missed "
            "(>25.00 ms); lag none");
  EXPECT_EQ(summary(""), "present: 0 frames, 0 presented, 0 skipped at 60 Hz; interval none; 0 bunched (<2 ms), 0 "
                         "missed (>25.00 ms); lag none");
}

TEST(FrameStatsReport, TheWindowsLinesComeFirstAndAMissingTraceGivesNoSummary) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("stats-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "t.jsonl").string();
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(path) << "{\"hz\":60}\n{\"t\":0,\"present_ms\":1}\n";

  FrameStatsSources headless;
  headless.trace_path = path;
  EXPECT_EQ(frame_stats_text(headless).rfind("present: 1 frames, 1 presented", 0), 0u);

  auto shared = std::make_shared<frame::SharedSurfaceRecord>();
  frame::SurfaceStats stats = frame::surface_stats_new("main", shared, std::chrono::steady_clock::now());
  // Failed presents are the sum of the acquire counters: 1 timeout + 2 outdated = the 3 failed in
  // the text.
  stats.counters.presents = 3;
  stats.counters.acquire_timeout = 1;
  stats.counters.acquire_outdated = 2;
  (void)frame::surface_stats_record_frame(stats, std::chrono::steady_clock::now());
  FrameStatsSources window;
  window.surface = shared;
  window.app_line = [] { return std::string("42 things"); };
  window.trace_path = path;
  const std::string text = frame_stats_text(window);
  EXPECT_EQ(text.rfind("zarn: frames main: ", 0), 0u) << text;
  EXPECT_NE(text.find("; totals 3 presents, 3 failed, 0 skipped; pacing: idle\nzarn: app 42 things\npresent: "),
            std::string::npos)
      << text;

  window.trace_path = (dir / "missing.jsonl").string();
  // The earlier report cut at "present: " must equal the new one: a trace that can't be opened
  // takes away the summary alone, and building the report a second time doesn't change the
  // surface's lines.
  EXPECT_EQ(text.substr(0, text.find("present: ")), frame_stats_text(window));
  // Without a trace recorder nothing is printed.
  EXPECT_EQ(frame_stats_text(FrameStatsSources{}), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zarn::window_frame_stats_test
