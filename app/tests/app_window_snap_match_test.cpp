// The headless picture of a scene is what the window shows: the demo's scenes in a window on an
// X server of the test's own, grabbed from the screen, against --snap of the same scene at the
// same size and scale. On a CPU device (lavapipe) the window paints its frames with the CPU
// painter, whose picture samples round apart from the device's by a step at a few edges: the
// window matches the run's CPU picture (--cpu-boot) exactly, and its GPU one within that step;
// there --snap alone is painted as the window paints, and the window shows it byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"
#include "app/tests/window_grab.h"
#include "zarn/tests/private_x_server.h"

namespace vantorell::app_window_snap_match_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::Picture;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

struct Box {
  uint32_t x = 0, y = 0, w = 0, h = 0;
};

// The element's rectangle in the tree file, in pixels at scale 1 (outward to whole pixels).
std::optional<Box> element_box(const fs::path& tree, const std::string& key) {
  std::ifstream in(tree);
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  for (const nlohmann::json& e : doc["elements"]) {
    if (e.value("key", "") != key) continue;
    const auto& r = e["rect"];
    const double x = r[0], y = r[1], w = r[2], h = r[3];
    return Box{uint32_t(x), uint32_t(y), uint32_t(std::ceil(x + w)) - uint32_t(x), uint32_t(std::ceil(y + h)) - uint32_t(y)};
  }
  return std::nullopt;
}

bool same_box(const Picture& a, const Picture& b, const Box& box) {
  for (uint32_t y = box.y; y < box.y + box.h; ++y)
    for (uint32_t x = box.x; x < box.x + box.w; ++x) {
      auto p = a.at(x, y), q = b.at(x, y);
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) return false;
    }
  return true;
}

// Pixels whose colour differs by more than `step` in some channel.
uint64_t differing(const Picture& a, const Picture& b, int step = 0) {
  uint64_t n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      auto p = a.at(x, y), q = b.at(x, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(q[c])) > step) {
          ++n;
          break;
        }
    }
  return n;
}

using vantorell_test::WindowProcess;

struct WindowMatchesSnap : ::testing::TestWithParam<std::string> {};

TEST_P(WindowMatchesSnap, TheWindowShowsTheHeadlessPictureAndTheWordmarkExactly) {
  if (!zarn::program_available("Xvfb") || !zarn::program_available("xdotool") || !zarn::program_available("ffmpeg"))
    GTEST_SKIP() << "needs Xvfb, xdotool and ffmpeg (scripts/packages.txt)";
  const std::string scene = GetParam();
  TempDir dir;
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  const std::string env = "HOME='" + (dir / "home").string() + "' VANTORELL_HOME='" + (dir / "state").string() +
                          "' XDG_RUNTIME_DIR='" + (dir / "run").string() + "' ";

  const fs::path snap = dir / "snap.png", tree = dir / "tree.json";
  vantorell_test::Ran headless = vantorell_test::run_program({"--demo", "--scene", scene, "--size", "760x520", "--scale",
                                                              "1", "--snap", snap.string(), "--tree", tree.string(),
                                                              "--cpu-boot", (dir / "cpu").string()},
                                                             env);
  ASSERT_EQ(headless.status, 0) << headless.output;
  std::optional<Picture> want = vantorell_test::read_png(snap);
  std::optional<Picture> cpu = vantorell_test::read_png(dir / "cpu" / "cpu.png");
  ASSERT_TRUE(want && cpu);
  ASSERT_EQ(want->width, 760u);
  std::optional<Box> wordmark = element_box(tree, "wordmark");
  ASSERT_TRUE(wordmark) << "the scene shows the wordmark";
  // The picture, not the word: its blue dot.
  bool dot = false;
  for (uint32_t y = wordmark->y; y < wordmark->y + wordmark->h; ++y)
    for (uint32_t x = wordmark->x; x < wordmark->x + wordmark->w; ++x) {
      auto p = want->at(x, y);
      dot = dot || (p[2] > 200 && p[0] < 80);
    }
  EXPECT_TRUE(dot) << "no blue dot in the headless wordmark";
  // The picture alone, and the device it was taken on.
  const fs::path alone = dir / "alone.png";
  vantorell_test::Ran only = vantorell_test::run_program(
      {"--demo", "--scene", scene, "--size", "760x520", "--scale", "1", "--snap", alone.string()}, env + "ZARN_GPU_LOG=1 ");
  ASSERT_EQ(only.status, 0) << only.output;
  ASSERT_NE(only.output.find("zarn: GPU "), std::string::npos) << only.output;
  const bool cpu_device = only.output.find(", Cpu") != std::string::npos;
  std::optional<Picture> painted = vantorell_test::read_png(alone);
  ASSERT_TRUE(painted);

  zarn::PrivateXServer x;
  ASSERT_TRUE(x.start()) << "the test's X server didn't start";
  // The pointer stays off the window: no hover in either picture.
  zarn::run_on_display(x.display, "xdotool mousemove 0 0");
  WindowProcess w;
  w.pid = fork();
  if (w.pid == 0) {
    const std::string line = env + "DISPLAY=" + x.display + " exec '" + VANTORELL_CONNECT + "' --demo --scene " + scene +
                             " --size 760x520 --scale 1 >/dev/null 2>&1";
    execl("/bin/sh", "sh", "-c", line.c_str(), nullptr);
    _exit(127);
  }

  // Grabs the window's place on the screen once it is mapped, until its wordmark is drawn and
  // two grabs in a row agree (the window has settled).
  const fs::path grab = dir / "grab.png";
  const std::optional<Picture> got = vantorell_test::grab_window_until(
      x.display, w.pid, 760, 520, grab,
      [&](const Picture& now, const std::optional<Picture>& last) {
        return last && differing(now, *last) == 0 && same_box(now, *cpu, *wordmark);
      });
  ASSERT_TRUE(got) << "no grab of the window";
  EXPECT_TRUE(same_box(*got, *cpu, *wordmark)) << "the wordmark is not the headless picture's";
  // Anti-aliased edges may round apart by a step; whole regions may not.
  const uint64_t apart = differing(*got, *want, 1);
  EXPECT_LT(apart, 760u * 520u / 1000u) << apart << " pixels differ from the headless picture (" << grab << ")";
  if (cpu_device) {
    const uint64_t off = differing(*got, *painted);
    EXPECT_EQ(off, 0u) << off << " pixels of the window differ from --snap alone on a CPU device (" << grab << ")";
  }
  if (HasFailure()) fs::copy_file(grab, fs::temp_directory_path() / ("window-" + scene + ".png"),
                                  fs::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(DemoScenes, WindowMatchesSnap, ::testing::Values("unpaired", "connected"));

}  // namespace
}  // namespace vantorell::app_window_snap_match_test
