// The Zarn gallery in the application's playground, as a developer runs it: a live story on the
// stage with its variants, triggers and side column, the stage sizes and appearance, and the
// stage's clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"
#include "app/tests/story_run.h"

namespace vantorell::app_gallery_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::keyed;
using vantorell_test::StoryRun;
using vantorell_test::TempDir;
using vantorell_test::text_under;
namespace fs = std::filesystem;

constexpr const char* kButtons = "Zarn/Basics/Buttons";

json read_json(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

bool has_key_prefix(const json& tree, const std::string& prefix) {
  for (const json& e : tree["elements"])
    if (e.value("key", "").starts_with(prefix)) return true;
  return false;
}

// One headless run of the story with `script` (events, without the closing mark at `end` s).
StoryRun run_story(const std::string& story, const std::vector<std::string>& extra, const std::string& script = "",
                   double end = 0.6) {
  return vantorell_test::run_story(story, script, {.extra = extra, .end = end});
}

TEST(GalleryButtons, TheChosenVariantDrawsOutlinedButtonsWithTheSidePanelsSlotVariantsAndTriggers) {
  for (const char* variant : {"2", "Outlined"}) {
    const StoryRun r = run_story(kButtons, {"--variant", variant});
    ASSERT_TRUE(keyed(r.tree, "buttons-button")) << variant;
    EXPECT_EQ((*keyed(r.tree, "buttons-button"))["fill"], "#00000000") << "an outlined button has no fill";
    EXPECT_EQ(text_under(r.tree, "buttons-button"), "Press me");
    const json* chosen = keyed(r.tree, "playground-variant-1");
    ASSERT_TRUE(chosen);
    EXPECT_NE((*chosen)["fill"], "#00000000") << "the chosen variant's button is filled";
    EXPECT_EQ((*keyed(r.tree, "playground-variant-0"))["fill"], "#00000000");
    EXPECT_TRUE(has_key_prefix(r.tree, "playground-slot-"));
    EXPECT_TRUE(keyed(r.tree, "buttons-label")) << "the story's side column sits in the slot";
    EXPECT_EQ(text_under(r.tree, "playground-trigger-r"), "R");
    EXPECT_EQ(text_under(r.tree, "playground-trigger-p"), "P");
    EXPECT_EQ(text_under(r.tree, "playground-title"), "Zarn › Basics");
  }
  const StoryRun filled = run_story(kButtons, {});
  EXPECT_NE((*keyed(filled.tree, "buttons-button"))["fill"], "#00000000") << "the first variant is filled";
}

TEST(GalleryButtons, KeysAndButtonsOfTheSidePanelActOnTheStory) {
  struct Case {
    std::string name, script, count, label;
  };
  const std::vector<Case> cases = {
      {"p_in_the_list_presses", R"({"type": "type", "text": "p", "t": 0.1})", "Pressed 1 time", "Press me"},
      {"the_trigger_button_presses", R"({"type": "click", "key": "playground-trigger-p", "t": 0.1},
                                        {"type": "click", "key": "playground-trigger-p", "t": 0.3})",
       "Pressed 2 times", "Press me"},
      {"a_press_on_the_stage_counts", R"({"type": "click", "key": "buttons-button", "t": 0.1})", "Pressed 1 time",
       "Press me"},
      {"replay_starts_over", R"({"type": "type", "text": "p", "t": 0.1}, {"type": "type", "text": "r", "t": 0.3})",
       "Pressed 0 times", "Press me"},
      {"typing_renames_the_button", R"({"type": "click", "key": "buttons-label", "t": 0.1},
                                       {"type": "key", "name": "End", "t": 0.15},
                                       {"type": "type", "text": " now", "t": 0.2})",
       "Pressed 0 times", "Press me now"},
      {"the_variant_button_rebuilds", R"({"type": "type", "text": "p", "t": 0.1},
                                         {"type": "click", "key": "playground-variant-2", "t": 0.3})",
       "Pressed 0 times", "Press me"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kButtons, {}, c.script);
    EXPECT_EQ(text_under(r.tree, "buttons-count"), c.count) << c.name;
    EXPECT_EQ(text_under(r.tree, "buttons-button"), c.label) << c.name;
  }
}

// Tab from the list focuses the side column's slot, which holds the keys for the story: the
// story's own key callback takes Up and Down, the side panel's keys come next (a trigger letter,
// Left back to the list), and what is left goes to the stage as if the stage held focus, after
// which the slot has the keys again. On the stage with nothing focused (Shift+Tab) keys go to
// the story the same way.
TEST(GalleryButtons, KeysTheSlotOrTheStageLeaveReachTheStoryAsIfTheStageHeldFocus) {
  struct Case {
    std::string name, keys, count, label;
    bool slot_focused, ring;
  };
  const std::string tab = R"({"type": "key", "name": "Tab", "t": 0.1}, )";
  const std::string shift_tab = R"({"type": "key", "name": "Tab", "shift": true, "t": 0.1}, )";
  const std::vector<Case> cases = {
      {"space_on_the_slot_reaches_the_stage", tab + R"({"type": "type", "text": " ", "t": 0.2})", "Pressed 1 time",
       "Press me", true, false},
      {"enter_twice_on_the_slot_presses_twice", tab + R"({"type": "key", "name": "Enter", "t": 0.2},
                                                         {"type": "key", "name": "Enter", "t": 0.3})",
       "Pressed 2 times", "Press me", true, false},
      {"down_on_the_slot_switches_loading_in_the_callback", tab + R"({"type": "key", "name": "Down", "t": 0.2})",
       "Pressed 0 times", "Loading…", true, false},
      {"p_on_the_slot_fires_the_trigger", tab + R"({"type": "type", "text": "p", "t": 0.2})", "Pressed 1 time",
       "Press me", true, false},
      {"left_on_the_slot_goes_back_to_the_list", tab + R"({"type": "key", "name": "Left", "t": 0.2},
                                                          {"type": "type", "text": " ", "t": 0.3})",
       "Pressed 0 times", "Press me", false, false},
      {"escape_on_the_slot_gives_the_keys_back", tab + R"({"type": "key", "name": "Escape", "t": 0.2},
                                                          {"type": "type", "text": " ", "t": 0.3})",
       "Pressed 0 times", "Press me", false, false},
      {"space_on_the_stage_presses", shift_tab + R"({"type": "type", "text": " ", "t": 0.2})", "Pressed 1 time",
       "Press me", false, true},
      {"escape_on_the_stage_leaves_it", shift_tab + R"({"type": "key", "name": "Escape", "t": 0.2},
                                                       {"type": "type", "text": " ", "t": 0.3})",
       "Pressed 0 times", "Press me", false, false},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kButtons, {}, c.keys);
    EXPECT_EQ(text_under(r.tree, "buttons-count"), c.count) << c.name;
    EXPECT_EQ(text_under(r.tree, "buttons-button"), c.label) << c.name;
    const json* slot = nullptr;
    for (const json& e : r.tree["elements"])
      if (e.value("key", "").starts_with("playground-slot-")) slot = &e;
    ASSERT_TRUE(slot) << c.name;
    EXPECT_EQ((*slot)["focused"], c.slot_focused) << c.name;
    EXPECT_EQ(keyed(r.tree, "playground-stage-ring") != nullptr, c.ring) << c.name;
  }
}

TEST(GalleryButtons, AStoryWithoutVariantsRefusesOneAndAnUnknownVariantListsThem) {
  auto ran = run_program({"--playground", "Zarn/Basics/Long page", "--variant", "2", "--snap", "never.png"},
                         "ZARN_PREFS_DIR=/nonexistent/prefs ");
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.output.find("Long page has no variants"), std::string::npos) << ran.output;
  ran = run_program({"--playground", kButtons, "--variant", "Round", "--snap", "never.png"},
                    "ZARN_PREFS_DIR=/nonexistent/prefs ");
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.output.find("no variant Round of Zarn/Basics/Buttons; it has: Filled, Outlined, Disabled"),
            std::string::npos)
      << ran.output;
}

TEST(GalleryList, ThePlaygroundListsTheScenesThenTheZarnGroup) {
  const StoryRun r = run_story(kButtons, {"--size", "760x1400"});
  std::vector<std::string> groups;
  for (const json& e : r.tree["elements"]) {
    const std::string k = e.value("key", "");
    if (k.starts_with("playground-group-") && e.contains("label")) groups.push_back(e["label"]);
  }
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[0], "Hide Scenes");
  EXPECT_EQ(groups[1], "Hide Zarn");
  EXPECT_EQ(groups[2], "Hide Basics");
}

// The element that holds the stage's content ("playground-stage-N").
const json* stage_of(const json& tree) {
  for (const json& e : tree["elements"]) {
    const std::string k = e.value("key", "");
    if (k.starts_with("playground-stage-") && k != "playground-stage-controls" && k != "playground-stage-ring") return &e;
  }
  return nullptr;
}

std::array<float, 4> rect_of(const json& e) { return {e["rect"][0], e["rect"][1], e["rect"][2], e["rect"][3]}; }

bool near(std::array<uint8_t, 4> a, std::array<uint8_t, 4> b, int tolerance = 3) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  return true;
}

TEST(GalleryStage, TheSizeControlRunsThroughTheWindowAndTheNamedSizesWithAnOutline) {
  struct Case {
    int presses;
    std::string name;
    float width, height;
  };
  const std::vector<Case> cases = {
      {0, "Window", 774, 700}, {1, "Compact", 320, 240}, {2, "App window", 760, 520}, {3, "Window", 774, 700}};
  for (const Case& c : cases) {
    std::string script;
    for (int i = 0; i < c.presses; ++i)
      script += std::string(i ? ", " : "") + R"({"type": "click", "key": "playground-size", "t": )" +
                std::to_string(0.1 + 0.15 * i) + "}";
    const StoryRun r = run_story(kButtons, {"--size", "1240x700"}, script);
    EXPECT_EQ(text_under(r.tree, "playground-size"), c.name);
    const json* stage = stage_of(r.tree);
    ASSERT_TRUE(stage && r.picture) << c.name;
    const auto [x, y, w, h] = rect_of(*stage);
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
    if (c.width == 774) continue;
    // The outline lies just outside the box; the stage area's surface further out.
    const auto ring = r.picture->at(uint32_t(x) - 1, uint32_t(y + h / 2));
    const auto area = r.picture->at(uint32_t(x) - 6, uint32_t(y + h / 2));
    EXPECT_FALSE(near(ring, area, 1)) << c.name << ": the chosen size is outlined";
  }
}

TEST(GalleryStage, ALongPageHasItsOwnSizeADashedFrameAndScrollsInsideIt) {
  const std::string wheel = R"({"type": "wheel", "key": "long-page", "dy": -400, "t": 0.1})";
  const StoryRun rest = run_story("Zarn/Basics/Long page", {"--size", "1240x700"});
  const StoryRun scrolled = run_story("Zarn/Basics/Long page", {"--size", "1240x700"}, wheel);
  const json* stage = stage_of(rest.tree);
  ASSERT_TRUE(stage && rest.picture);
  const auto [x, y, w, h] = rect_of(*stage);
  EXPECT_EQ(w, 360);
  EXPECT_EQ(h, 480);
  const json* margin = keyed(rest.tree, "playground-margin");
  ASSERT_TRUE(margin);
  const auto page = rect_of(*keyed(rest.tree, "long-page"));
  EXPECT_EQ(page[0], x + 24) << "the page sits inside a 24-point margin";
  EXPECT_EQ(page[2], 360 - 48);
  EXPECT_GT(page[3], 480) << "the page is longer than its stage";
  // Dashes: along the top edge the frame alternates between its colour and the surface.
  int changes = 0;
  for (uint32_t px = uint32_t(x) + 2; px + 1 < uint32_t(x + w) - 2; ++px)
    if (!near(rest.picture->at(px, uint32_t(y)), rest.picture->at(px + 1, uint32_t(y)), 2)) ++changes;
  EXPECT_GT(changes, 40) << "a dashed frame, not a solid one";
  // The wheel moves the text inside the frame; the frame stays.
  ASSERT_TRUE(scrolled.picture);
  EXPECT_EQ(rect_of(*stage_of(scrolled.tree)), rect_of(*stage));
  int moved = 0;
  for (uint32_t py = uint32_t(y) + 24; py < uint32_t(y) + 80; ++py)
    for (uint32_t px = uint32_t(x) + 24; px < uint32_t(x + w) - 24; ++px)
      if (!near(rest.picture->at(px, py), scrolled.picture->at(px, py), 8)) ++moved;
  EXPECT_GT(moved, 200) << "the wheel scrolls the page inside the stage";
}

TEST(GalleryStage, TheAppearanceToggleDrawsTheStoryInTheOtherAppearance) {
  const StoryRun dark = run_story(kButtons, {});
  const StoryRun light = run_story(kButtons, {}, R"({"type": "click", "key": "playground-theme", "t": 0.1})");
  ASSERT_TRUE(dark.picture && light.picture);
  const auto [x, y, w, h] = rect_of(*stage_of(dark.tree));
  const auto before = dark.picture->at(uint32_t(x + 10), uint32_t(y + 10));
  const auto after = light.picture->at(uint32_t(x + 10), uint32_t(y + 10));
  EXPECT_LT(before[0], 60) << "the application's look is dark, and the stage follows it";
  EXPECT_GT(after[0], 200) << "light: the story's page is drawn light";
  const auto [bx, by, bw, bh] = rect_of(*keyed(light.tree, "buttons-button"));
  EXPECT_FALSE(near(dark.picture->at(uint32_t(bx + 4), uint32_t(by + bh / 2)),
                    light.picture->at(uint32_t(bx + 4), uint32_t(by + bh / 2)), 2))
      << "the button's fill is the light palette's";
  // The shell keeps the application's dark look.
  EXPECT_TRUE(near(dark.picture->at(5, 300), light.picture->at(5, 300), 0));
}

// The application's view is wider than the stage at the window's own size: the stage clips it,
// also once the sidebar is dragged wider, so nothing of it covers the list or the side panel.
TEST(GalleryStage, TheStageClipsTheApplicationsViewAtTheWindowsSizeAndAfterTheSidebarIsDragged) {
  for (const int drag : {0, 60}) {
    // Without a drag, a press where the view's More button lies beyond the stage (over the side
    // panel's title).
    const std::string script = drag ? R"({"type": "drag", "key": "playground-sidebar-edge", "dx": 60, "t": 0.1})"
                                    : R"({"type": "click", "x": 520, "y": 22, "t": 0.1})";
    TempDir dir;
    StoryRun scene, story, wide;
    for (StoryRun* r : {&scene, &story, &wide}) {
      const fs::path tree = dir.path / "tree.json", snap = dir.path / "snap.png", events = dir.path / "script.json";
      std::ofstream(events) << "[" << script << R"(, {"type": "mark", "name": "end", "t": 0.8}])";
      auto ran = run_program({"--demo", "--playground", r == &story ? kButtons : "connected", "--whole-window",
                              "--scale", "1", "--size", r == &wide ? "1600x520" : "760x520", "--script",
                              events.string(), "--tree", tree.string(), "--snap", snap.string()},
                             "ZARN_PREFS_DIR=/nonexistent/prefs ");
      ASSERT_EQ(ran.status, 0) << ran.output;
      r->tree = read_json(tree);
      r->picture = vantorell_test::read_png(snap);
      ASSERT_TRUE(r->picture);
    }
    const auto side = rect_of(*keyed(scene.tree, "playground-side"));
    const auto stage = rect_of(*stage_of(scene.tree));
    EXPECT_EQ(side[0] - 1, stage[0] + stage[2]) << "the stage area ends at the side divider";
    const auto surface = scene.picture->at(759, 519);
    // Right of the side panel's title and above its first box: nothing but the surface.
    for (uint32_t y = 0; y < 50; ++y)
      for (uint32_t x = uint32_t(side[0]) + 100; x < 748; ++x)
        ASSERT_TRUE(near(scene.picture->at(x, y), surface, 1)) << "drag " << drag << " at " << x << "," << y;
    // The side panel's title reads the same as beside a stage wide enough for the whole view.
    auto title_line = [](const json& tree) {
      for (const json& e : tree["elements"])
        if (e.value("path", "").ends_with("playground-title/#0")) return rect_of(e);
      return std::array<float, 4>{};
    };
    const auto here = title_line(scene.tree), there = title_line(wide.tree);
    ASSERT_GT(here[2], 0);
    EXPECT_EQ(here[2], there[2]);
    for (uint32_t y = uint32_t(here[1]); y < uint32_t(here[1] + here[3]); ++y)
      for (uint32_t x = 0; x < uint32_t(here[2]); ++x)
        ASSERT_TRUE(near(scene.picture->at(uint32_t(here[0]) + x, y), wide.picture->at(uint32_t(there[0]) + x, y), 0))
            << "drag " << drag << ": the title's \"Scenes\" at " << x << "," << y;
    // The list's "Scenes" row reads the same over the scene as over a story that fits its stage.
    const auto row = rect_of(*keyed(scene.tree, "playground-group-0"));
    EXPECT_EQ(row, rect_of(*keyed(story.tree, "playground-group-0")));
    for (uint32_t y = uint32_t(row[1]); y < uint32_t(row[1] + row[3]); ++y)
      for (uint32_t x = uint32_t(row[0]); x < uint32_t(row[0] + row[2]); ++x)
        ASSERT_TRUE(near(scene.picture->at(x, y), story.picture->at(x, y), 0)) << "drag " << drag << " at " << x << "," << y;
    if (drag) {
      EXPECT_EQ(stage[0], 261) << "the sidebar was dragged 60 points wider";
    } else {
      EXPECT_FALSE(keyed(scene.tree, "more-menu")) << "the press outside the stage reaches no button of the view";
    }
  }
}

bool focused(const json& tree, const std::string& key) {
  const json* e = keyed(tree, key);
  return e && e->value("focused", false);
}

// The menu rows take focus from the pointer: the row under it holds focus, and the next row the
// pointer reaches takes it over.
TEST(GalleryFocus, TheRowUnderThePointerTakesFocus) {
  constexpr const char* story = "Zarn/Focus/Focus on hover";
  const StoryRun over = run_story(story, {}, R"({"type": "move", "key": "hover-Rename", "t": 0.1})");
  EXPECT_TRUE(focused(over.tree, "hover-Rename"));
  const StoryRun on = run_story(story, {}, R"({"type": "move", "key": "hover-Rename", "t": 0.1},
                                              {"type": "move", "key": "hover-Duplicate", "t": 0.3})");
  EXPECT_FALSE(focused(on.tree, "hover-Rename"));
  EXPECT_TRUE(focused(on.tree, "hover-Duplicate"));
  const StoryRun none = run_story(story, {});
  EXPECT_FALSE(focused(none.tree, "hover-Rename")) << "without the pointer nothing takes focus";
}

// Pixels of the band `from`..`to` px outside the element's box (the picture at scale 1) that
// `hit` accepts.
template <class Hit>
int band_pixels(const StoryRun& r, const std::string& key, int from, int to, Hit hit) {
  const json* e = keyed(r.tree, key);
  if (!e || !r.picture) return -1;
  const auto [x, y, w, h] = rect_of(*e);
  const int x0 = int(std::lround(x)), y0 = int(std::lround(y)), x1 = int(std::lround(x + w)), y1 = int(std::lround(y + h));
  int n = 0;
  for (int py = y0 - to; py < y1 + to; ++py)
    for (int px = x0 - to; px < x1 + to; ++px) {
      const int d = std::max({x0 - px, px - (x1 - 1), y0 - py, py - (y1 - 1)});
      if (d < from || d > to || px < 0 || py < 0 || px >= int(r.picture->width) || py >= int(r.picture->height)) continue;
      n += hit(r.picture->at(uint32_t(px), uint32_t(py)));
    }
  return n;
}

// The stories' blue (sRGB about 10, 132, 255) and the standard ring's lighter blue (130, 192, 255).
bool story_blue(std::array<uint8_t, 4> p) { return p[2] > 200 && p[0] < 70 && p[1] > 90 && p[1] < 170; }
bool ring_blue(std::array<uint8_t, 4> p) { return p[2] > 220 && p[0] > 100 && p[1] > 165; }

// A chip's keyboard focus shows as its dot's own ring and no standard ring round the chip; a
// card rings itself while focus is on a button inside it, which keeps its standard ring.
TEST(GalleryFocus, RingsOfTheirOwnShowWhereTheFocusIs) {
  constexpr const char* story = "Zarn/Focus/Focus rings of their own";
  const StoryRun chip = run_story(story, {}, R"({"type": "click", "key": "ring-Draft", "t": 0.1},
                                                 {"type": "key", "name": "Tab", "t": 0.2})");
  ASSERT_TRUE(focused(chip.tree, "ring-Shared")) << "Tab moves focus to the second chip";
  EXPECT_GT(band_pixels(chip, "ring-Shared-dot", 3, 5, story_blue), 20) << "no ring round the focused chip's dot";
  EXPECT_EQ(band_pixels(chip, "ring-Shared", 1, 3, ring_blue), 0) << "the chip draws the standard ring too";
  EXPECT_EQ(band_pixels(chip, "ring-Draft-dot", 3, 5, story_blue), 0) << "the chip without focus rings its dot";
  EXPECT_EQ(band_pixels(chip, "ring-card", 4, 6, story_blue), 0) << "the card rings itself without focus inside";

  const StoryRun card = run_story(story, {}, R"({"type": "click", "key": "ring-Draft", "t": 0.1},
                                                 {"type": "key", "name": "Tab", "t": 0.2},
                                                 {"type": "key", "name": "Tab", "t": 0.3})");
  ASSERT_TRUE(focused(card.tree, "ring-Edit")) << "Tab moves focus on into the card";
  EXPECT_GT(band_pixels(card, "ring-card", 4, 6, story_blue), 100) << "no ring round the card with focus inside";
  EXPECT_GT(band_pixels(card, "ring-Edit", 1, 3, ring_blue), 20) << "the focused button lost its standard ring";
  EXPECT_EQ(band_pixels(card, "ring-Shared-dot", 3, 5, story_blue), 0) << "the dot's ring stays after focus left";
}

// Tab into the tab strip lands on the chosen tab, not on the first one; a click on another tab
// chooses it, and focus stays on it.
TEST(GalleryFocus, FocusInTheTabStripGoesToTheChosenTab) {
  constexpr const char* story = "Zarn/Focus/Chosen tab";
  const StoryRun tab = run_story(story, {}, R"({"type": "click", "key": "tabs-before", "t": 0.1},
                                                {"type": "key", "name": "Tab", "t": 0.3})");
  EXPECT_TRUE(focused(tab.tree, "tab-Month"));
  EXPECT_FALSE(focused(tab.tree, "tab-Day"));
  EXPECT_GT(band_pixels(tab, "tab-Month", 1, 3, ring_blue), 20) << "Tab shows the ring on the chosen tab";
  const StoryRun click = run_story(story, {}, R"({"type": "click", "key": "tab-Week", "t": 0.1})");
  EXPECT_EQ(text_under(click.tree, "tabs-showing"), "Showing Week");
  EXPECT_TRUE(focused(click.tree, "tab-Week"));
}

std::vector<std::string> keys_with_prefix(const json& tree, const std::string& prefix) {
  std::vector<std::string> out;
  for (const json& e : tree["elements"])
    if (e.value("key", "").starts_with(prefix)) out.push_back(e["key"]);
  return out;
}

// One drawing in 24 units fills each of its three boxes: its pennant's top edge runs the box's
// whole width and its left edge the whole height, whatever the box's shape.
TEST(GalleryBasics, ADrawingInItsOwnUnitsStretchesOverEachBox) {
  const StoryRun r = run_story("Zarn/Basics/Drawing in its own units", {});
  ASSERT_TRUE(r.picture);
  for (const char* key : {"pennant-square", "pennant-wide", "pennant-tall"}) {
    const json* e = keyed(r.tree, key);
    ASSERT_TRUE(e) << key;
    const auto [x, y, w, h] = rect_of(*e);
    auto blue_at = [&](float fx, float fy) {
      return story_blue(r.picture->at(uint32_t(x + fx * w), uint32_t(y + fy * h)));
    };
    // Inside the triangle near its far corners, and outside it past the diagonal.
    EXPECT_TRUE(blue_at(0.85f, 0.06f)) << key << ": the top edge stops short of the box's width";
    EXPECT_TRUE(blue_at(0.06f, 0.85f)) << key << ": the left edge stops short of the box's height";
    EXPECT_FALSE(blue_at(0.75f, 0.75f)) << key << ": drawn past the diagonal";
  }
}

// The accessibility node of the element keyed `key`, found anywhere under `node`.
const json* a11y_keyed(const json& node, const std::string& key) {
  if (node.value("key", "") == key) return &node;
  if (node.contains("children"))
    for (const json& c : node["children"])
      if (const json* found = a11y_keyed(c, key)) return found;
  return nullptr;
}

// The volume bar tells a screen reader its level as a range and a spoken value, both following
// the buttons and the arrow keys, and is drawn filled to that level.
TEST(GalleryBasics, TheVolumeBarTellsItsLevelBoundsAndStepAsItMoves) {
  const std::string bar_focused = R"({"type": "click", "key": "volume-bar", "t": 0.15})";
  auto click = [](const char* key, double t) {
    return std::string(R"({"type": "click", "key": ")") + key + R"(", "t": )" + std::to_string(t) + "}";
  };
  auto key = [](const char* name, double t) {
    return std::string(R"({"type": "key", "name": ")") + name + R"(", "t": )" + std::to_string(t) + "}";
  };
  struct Case {
    const char* name;
    std::string script;
    int level;
  };
  const Case cases[] = {
      {"at rest", "", 40},
      {"louder", click("volume-up", 0.2), 50},
      {"quieter past the bottom", click("volume-down", 0.1) + ", " + click("volume-down", 0.15) + ", " +
                                      click("volume-down", 0.2) + ", " + click("volume-down", 0.25) + ", " +
                                      click("volume-down", 0.3),
       0},
      {"an arrow on the focused bar", bar_focused + ", " + key("Right", 0.3), 50},
      {"arrows past the top", bar_focused + ", " + key("Up", 0.2) + ", " + key("Up", 0.25) + ", " + key("Up", 0.3) +
                                  ", " + key("Up", 0.35) + ", " + key("Up", 0.4) + ", " + key("Up", 0.45) + ", " +
                                  key("Up", 0.5),
       100},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story("Zarn/Basics/Volume", {}, c.script, 0.8);
    EXPECT_EQ(text_under(r.tree, "volume-level"), "Volume " + std::to_string(c.level) + "%") << c.name;
    const json* node = a11y_keyed(r.tree["accessibility"], "volume-bar");
    ASSERT_TRUE(node) << c.name << ": " << r.tree["accessibility"].dump().substr(0, 2000);
    EXPECT_EQ((*node)["role"], "slider") << c.name;
    EXPECT_EQ((*node)["name"], "Alert volume") << c.name;
    EXPECT_EQ((*node)["description"], "How loud the alerts are") << c.name;
    EXPECT_EQ((*node)["value"], std::to_string(c.level) + " percent") << c.name;
    EXPECT_EQ((*node)["range"], json::array({double(c.level), 0.0, 100.0, 10.0})) << c.name;
    EXPECT_NE((*node)["actions"].dump().find("increment"), std::string::npos) << c.name << ": a stepped range steps";
    // Filled from the left up to the level: a quarter of the way in is lit unless the level is
    // lower, three quarters only when it is higher.
    ASSERT_TRUE(r.picture) << c.name;
    const json* bar = keyed(r.tree, "volume-bar");
    ASSERT_TRUE(bar) << c.name;
    const auto [x, y, w, h] = rect_of(*bar);
    auto lit = [&](float fx) { return story_blue(r.picture->at(uint32_t(x + fx * w), uint32_t(y + h / 2))); };
    EXPECT_EQ(lit(0.25f), c.level > 25) << c.name;
    EXPECT_EQ(lit(0.75f), c.level > 75) << c.name;
  }
}

TEST(GalleryLongList, TheListRealisesOnlyTheGroupsNearItsViewportAndScrollsToLaterOnes) {
  const StoryRun top = run_story("Zarn/Lists/Long list", {});
  const json* list = keyed(top.tree, "long-list");
  ASSERT_TRUE(list);
  EXPECT_EQ(rect_of(*list)[3], 100.0f * (32 + 100 * 28)) << "the list is as tall as all its 10,000 rows";
  const std::vector<std::string> groups = keys_with_prefix(top.tree, "group-");
  EXPECT_FALSE(groups.empty());
  EXPECT_LE(groups.size(), 2u) << "only the groups near the viewport are built";
  EXPECT_TRUE(keyed(top.tree, "row-0"));
  EXPECT_FALSE(keyed(top.tree, "row-9999"));
  EXPECT_EQ(text_under(top.tree, "header-0"), "Group 1");

  const StoryRun down = run_story("Zarn/Lists/Long list", {},
                                  R"({"type": "wheel", "key": "long-list-viewport", "dy": -3000, "t": 0.1})");
  EXPECT_TRUE(keyed(down.tree, "row-105")) << "rows of the second group are built once it shows";
  EXPECT_LE(keys_with_prefix(down.tree, "group-").size(), 2u);
}

// Scrolled into a group, its header stays at the viewport's top, drawn over the rows that pass
// under it: they are cut at its bottom and fade in below it. At the list's end the last group's
// header is stuck the same way.
TEST(GalleryLongList, TheGroupsHeaderSticksToTheTopWithTheRowsUnderItCutAndFaded) {
  struct Case {
    std::string name;
    float dy;
    std::string header, title, shown_row;
  };
  const std::vector<Case> cases = {
      {"into_the_second_group", -3000, "header-1", "Group 2", "row-106"},
      {"to_the_end", -290000, "header-99", "Group 100", "row-9999"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story("Zarn/Lists/Long list", {},
                                 R"({"type": "wheel", "key": "long-list-viewport", "dy": )" + std::to_string(c.dy) +
                                     R"(, "t": 0.1})",
                                 1.4);
    ASSERT_TRUE(r.picture) << c.name;
    EXPECT_EQ(text_under(r.tree, c.header), c.title) << c.name;
    EXPECT_TRUE(keyed(r.tree, c.shown_row)) << c.name;
    const auto [vx, vy, vw, vh] = rect_of(*keyed(r.tree, "long-list-viewport"));
    const std::string fill = (*keyed(r.tree, c.header))["fill"];
    const std::array<uint8_t, 4> header_fill = {uint8_t(std::stoi(fill.substr(1, 2), nullptr, 16)),
                                                uint8_t(std::stoi(fill.substr(3, 2), nullptr, 16)),
                                                uint8_t(std::stoi(fill.substr(5, 2), nullptr, 16)), 255};
    // Right of its title the header's own fill covers its whole height: no row shows through.
    for (uint32_t y = uint32_t(vy) + 1; y < uint32_t(vy) + 31; ++y)
      for (uint32_t x = uint32_t(vx + 150); x < uint32_t(vx + vw - 10); x += 7)
        ASSERT_TRUE(near(r.picture->at(x, y), header_fill)) << c.name << " at " << x << "," << y;
    // Its title is drawn.
    uint8_t title_max = 0;
    for (uint32_t y = uint32_t(vy) + 8; y < uint32_t(vy) + 24; ++y)
      for (uint32_t x = uint32_t(vx + 16); x < uint32_t(vx + 80); ++x) title_max = std::max(title_max, r.picture->at(x, y)[1]);
    EXPECT_GT(title_max, header_fill[1] + 60) << c.name;
  }
  // The row right under the header fades in; one further down is drawn whole.
  const StoryRun r = run_story("Zarn/Lists/Long list", {},
                               R"({"type": "wheel", "key": "long-list-viewport", "dy": -3000, "t": 0.1})", 1.4);
  ASSERT_TRUE(r.picture);
  const auto [vx, vy, vw, vh] = rect_of(*keyed(r.tree, "long-list-viewport"));
  // The upper half of a row's text: the fade eases in downward from the header's bottom.
  auto brightest = [&](uint32_t top) {
    uint8_t m = 0;
    for (uint32_t y = top + 6; y < top + 14; ++y)
      for (uint32_t x = uint32_t(vx + 16); x < uint32_t(vx + 90); ++x) m = std::max(m, r.picture->at(x, y)[1]);
    return int(m);
  };
  // Rows 106 and 108 lie 32 and 88 px below the viewport's top once it scrolled 3,000 px.
  const int under = brightest(uint32_t(vy) + 32), whole = brightest(uint32_t(vy) + 88);
  EXPECT_GT(whole, 150);
  EXPECT_LT(under, whole * 4 / 5) << "the row under the header is faded";
}

// The card lights 0.4 s after the pointer came to rest on it and stays lit 0.2 s after it left;
// a pass quicker than that lights nothing. Its fill, as drawn, follows the notice.
TEST(GalleryHoverDelay, TheCardLightsOnlyAfterThePointerRestsAndStaysLitAMomentAfterItLeaves) {
  constexpr const char* rest = R"({"type": "move", "key": "hover-card", "t": 0.1})";
  constexpr const char* leave = R"({"type": "move", "key": "hover-card", "t": 0.1},
                                   {"type": "move", "x": 700, "y": 500, "t": 0.6})";
  constexpr const char* pass = R"({"type": "move", "key": "hover-card", "t": 0.1},
                                  {"type": "move", "x": 700, "y": 500, "t": 0.25})";
  struct Case {
    std::string name, script;
    double at;
    bool lit;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"resting_0.3_s", rest, 0.4, false, "Not lit · lit 0 times"},
      {"resting_0.45_s", rest, 0.55, true, "Lit · lit 1 time"},
      {"0.1_s_after_leaving", leave, 0.7, true, "Lit · lit 1 time"},
      {"0.4_s_after_leaving", leave, 1.0, false, "Not lit · lit 1 time"},
      {"a_quick_pass", pass, 1.0, false, "Not lit · lit 0 times"},
      {"no_pointer", "", 1.0, false, "Not lit · lit 0 times"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story("Zarn/Pointer/Hover delay", {"--at", std::to_string(c.at)}, c.script, 1.2);
    const json* card = keyed(r.tree, "hover-card");
    ASSERT_TRUE(card && r.picture) << c.name;
    EXPECT_EQ(text_under(r.tree, "hover-state"), c.line) << c.name;
    EXPECT_EQ((*card)["fill"], c.lit ? "#0a84ffff" : "#2e3034ff") << c.name;
    const auto [x, y, w, h] = rect_of(*card);
    // The light eases in and out; lit, the card is drawn well on its way to the accent's blue.
    const auto drawn = r.picture->at(uint32_t(x + 12), uint32_t(y + h / 2));
    const int blue = int(drawn[2]) - int(drawn[0]);
    if (c.lit) {
      EXPECT_GT(blue, 80) << c.name;
    } else {
      EXPECT_LT(blue, 30) << c.name;
    }
  }
}

TEST(GalleryLoop, TheSpinnerTurnsWhileShown) {
  const StoryRun a = run_story("Zarn/Motion/Loop", {});
  ASSERT_TRUE(keyed(a.tree, "loop-spinner"));
  EXPECT_EQ(text_under(a.tree, "loop-caption"), "Turning while shown");
  EXPECT_EQ(text_under(a.tree, "loop-built"), "Built at 0.0 s");
}

// The tree lists the spinner as moving while its loop turns it, and not once motion is reduced;
// the caption beside it never moves.
TEST(GalleryLoop, TheTreeListsTheTurningSpinnerAsMoving) {
  struct Case {
    std::string name, script;
    bool moving;
  };
  const std::vector<Case> cases = {
      {"turning", "", true},
      {"reduced", R"({"type": "click", "key": "playground-reduce-motion", "t": 0.1})", false},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story("Zarn/Motion/Loop", {"--at", "0.95"}, c.script, 1.2);
    const json* spinner = keyed(r.tree, "loop-spinner");
    const json* caption = keyed(r.tree, "loop-caption");
    ASSERT_TRUE(spinner && caption) << c.name;
    EXPECT_EQ(spinner->value("moving", false), c.moving) << c.name << ": " << *spinner;
    EXPECT_FALSE(caption->value("moving", false)) << c.name << ": " << *caption;
  }
}

// The hover looks of the story as drawn: a button keeps the light from its card, a pair lights
// together, and a slow light is part way on half-way through its transition.
TEST(GalleryHoverLooks, IsolationGroupsAndTransitionsShapeWhatLights) {
  constexpr const char* story = "Zarn/Pointer/Hover looks";
  const std::vector<std::string> keys = {"looks-card", "looks-button", "looks-pair-a", "looks-pair-b", "looks-slow"};
  // A point of each element's own fill, clear of its text.
  auto sample = [](const StoryRun& r, const std::string& key) {
    const auto [x, y, w, h] = rect_of(*keyed(r.tree, key));
    return key == "looks-card" ? r.picture->at(uint32_t(x + 8), uint32_t(y + 6))
                               : r.picture->at(uint32_t(x + 4), uint32_t(y + h / 2));
  };
  const StoryRun rest = run_story(story, {}, "", 0.8);
  ASSERT_TRUE(rest.picture);
  struct Case {
    std::string name, over, at;
    std::vector<std::string> lit;
  };
  const std::vector<Case> cases = {
      {"the_card", "looks-card", "0.8", {"looks-card"}},
      {"the_button_in_it_alone", "looks-button", "0.8", {"looks-button"}},
      {"one_of_the_pair_lights_both", "looks-pair-a", "0.8", {"looks-pair-a", "looks-pair-b"}},
      {"the_slow_light_in_full", "looks-slow", "0.8", {"looks-slow"}},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(story, {"--at", c.at},
                                 R"({"type": "move", "key": ")" + c.over + R"(", "t": 0.1})", 0.8);
    ASSERT_TRUE(r.picture) << c.name;
    for (const std::string& k : keys) {
      const bool lit = std::find(c.lit.begin(), c.lit.end(), k) != c.lit.end();
      EXPECT_NE(near(sample(r, k), sample(rest, k), 2), lit) << c.name << ": " << k << (lit ? " lit" : " unlit");
    }
  }
  // The row lights while the focus ring is on its action, not while the action only holds focus.
  const std::string focus = R"({"type": "click", "key": "looks-row-action", "t": 0.1},
                               {"type": "move", "x": 740, "y": 300, "t": 0.3})";
  const StoryRun held = run_story(story, {}, focus, 0.8);
  const StoryRun ring = run_story(story, {}, focus + R"(, {"type": "key", "name": "Tab", "t": 0.4},
                                                         {"type": "key", "name": "Tab", "shift": true, "t": 0.5})",
                                  0.8);
  ASSERT_TRUE(held.picture && ring.picture);
  ASSERT_TRUE(focused(held.tree, "looks-row-action"));
  ASSERT_TRUE(focused(ring.tree, "looks-row-action"));
  EXPECT_TRUE((*keyed(ring.tree, "looks-row-action"))["focusVisible"]);
  auto row_fill = [](const StoryRun& r) {
    const auto [x, y, w, h] = rect_of(*keyed(r.tree, "looks-row"));
    return r.picture->at(uint32_t(x + 8), uint32_t(y + 6));
  };
  EXPECT_TRUE(near(row_fill(held), row_fill(rest), 2)) << "focus without the ring lights nothing";
  EXPECT_FALSE(near(row_fill(ring), row_fill(rest), 2)) << "the ring on its action lights the row";

  // Half-way through its 0.6 s, the slow light is neither off nor in full.
  const StoryRun half = run_story(story, {"--at", "0.4"}, R"({"type": "move", "key": "looks-slow", "t": 0.1})", 0.8);
  const StoryRun full = run_story(story, {"--at", "0.8"}, R"({"type": "move", "key": "looks-slow", "t": 0.1})", 0.8);
  ASSERT_TRUE(half.picture && full.picture);
  const int off = sample(rest, "looks-slow")[2], mid = sample(half, "looks-slow")[2], on = sample(full, "looks-slow")[2];
  EXPECT_GT(mid, off + (on - off) / 5);
  EXPECT_LT(mid, on - (on - off) / 5);
}

// Half-way through their 0.6 s, the chip whose light follows a curve of points (nine tenths at
// half-time) is nearly lit, well ahead of the one that comes on along a straight line.
TEST(GalleryHoverLooks, ALightAlongACurveOfPointsIsNearlyOnHalfWayThrough) {
  constexpr const char* story = "Zarn/Pointer/Hover looks";
  const StoryRun rest = run_story(story, {}, "", 0.8);
  ASSERT_TRUE(rest.picture);
  // How far the chip's own fill has gone from its unlit blue to its lit one, from 0 to 1.
  auto lit_share = [&](const std::string& key) {
    auto blue = [&](const StoryRun& r) {
      const auto [x, y, w, h] = rect_of(*keyed(r.tree, key));
      return double(r.picture->at(uint32_t(x + 4), uint32_t(y + h / 2))[2]);
    };
    const std::string over = R"({"type": "move", "key": ")" + key + R"(", "t": 0.1})";
    const StoryRun half = run_story(story, {"--at", "0.4"}, over, 0.8);
    const StoryRun full = run_story(story, {"--at", "0.8"}, over, 0.8);
    EXPECT_TRUE(half.picture && full.picture) << key;
    if (!half.picture || !full.picture) return 0.0;
    const double off = blue(rest), on = blue(full);
    EXPECT_GT(on - off, 40) << key << ": the chip lights";
    return (blue(half) - off) / (on - off);
  };
  const double straight = lit_share("looks-slow"), curved = lit_share("looks-quick");
  EXPECT_GT(curved, 0.75) << "straight " << straight;
  EXPECT_LT(curved, 0.99) << "not yet in full";
  EXPECT_GT(curved, straight + 0.15) << "straight " << straight;
}

// The spinner as drawn, in its own box.
std::vector<std::array<uint8_t, 4>> spinner_pixels(const StoryRun& r) {
  std::vector<std::array<uint8_t, 4>> out;
  const json* s = keyed(r.tree, "loop-spinner");
  if (!s || !r.picture) return out;
  const auto [x, y, w, h] = rect_of(*s);
  for (uint32_t j = uint32_t(y); j < uint32_t(y + h); ++j)
    for (uint32_t i = uint32_t(x); i < uint32_t(x + w); ++i) out.push_back(r.picture->at(i, j));
  return out;
}

// Two moments of the spinner are drawn turned apart; once motion is reduced they are the same.
TEST(GalleryLoop, TwoMomentsOfTheSpinnerDifferUnlessMotionIsReduced) {
  constexpr const char* reduce = R"({"type": "click", "key": "playground-reduce-motion", "t": 0.1})";
  for (const bool reduced : {false, true}) {
    const std::string script = reduced ? reduce : "";
    // Switched off, a spin eases out within half a second and then keeps still.
    const StoryRun a = run_story("Zarn/Motion/Loop", {"--at", reduced ? "0.65" : "0.3"}, script, 1.2);
    const StoryRun b = run_story("Zarn/Motion/Loop", {"--at", reduced ? "0.95" : "0.55"}, script, 1.2);
    const auto pa = spinner_pixels(a), pb = spinner_pixels(b);
    ASSERT_FALSE(pa.empty());
    ASSERT_EQ(pa.size(), pb.size());
    size_t differing = 0;
    for (size_t i = 0; i < pa.size(); ++i) differing += !near(pa[i], pb[i], 8);
    // The tree tells how far the turn has gone while it runs, and nothing once it rests.
    const json& phase_b = (*keyed(b.tree, "loop-spinner"))["loopPhase"];
    if (reduced) {
      EXPECT_EQ(differing, 0u) << "a still spinner";
      EXPECT_TRUE(phase_b.is_null()) << phase_b;
    } else {
      EXPECT_GT(differing, 50u) << "the spinner turned between the two moments";
      const json& phase_a = (*keyed(a.tree, "loop-spinner"))["loopPhase"];
      ASSERT_TRUE(phase_a.is_number() && phase_b.is_number()) << phase_a << " " << phase_b;
      EXPECT_NE(phase_a.get<double>(), phase_b.get<double>());
    }
  }
}

// The footer's Reduce Motion reaches the story through its build context: the ring keeps still.
// A replay builds the story again at the playground's time of that turn.
TEST(GalleryLoop, ReducedMotionKeepsTheSpinnerStillAndAReplayIsBuiltAtItsTime) {
  const StoryRun r = run_story("Zarn/Motion/Loop", {}, R"({"type": "click", "key": "playground-reduce-motion", "t": 0.1},
                                                          {"type": "type", "text": "r", "t": 0.4})");
  EXPECT_EQ(text_under(r.tree, "loop-caption"), "Still while motion is reduced");
  const std::string built = text_under(r.tree, "loop-built");
  ASSERT_TRUE(built.starts_with("Built at ")) << built;
  const double at = std::stod(built.substr(9));
  EXPECT_GE(at, 0.35) << built;
  EXPECT_LE(at, 0.6) << built;
}

}  // namespace
}  // namespace vantorell::app_gallery_test
