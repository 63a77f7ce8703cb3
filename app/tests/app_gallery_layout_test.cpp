// The gallery's layout stories as a developer runs them headless: the scroll observer's line
// follows the list a wheel scrolled; a marker placed from the view's read of its target's
// rectangle meets the target again after the window changed size, and the view stops being
// built again within two builds of the last change; its line of the target's place on the
// screen takes in where the window sits on the display; a log opened at its top keeps to its end
// only once scrolled there.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/tests/story_run.h"

namespace vantorell::app_gallery_layout_test {
namespace {

using vantorell_test::keyed;
using vantorell_test::run_story;
using vantorell_test::StoryRun;
using vantorell_test::text_under;

std::string wheel(double dy, double t) {
  return R"({"type": "wheel", "key": "row-3", "dy": )" + std::to_string(dy) + R"(, "t": )" + std::to_string(t) + "}";
}

TEST(GalleryLayout, TheScrollObserverLineFollowsTheWheel) {
  constexpr const char* story = "Zarn/Layout/Scroll observer";
  // 40 rows of 32 pt in a 240 pt view: the end lies 1040 pt down.
  struct Case {
    std::string script;
    std::string line;
  };
  const Case cases[] = {
      {"", "Offset 0 pt of 1040"},
      {wheel(-120, 0.2), "Offset 120 pt of 1040"},
      {wheel(-120, 0.2) + ", " + wheel(-120, 0.6), "Offset 240 pt of 1040"},
      {wheel(-120, 0.2) + ", " + wheel(120, 0.6), "Offset 0 pt of 1040"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(story, c.script, {.end = 1.2, .whole_window = false});
    EXPECT_EQ(text_under(r.tree, "observed-offset"), c.line) << c.script;
    ASSERT_TRUE(r.picture) << c.script;
  }
}

// 20 lines of 28 pt in a 200 pt log: its end lies 360 pt down, 388 pt with one line more.
TEST(GalleryLayout, ALogOpenedAtItsTopKeepsToItsEndOnceScrolledThere) {
  constexpr const char* story = "Zarn/Layout/Log from its top";
  const std::string add = R"({"type": "click", "key": "log-add", "t": 0.8})";
  const std::string to_end = R"({"type": "wheel", "key": "log-line-3", "dy": -2000, "t": 0.2})";
  struct Case {
    std::string script;
    std::string line;
  };
  const Case cases[] = {
      {"", "Offset 0 pt of 360"},
      {add, "Offset 0 pt of 388"},
      {to_end, "Offset 360 pt of 360"},
      {to_end + ", " + add, "Offset 388 pt of 388"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(story, c.script, {.end = 1.6, .whole_window = false});
    EXPECT_EQ(text_under(r.tree, "log-offset"), c.line) << c.script;
  }
}

TEST(GalleryLayout, TheReadBackMarkerMeetsItsTargetAfterAResize) {
  constexpr const char* story = "Zarn/Layout/Read back";
  struct Case {
    std::string name, script;
  };
  const Case cases[] = {
      {"as_opened", ""},
      {"wider", R"({"type": "resize", "dw": 200, "dh": 0, "t": 0.3})"},
      {"narrower", R"({"type": "resize", "dw": -120, "dh": 40, "t": 0.3})"},
  };
  float first_edge = 0;
  for (const Case& c : cases) {
    const StoryRun r = run_story(story, c.script, {.end = 1.2, .whole_window = false});
    const nlohmann::json* target = keyed(r.tree, "readback-target");
    const nlohmann::json* marker = keyed(r.tree, "readback-marker");
    ASSERT_TRUE(target && marker) << c.name;
    const float right = (*target)["rect"][0].get<float>() + (*target)["rect"][2].get<float>();
    const float bottom = (*target)["rect"][1].get<float>() + (*target)["rect"][3].get<float>();
    EXPECT_FLOAT_EQ((*marker)["rect"][0].get<float>() + 6, right) << c.name << ": the marker sits under the right edge";
    EXPECT_FLOAT_EQ((*marker)["rect"][1].get<float>(), bottom + 6) << c.name;
    EXPECT_EQ(text_under(r.tree, "readback-line"), "Right edge at " + std::to_string(long(std::lround(right))) + " pt")
        << c.name;
    if (c.name == "as_opened") first_edge = right;
    if (c.name == "wider") EXPECT_GT(right, first_edge + 20) << "the wider stage moved the target's right edge";
  }
  const StoryRun scrolled = run_story(story, R"({"type": "wheel", "key": "readback-row-2", "dy": -48, "t": 0.2})",
                                      {.end = 1.0, .whole_window = false});
  EXPECT_EQ(text_under(scrolled.tree, "readback-scrolled"), "Scrolled 48 pt");
}

// How often the read-back view was built by `at`, as its line says.
int builds_by(const std::string& script, double at) {
  const StoryRun r = run_story("Zarn/Layout/Read back", script,
                               {.extra = {"--at", std::to_string(at)}, .end = 1.2, .whole_window = false, .snap = false});
  const std::string line = text_under(r.tree, "readback-builds");
  EXPECT_TRUE(line.starts_with("Built ")) << line;
  return line.starts_with("Built ") ? std::stoi(line.substr(6)) : -1;
}

// Opened, the view reads its layout and is built once more; after a resize (0.3 s to 0.6 s) it
// is built at most twice more and then no longer, however long the window stays as it is.
TEST(GalleryLayout, TheReadBackViewStopsBeingBuiltWithinTwoBuildsOfAChange) {
  const int opened = builds_by("", 0.3);
  EXPECT_GE(opened, 2) << "the read of the target's rectangle builds the view again";
  EXPECT_LE(opened, 3);
  EXPECT_EQ(builds_by("", 1.15), opened) << "built again while nothing changed";
  const std::string resize = R"({"type": "resize", "dw": 200, "dh": 0, "t": 0.3})";
  const int resized = builds_by(resize, 0.6), later = builds_by(resize, 1.15);
  EXPECT_GT(resized, opened) << "the new size builds the view";
  EXPECT_LE(later - resized, 2) << "built again and again after the resize";
  EXPECT_EQ(builds_by(resize, 0.9), later);
}

// The window centred on a 1200 x 900 display sits at ((1200 - 800) / 2, (900 - 600) / 2): the
// line shows the target's rectangle moved by that corner, also after a resize moved the target.
TEST(GalleryLayout, TheReadBackLineShowsWhereTheTargetSitsOnTheScreen) {
  namespace fs = std::filesystem;
  const std::string resize = R"({"type": "resize", "dw": 200, "dh": 0, "t": 0.3}, )";
  for (const std::string& events : {std::string(), resize}) {
    vantorell_test::TempDir dir;
    const fs::path script = dir.path / "script.json", tree = dir.path / "tree.json";
    std::ofstream(script) << R"({"displays": [{"id": 1, "frame": [0, 0, 1200, 900], "primary": true}], "events": [)"
                          << events << R"({"type": "mark", "name": "end", "t": 1.2}]})";
    const auto ran = vantorell_test::run_program({"--playground", "Zarn/Layout/Read back", "--size",
                                                  "800x600", "--scale", "1", "--script", script.string(), "--tree",
                                                  tree.string()},
                                                 "ZARN_PREFS_DIR=/nonexistent/prefs ");
    ASSERT_EQ(ran.status, 0) << ran.output;
    const nlohmann::json t = nlohmann::json::parse(std::ifstream(tree));
    const nlohmann::json* target = keyed(t, "readback-target");
    ASSERT_TRUE(target) << events;
    auto r = [&](int i) { return std::to_string(long(std::lround((*target)["rect"][i].get<float>()))); };
    auto moved = [&](int i, float by) {
      return std::to_string(long(std::lround((*target)["rect"][i].get<float>() + by)));
    };
    EXPECT_EQ(text_under(t, "readback-screen"),
              "On the screen at " + moved(0, 200) + ", " + moved(1, 150) + " px, " + r(2) + " by " + r(3))
        << events;
  }
}

}  // namespace
}  // namespace vantorell::app_gallery_layout_test
