// The gallery's layout stories as a developer runs them headless: the scroll observer's line
// follows the list a wheel scrolled.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/story_run.h"

namespace vantorell::app_gallery_layout_test {
namespace {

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

}  // namespace
}  // namespace vantorell::app_gallery_layout_test
