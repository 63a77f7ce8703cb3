// The program's --cpu-boot run: every frame painted on the CPU too and logged, the snapshot
// frame's CPU and GPU pictures written and compared in the "zarn-cpu-boot" line; an output
// that cannot be written ends the run with one line and status 2.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"

namespace vantorell::app_cpu_boot_test {
namespace {

using nlohmann::json;
using vantorell_test::read_png;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

TEST(CpuBootProgram, TheDemoWritesItsFramesBothPicturesAndTheDriftReport) {
  TempDir dir;
  const fs::path boot = dir.path / "boot", snap = dir.path / "s.png";
  auto ran = run_program({"--demo", "--frames", "3", "--snap", snap.string(), "--cpu-boot", boot.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;

  std::vector<json> frames;
  std::ifstream in(boot / "frames.jsonl");
  for (std::string l; std::getline(in, l);) frames.push_back(json::parse(l));
  ASSERT_FALSE(frames.empty());
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k]["k"], k);
    ASSERT_TRUE(frames[k].contains("paint")) << frames[k].dump();
    EXPECT_FALSE(frames[k].contains("drift"));
  }
  EXPECT_EQ(frames[0]["paint"]["dirty_tiles"], frames[0]["paint"]["tiles"]);
  EXPECT_EQ(frames[0]["paint"]["tiles"], 24 * 33) << "1520 × 1040 pixels in 64 × 32 tiles";

  const size_t at = ran.output.find("zarn-cpu-boot {");
  ASSERT_NE(at, std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.find("zarn-cpu-boot {", at + 1), std::string::npos);
  const json report = json::parse(ran.output.substr(at + 14, ran.output.find('\n', at) - at - 14));
  EXPECT_EQ(report["k"], frames.size() - 1);
  EXPECT_EQ(report["kinds"].size(), 16u);
  EXPECT_GT(report["kinds"][2].get<int>(), 100) << "the demo's glyphs";
  EXPECT_EQ(report["drift"]["pixels"], 1520 * 1040);
  // The two pictures agree but for rounding steps of one.
  EXPECT_EQ(report["drift"]["over_two"], 0) << report.dump();
  EXPECT_LT(report["drift"]["diff"].get<int>(), 1520 * 1040 / 100) << report.dump();
  EXPECT_NE(ran.output.find("zarn: cpu boot drift: "), std::string::npos) << ran.output;

  const auto cpu = read_png(boot / "cpu.png"), gpu = read_png(boot / "gpu.png"), shot = read_png(snap);
  ASSERT_TRUE(cpu && gpu && shot);
  EXPECT_EQ(cpu->width, 1520u);
  EXPECT_EQ(cpu->height, 1040u);
  EXPECT_EQ(gpu->width, cpu->width);
  EXPECT_EQ(gpu->rgba, shot->rgba) << "without --chrome the snapshot is the GPU's picture";
  // Alone, the picture stays the device's where the run asks for it, on a CPU device too.
  const fs::path alone = dir.path / "alone.png";
  auto device = run_program({"--demo", "--frames", "3", "--snap", alone.string()}, "ZARN_SNAP_ON_DEVICE=1 ");
  ASSERT_EQ(device.status, 0) << device.output;
  const auto drawn = read_png(alone);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->rgba, gpu->rgba) << "ZARN_SNAP_ON_DEVICE keeps the device's picture";
  EXPECT_GT(fs::file_size(boot / "draw.bin"), 36u + 4 + 4194304);

  // A second run into the same folder starts the log afresh.
  auto again = run_program({"--demo", "--frames", "1", "--snap", snap.string(), "--cpu-boot", boot.string()});
  ASSERT_EQ(again.status, 0) << again.output;
  std::ifstream second(boot / "frames.jsonl");
  size_t lines = 0;
  for (std::string l; std::getline(second, l);) ++lines;
  EXPECT_EQ(lines, 1u) << "one frame, the earlier run's lines gone";
}

TEST(CpuBootProgram, AnOutputThatCannotBeWrittenEndsTheRunWithOneLine) {
  TempDir dir;
  const fs::path boot = dir.path / "boot", snap = dir.path / "s.png";
  fs::create_directories(boot / "cpu.png");
  auto ran = run_program({"--demo", "--frames", "1", "--snap", snap.string(), "--cpu-boot", boot.string()});
  EXPECT_EQ(ran.status, 2) << ran.output;
  const std::string line = "zarn: " + (boot / "cpu.png").string() + ": Is a directory (os error 21)\n";
  const size_t at = ran.output.rfind(line);
  ASSERT_NE(at, std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.size(), at + line.size()) << "the last line" << ran.output;
  EXPECT_EQ(ran.output.find("zarn-cpu-boot"), std::string::npos);
}

}  // namespace
}  // namespace vantorell::app_cpu_boot_test
