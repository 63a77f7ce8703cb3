// The program on the virtual desktop: its window is composited over the backdrop with its
// rounded corners and shadow, the frames are written as a headless run writes them, the tree
// names the window and the run ends with its summary line.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"
#include "zarn/src/image/png_encode.h"

namespace vantorell::app_desktop_run_test {
namespace {

using nlohmann::json;
using vantorell_test::read_png;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

fs::path write_backdrop(const TempDir& dir) {
  zarn::RgbaPicture p;
  p.width = 90;
  p.height = 60;
  for (uint32_t i = 0; i < p.width * p.height; ++i) p.rgba.insert(p.rgba.end(), {40, 120, 90, 255});
  const fs::path path = dir.path / "backdrop.png";
  std::ofstream(path, std::ios::binary) << *zarn::png_encode(p);
  return path;
}

TEST(DesktopProgram, TheWindowIsCompositedOverTheBackdropIntoTheFrames) {
  TempDir dir;
  const fs::path bg = write_backdrop(dir), out = dir.path / "frames", tree = dir.path / "tree.json";
  const fs::path script = dir.path / "s.json";
  std::ofstream(script) << R"({"events": [{"type": "click", "key": "connect-computer", "t": 0.05}]})";
  auto ran = run_program({"--demo", "--scene", "unpaired", "--desktop", bg.string(), "--size", "900x600", "--scale", "1",
                          "--script", script.string(), "--frames", "4", "--out", out.string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("zarn: desktop of 1 windows, 4 frames in "), std::string::npos) << ran.output;
  for (const char* name : {"frame_0000.png", "frame_0001.png", "frame_0002.png", "frame_0003.png"})
    EXPECT_TRUE(fs::exists(out / name)) << name;

  std::optional<vantorell_test::Picture> frame = read_png(out / "frame_0003.png");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 900u);
  EXPECT_EQ(frame->height, 600u);
  EXPECT_EQ(frame->at(5, 5), (std::array<uint8_t, 4>{40, 120, 90, 255})) << "the backdrop, scaled to fill";
  // The 760 × 520 window sits centred at (70, 40); its corner is cut and its shadow lies below.
  EXPECT_NE(frame->at(450, 300), frame->at(5, 5));
  EXPECT_GT(frame->at(70, 40)[1], 80) << "the rounded corner shows the backdrop, not the dark window";
  EXPECT_LT(frame->at(80, 50)[1], 60) << "the dark window";
  EXPECT_LT(frame->at(450, 566)[1], 120) << "the key window's shadow";

  const json t = json::parse(std::ifstream(tree));
  ASSERT_EQ(t["windows"].size(), 1u);
  EXPECT_EQ(t["windows"][0], json::parse(R"({"focused": true, "frame": [70.0, 40.0, 760.0, 520.0], "key": "main",
                                             "visible": true})"));
}

TEST(DesktopProgram, AnUnreadableBackdropEndsTheRunWithItsLine) {
  TempDir dir;
  const std::string missing = (dir.path / "none.png").string();
  auto ran = run_program({"--demo", "--desktop", missing, "--frames", "1", "--out", (dir.path / "f").string()});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.output, missing + ": No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace vantorell::app_desktop_run_test
