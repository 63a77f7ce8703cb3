// The trace of a native window: which runs keep one, its wall-clock header at the first
// redraw, a line per present with the present fields, and the frame count that closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "zarn/src/window/native_trace.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::window_native_trace_test {
namespace {

using namespace std::chrono_literals;

ToolingArgs options(bool native, bool trace, std::optional<uint64_t> frames) {
  ToolingArgs a;
  a.native = native;
  if (trace) a.trace = "t.jsonl";
  a.frames = frames;
  return a;
}

TEST(NativeTrace, OnlyTheSelectedNativeWindowThatTracesOrCountsHasOne) {
  struct Case {
    ToolingArgs args;
    bool selected;
    bool has;
  };
  const Case cases[] = {
      {options(true, true, 30), true, true},
      {options(true, false, 30), true, true},
      {options(true, true, std::nullopt), true, true},
      {options(true, false, std::nullopt), true, false},
      {options(false, true, 30), true, false},  // a headless run's trace, not the window's
      {options(true, true, 30), false, false},  // another window of the application
  };
  for (const Case& c : cases) EXPECT_EQ(native_trace_new(c.args, c.selected).has_value(), c.has);
}

TEST(NativeTrace, TheFirstRedrawOpensTheFileAndEachPresentWritesALineUntilTheCount) {
  testing::TempDir dir;
  ToolingArgs a = options(true, true, 3);
  a.trace = (dir.path / "t.jsonl").string();
  std::optional<NativeTrace> t = native_trace_new(a, true);
  ASSERT_TRUE(t);
  const WindowInstant start = std::chrono::steady_clock::now();
  native_trace_redraw(*t, start, 760, 520, 1, 144);  // the monitor's refresh rate goes in the header
  native_trace_redraw(*t, start + 1s, 1, 1, 3, 60);  // opened once, at the first redraw
  EXPECT_FALSE(native_trace_presented(*t, start + 10ms));
  EXPECT_FALSE(native_trace_presented(*t, start + 26ms + 500us));
  EXPECT_TRUE(native_trace_presented(*t, start + 43ms));
  native_trace_finish(*t);
  std::ifstream in(*a.trace);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            R"({"clock":"wall","height":520.0,"hz":144.0,"launch":"zarn","platform":"zarn","scale":1.0,)"
            R"("timestamp":"cpu-submit","type":"header","units":"pt","width":760.0})");
  EXPECT_EQ(lines[1], R"({"n":1,"t":10.0,"present_ms":10.0})");
  EXPECT_EQ(lines[2], R"({"n":1,"t":26.5,"present_ms":26.5,"present_dt_ms":16.5})");
  EXPECT_EQ(lines[3], R"({"n":1,"t":43.0,"present_ms":43.0,"present_dt_ms":16.5})");
}

TEST(NativeTrace, ACountWithoutATraceStillClosesTheWindow) {
  std::optional<NativeTrace> t = native_trace_new(options(true, false, 2), true);
  ASSERT_TRUE(t);
  native_trace_redraw(*t, std::chrono::steady_clock::now(), 10, 10, 1, 0);
  EXPECT_FALSE(t->writer);
  EXPECT_FALSE(native_trace_presented(*t, std::chrono::steady_clock::now()));
  EXPECT_TRUE(native_trace_presented(*t, std::chrono::steady_clock::now()));
}

}  // namespace
}  // namespace zarn::window_native_trace_test
