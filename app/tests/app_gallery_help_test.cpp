// The gallery's help story as a developer runs it headless: switched to listing every help
// text, the window shows no bubble and lists where each help text shows, the part a badge
// painted over the card covers left out; switched back, the list is gone.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/story_run.h"

namespace vantorell::app_gallery_help_test {
namespace {

using nlohmann::json;
using vantorell_test::keyed;
using vantorell_test::StoryRun;

constexpr const char* kStory = "Zarn/Help/All help at once";
constexpr const char* kToggle = R"({"type": "click", "key": "help-list-toggle", "t": )";

std::array<double, 4> rect_of(const json& r) { return {r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()}; }

TEST(GalleryHelpList, EveryHelpTextIsListedWithWhatLiesAboveItCutOut) {
  const StoryRun r = vantorell_test::run_story(kStory, std::string(kToggle) + "0.1}", {.end = 0.6});
  ASSERT_TRUE(r.tree.contains("helpTargets")) << r.output;
  EXPECT_FALSE(r.tree.contains("tooltip"));
  std::map<std::string, std::vector<std::array<double, 4>>> pieces;
  for (const json& t : r.tree["helpTargets"]) pieces[t["text"].get<std::string>()].push_back(rect_of(t["rect"]));
  for (const char* text : {"Save the draft Ctrl S", "Copy a link to the draft", "Move the draft to the bin"})
    EXPECT_EQ(pieces[text].size(), 1u) << text;

  const json* card = keyed(r.tree, "help-card");
  const json* badge = keyed(r.tree, "help-badge");
  ASSERT_TRUE(card && badge);
  const std::array<double, 4> c = rect_of((*card)["rect"]), b = rect_of((*badge)["rect"]);
  // Above, below, left and right of the badge, in that order.
  const std::vector<std::array<double, 4>> bands = {
      {c[0], c[1], c[2], b[1] - c[1]},
      {c[0], b[1] + b[3], c[2], c[1] + c[3] - b[1] - b[3]},
      {c[0], b[1], b[0] - c[0], b[3]},
      {b[0] + b[2], b[1], c[0] + c[2] - b[0] - b[2], b[3]},
  };
  EXPECT_EQ(pieces["Storage used by your drafts"], bands);
  const json* state = keyed(r.tree, "help-list-state");
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["text"], "Every help text is listed");
}

TEST(GalleryHelpList, SwitchedBackTheListIsGone) {
  const StoryRun r =
      vantorell_test::run_story(kStory, std::string(kToggle) + "0.1}, " + kToggle + "0.4}", {.end = 0.7});
  ASSERT_TRUE(r.tree.is_object()) << r.output;
  EXPECT_FALSE(r.tree.contains("helpTargets"));
  const json* state = keyed(r.tree, "help-list-state");
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["text"], "Help shows under the pointer");
}

}  // namespace
}  // namespace vantorell::app_gallery_help_test
