// The gallery's render modes story: every variant draws its paragraphs in its own text render
// mode, which the side panel names; the CPU picture of a --cpu-boot run agrees with the GPU's;
// glyphs first drawn once outlines are at hand are filled into the atlas; leaving the story
// gives the window its own text back; and the window on an X server shows what --snap shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"
#include "app/tests/window_grab.h"
#include "app/tests/story_run.h"
#include "zarn/tests/private_x_server.h"

namespace vantorell::app_gallery_render_modes_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using vantorell_test::keyed;
using vantorell_test::Picture;
using vantorell_test::StoryRun;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

constexpr const char* kStory = "Zarn/Text/Render modes";
constexpr const char* kParagraphs[] = {"render-mode-11", "render-mode-14", "render-mode-24"};

// The variants in their listed order and the mode each asks for.
constexpr uint8_t kModes[] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8};

struct Box {
  uint32_t x = 0, y = 0, w = 0, h = 0;
};

// The element's rectangle in pixels at scale 1, outward to whole pixels.
Box box_of(const json& tree, const std::string& key) {
  const json* e = keyed(tree, key);
  if (!e) return {};
  const auto& r = (*e)["rect"];
  const double x = r[0], y = r[1], w = r[2], h = r[3];
  return Box{uint32_t(x), uint32_t(y), uint32_t(std::ceil(x + w)) - uint32_t(x), uint32_t(std::ceil(y + h)) - uint32_t(y)};
}

// Pixels of the boxes whose colour differs by more than `step` in some channel.
uint64_t differing(const Picture& a, const Picture& b, const std::vector<Box>& boxes, int step = 0) {
  uint64_t n = 0;
  for (const Box& box : boxes)
    for (uint32_t y = box.y; y < box.y + box.h && y < a.height && y < b.height; ++y)
      for (uint32_t x = box.x; x < box.x + box.w && x < a.width && x < b.width; ++x) {
        auto p = a.at(x, y), q = b.at(x, y);
        for (int c = 0; c < 3; ++c)
          if (std::abs(int(p[c]) - int(q[c])) > step) {
            ++n;
            break;
          }
      }
  return n;
}

uint64_t differing(const Picture& a, const Picture& b, int step = 0) {
  return differing(a, b, {Box{0, 0, a.width, a.height}}, step);
}

// Pixels of the boxes that are not the colour of their first pixel: ink of the text.
uint64_t inked(const Picture& a, const std::vector<Box>& boxes) {
  uint64_t n = 0;
  for (const Box& box : boxes) {
    const auto ground = a.at(box.x, box.y);
    for (uint32_t y = box.y; y < box.y + box.h; ++y)
      for (uint32_t x = box.x; x < box.x + box.w; ++x) n += a.at(x, y) != ground ? 1 : 0;
  }
  return n;
}

std::string in_effect(const json& tree) { return vantorell_test::text_under(tree, "render-mode-in-effect"); }

std::string named(uint8_t mode) {
  const char* kind = mode == 8 ? "subpixel" : mode >= 3 && mode <= 7 ? "outline" : "classic";
  return "In effect: " + std::to_string(mode) + " · " + kind;
}

struct ModeRun {
  StoryRun run;
  json boot;                 // the zarn-cpu-boot report
  uint64_t masks = 0;        // glyph masks the CPU filled into the atlas over the run
  std::vector<Box> paragraphs;
};

ModeRun run_variant(size_t variant, const std::string& script = "") {
  TempDir dir;
  ModeRun m;
  m.run = vantorell_test::run_story(kStory, script,
                                    {.extra = {"--variant", std::to_string(variant + 1), "--cpu-boot",
                                               (dir.path / "boot").string()},
                                     .end = 0.8});
  const size_t at = m.run.output.find("zarn-cpu-boot {");
  if (at != std::string::npos)
    m.boot = json::parse(m.run.output.substr(at + 14, m.run.output.find('\n', at) - at - 14), nullptr, false);
  std::ifstream frames(dir.path / "boot" / "frames.jsonl");
  for (std::string l; std::getline(frames, l);) m.masks += json::parse(l)["fill"]["masks"].get<uint64_t>();
  if (!m.run.tree.is_null())
    for (const char* k : kParagraphs) m.paragraphs.push_back(box_of(m.run.tree, k));
  return m;
}

TEST(GalleryRenderModes, EachVariantDrawsItsModeAndTheCpuPictureAgreesWithTheGpus) {
  const ModeRun classic = run_variant(0);
  ASSERT_TRUE(classic.run.picture);
  ASSERT_EQ(classic.paragraphs.size(), 3u);
  EXPECT_GT(inked(*classic.run.picture, classic.paragraphs), 2000u) << "the paragraphs are drawn";
  for (size_t v = 0; v < std::size(kModes); ++v) {
    const uint8_t asked = kModes[v];
    const ModeRun m = v == 0 ? classic : run_variant(v);
    ASSERT_TRUE(m.run.picture) << int(asked);
    // Asking 9 gives 2; 8 gives 4 where the device can't blend by channel.
    const uint8_t mode = asked == 9 ? 2 : asked;
    const std::string shown = in_effect(m.run.tree);
    if (asked == 8)
      EXPECT_TRUE(shown == named(8) || shown == named(4)) << shown;
    else
      EXPECT_EQ(shown, named(mode));
    EXPECT_EQ(vantorell_test::text_under(m.run.tree, "render-mode-asked"), "Asked for: " + std::to_string(asked));
    EXPECT_GT(inked(*m.run.picture, m.paragraphs), 2000u) << int(asked) << ": not blank";
    if (asked >= 3 && asked <= 8)
      EXPECT_GT(differing(*m.run.picture, *classic.run.picture, m.paragraphs), 200u)
          << int(asked) << " draws from outlines, not as mode 0 does";
    ASSERT_TRUE(m.boot.is_object()) << m.run.output;
    if (asked == 5) {
      // Ray coverage is drawn by the device alone.
      EXPECT_EQ(m.boot["needs_gpu"], "SlugText") << m.boot.dump();
      continue;
    }
    EXPECT_EQ(m.boot["drift"]["over_two"], 0) << int(asked) << " " << m.boot.dump();
    EXPECT_LT(m.boot["drift"]["diff"].get<int>(), m.boot["drift"]["pixels"].get<int>() / 100) << m.boot.dump();
  }
}

// A story opened in mode 3 makes the glyphs' outlines; switched to mode 4, the glyphs it draws
// anew are filled into the atlas from them, and the picture is the one mode 4 gives at once.
TEST(GalleryRenderModes, GlyphsFirstDrawnOnceOutlinesExistAreFilledIntoTheAtlas) {
  const ModeRun direct = run_variant(5);
  const ModeRun switched = run_variant(4, R"({"type": "click", "key": "playground-variant-5", "t": 0.3})");
  ASSERT_TRUE(direct.run.picture && switched.run.picture);
  EXPECT_EQ(in_effect(switched.run.tree), named(4));
  EXPECT_GT(switched.masks, 0u) << "masks filled on the CPU from the atlas's pending fills";
  EXPECT_EQ(switched.boot["drift"]["over_two"], 0) << switched.boot.dump();
  EXPECT_EQ(differing(*switched.run.picture, *direct.run.picture, direct.paragraphs, 1), 0u);
}

// Closing the playground from the story leaves the window in the mode it started with: the
// application looks as it does after a story that never asked for a mode.
TEST(GalleryRenderModes, LeavingTheStoryGivesTheWindowItsOwnTextBack) {
  const std::string escape = R"({"type": "key", "name": "Escape", "t": 0.3})";
  const StoryRun plain = vantorell_test::run_story("Zarn/Text/Linked text", escape, {.end = 0.8});
  ASSERT_TRUE(plain.picture);
  for (size_t v : {size_t(5), size_t(9)}) {
    const StoryRun left = vantorell_test::run_story(kStory, escape,
                                                    {.extra = {"--variant", std::to_string(v + 1)}, .end = 0.8});
    ASSERT_TRUE(left.picture);
    EXPECT_FALSE(keyed(left.tree, "render-mode-in-effect")) << "the playground is closed";
    EXPECT_EQ(differing(*left.picture, *plain.picture), 0u) << "after mode " << int(kModes[v]);
  }
}

using vantorell_test::WindowProcess;

struct RenderModeWindow : ::testing::TestWithParam<size_t> {};

// The window on a CPU device paints with the CPU painter (the device draws ray coverage): its
// grab matches the headless GPU picture but for rounding steps at a few edges.
TEST_P(RenderModeWindow, TheWindowShowsTheStoryInItsModeAsTheHeadlessRunDoes) {
  if (!zarn::program_available("Xvfb") || !zarn::program_available("xdotool") || !zarn::program_available("ffmpeg"))
    GTEST_SKIP() << "needs Xvfb, xdotool and ffmpeg (scripts/packages.txt)";
  const std::string variant = std::to_string(GetParam() + 1);
  TempDir dir;
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  const std::string env = "HOME='" + (dir / "home").string() + "' VANTORELL_HOME='" + (dir / "state").string() +
                          "' XDG_RUNTIME_DIR='" + (dir / "run").string() + "' ZARN_PREFS_DIR=/nonexistent/prefs ";
  const fs::path snap = dir / "snap.png";
  const std::vector<std::string> story = {"--playground", kStory, "--variant", variant, "--size", "760x520", "--scale", "1"};
  std::vector<std::string> args = story;
  for (const char* a : {"--whole-window", "--frames", "40", "--snap"}) args.push_back(a);
  args.push_back(snap.string());
  // The device's picture, which the CPU painter's differs from by rounding steps.
  vantorell_test::Ran headless = vantorell_test::run_program(args, env + "ZARN_SNAP_ON_DEVICE=1 ");
  ASSERT_EQ(headless.status, 0) << headless.output;
  std::optional<Picture> want = vantorell_test::read_png(snap);
  ASSERT_TRUE(want && want->width == 760u);

  zarn::PrivateXServer x;
  ASSERT_TRUE(x.start()) << "the test's X server didn't start";
  zarn::run_on_display(x.display, "xdotool mousemove 0 0");
  WindowProcess w;
  w.pid = fork();
  if (w.pid == 0) {
    std::string line = env + "DISPLAY=" + x.display + " exec '" + VANTORELL_CONNECT + "'";
    for (const std::string& a : story) line += " '" + a + "'";
    line += " >/dev/null 2>&1";
    execl("/bin/sh", "sh", "-c", line.c_str(), nullptr);
    _exit(127);
  }

  // Grabs the window until two grabs in a row agree and it shows the headless picture.
  const fs::path grab = dir / "grab.png";
  const std::optional<Picture> got = vantorell_test::grab_window_until(
      x.display, w.pid, 760, 520, grab,
      [&](const Picture& now, const std::optional<Picture>& last) {
        return last && differing(now, *last) == 0 && differing(now, *want, 1) < 760u * 520u / 1000u;
      });
  ASSERT_TRUE(got) << "no grab of the window";
  const uint64_t apart = differing(*got, *want, 1);
  EXPECT_LT(apart, 760u * 520u / 1000u) << apart << " pixels differ from the headless picture (" << grab << ")";
  if (HasFailure())
    fs::copy_file(grab, fs::temp_directory_path() / ("window-render-mode-" + variant + ".png"),
                  fs::copy_options::overwrite_existing);
}

// Mode 0, an outline mode, ray coverage and subpixel text.
INSTANTIATE_TEST_SUITE_P(Modes, RenderModeWindow, ::testing::Values(size_t(0), size_t(5), size_t(6), size_t(9)));

}  // namespace
}  // namespace vantorell::app_gallery_render_modes_test
