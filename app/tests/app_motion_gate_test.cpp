// The motion gate over the program's own demo: every stock scene, recorded with ZARN_MOTION_GATE
// set, gives an empty report, and so does a scripted pairing click, which records its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/program_run.h"

namespace vantorell::app_motion_gate_test {
namespace {

namespace fs = std::filesystem;
using vantorell_test::run_program;
using vantorell_test::TempDir;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> scene_names() {
  auto listed = run_program({"--demo", "--list-scenes"});
  EXPECT_EQ(listed.status, 0) << listed.output;
  std::vector<std::string> out;
  std::istringstream lines(listed.output);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// The gate's variables for the child processes this test starts.
struct GateEnv {
  explicit GateEnv(const std::string& report) {
    setenv("ZARN_MOTION_GATE", report.c_str(), 1);
    unsetenv("MOTION_GATE_DUMP");
    unsetenv("MOTION_GATE_SHEET");
  }
  ~GateEnv() {
    unsetenv("ZARN_MOTION_GATE");
    unsetenv("MOTION_GATE_DUMP");
    unsetenv("MOTION_GATE_SHEET");
  }
};

// The scenes are shared out over a few tests, every kShares-th scene each, so that each
// test's runs stay well within a test's time.
constexpr int kShares = 15;

class MotionGateStockScenes : public testing::TestWithParam<int> {};

TEST_P(MotionGateStockScenes, GiveNoFindings) {
  TempDir dir;
  const std::vector<std::string> scenes = scene_names();
  ASSERT_GT(scenes.size(), 5u);
  for (size_t i = size_t(GetParam()); i < scenes.size(); i += kShares) {
    const std::string& scene = scenes[i];
    const fs::path report = dir.path / (scene + ".txt");
    GateEnv env(report.string());
    // Long enough that the last half second lies a whole half second past the start, where the
    // check for motion that never settles looks.
    auto ran = run_program({"--demo", "--scene", scene, "--frames", "90", "--scale", "1"});
    ASSERT_EQ(ran.status, 0) << scene << ": " << ran.output;
    ASSERT_TRUE(fs::exists(report)) << scene;
    EXPECT_EQ(read_file(report), "") << scene;
  }
}

INSTANTIATE_TEST_SUITE_P(Shares, MotionGateStockScenes, testing::Range(0, kShares));

TEST(MotionGateProgram, AScriptedRunWritesItsReportDumpAndSheet) {
  TempDir dir;
  const fs::path report = dir.path / "gate.txt", script = dir.path / "s.json";
  std::ofstream(script) << R"({"events": [{"type": "click", "key": "connect-computer", "t": 0.2},
                                          {"type": "mark", "name": "end", "t": 1.5}]})";
  GateEnv env(report.string());
  setenv("MOTION_GATE_DUMP", "|connect-computer", 1);
  setenv("MOTION_GATE_SHEET", "|12|connect-computer", 1);
  auto ran = run_program({"--demo", "--scene", "unpaired", "--script", script.string(), "--out",
                          (dir.path / "frames").string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // The press replaces the button's label in one frame, which the button declares it does.
  EXPECT_EQ(read_file(report), "");
  const std::string dump = read_file(report.string() + ".dump");
  EXPECT_NE(dump.find("connect-computer\n"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find("\n    90 ["), std::string::npos) << "one line per frame up to the end mark";
  EXPECT_TRUE(fs::exists(report.string() + ".sheet.png"));

  // A sheet around a frame the run never reached would have no width: one line says so and the
  // report is still written.
  const fs::path short_report = dir.path / "short.txt";
  GateEnv short_env(short_report.string());
  setenv("MOTION_GATE_SHEET", "|500", 1);
  auto short_run = run_program({"--demo", "--scene", "unpaired", "--frames", "3", "--scale", "1"});
  EXPECT_EQ(short_run.status, 0) << short_run.output;
  EXPECT_NE(short_run.output.find("zarn: no contact sheet written to " + short_report.string() + ".sheet.png"),
            std::string::npos)
      << short_run.output;
  EXPECT_TRUE(fs::exists(short_report));
  EXPECT_FALSE(fs::exists(short_report.string() + ".sheet.png"));

  // A report that cannot be written ends the run with its line and status 2.
  GateEnv nowhere((dir.path / "missing" / "gate.txt").string());
  auto failed = run_program({"--demo", "--scene", "unpaired", "--frames", "3", "--out", (dir.path / "f2").string()});
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.output.find((dir.path / "missing" / "gate.txt").string() + ": "), std::string::npos) << failed.output;
}

}  // namespace
}  // namespace vantorell::app_motion_gate_test
