// The gallery's selection story as a developer runs it headless: a drag across fifty rows of a
// virtual list keeps its highlight through a scroll to the end and back, its listener counts
// the rows, and triggers ask for selections as handlers do.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/story_run.h"

namespace vantorell::app_gallery_lists_test {
namespace {

using vantorell_test::keyed;
using vantorell_test::Picture;
using vantorell_test::run_story;
using vantorell_test::StoryRun;
using vantorell_test::StoryRunOptions;
using vantorell_test::text_under;

constexpr const char* kSelection = "Zarn/Lists/Selection";

std::string num(double v) { return std::to_string(v); }

std::string click(const std::string& key, double t) {
  return R"({"type": "click", "key": ")" + key + R"(", "t": )" + num(t) + "}";
}

std::string wheel(double dy, double t) {
  return R"({"type": "wheel", "key": "sel-viewport", "dy": )" + num(dy) + R"(, "t": )" + num(t) + "}";
}

// Tall enough that rows 10 to 60 show at once.
StoryRunOptions tall(double end) { return {.extra = {"--size", "760x1000"}, .end = end, .whole_window = false}; }

// The selection's tint behind the text, at the middle height of a row.
bool highlighted(const Picture& p, const nlohmann::json& row, float stage_x) {
  const float x = row["rect"][0].get<float>() - stage_x, y = row["rect"][1], h = row["rect"][3];
  const uint32_t yy = uint32_t(y + h / 2);
  for (uint32_t xx = uint32_t(x); xx < uint32_t(x + 30) && xx < p.width; ++xx) {
    const auto c = p.at(xx, yy);
    if (c[2] > c[0] + 30 && c[2] > 80) return true;
  }
  return false;
}

TEST(GallerySelection, ADragOverFiftyOneRowsSurvivesScrollingAwayAndBack) {
  const StoryRun idle = run_story(kSelection, "", tall(0.4));
  const nlohmann::json* from = keyed(idle.tree, "sel-row-10");
  const nlohmann::json* to = keyed(idle.tree, "sel-row-60");
  const nlohmann::json* view = keyed(idle.tree, "sel-viewport");
  ASSERT_TRUE(from && to && view);
  EXPECT_EQ(text_under(idle.tree, "sel-count"), "No rows selected");
  EXPECT_FALSE(keyed(idle.tree, "sel-row-999")) << "rows far below are not built";
  const double x0 = (*from)["rect"][0].get<double>() + 0.5, y0 = (*from)["rect"][1].get<double>() + 7;
  const double x1 = (*to)["rect"][0].get<double>() + (*to)["rect"][2].get<double>() + 6,
               y1 = (*to)["rect"][1].get<double>() + 7;
  const std::string drag = R"({"type": "drag", "x": )" + num(x0) + R"(, "y": )" + num(y0) + R"(, "dx": )" +
                           num(x1 - x0) + R"(, "dy": )" + num(y1 - y0) + R"(, "t": 0.2})";
  struct Case {
    std::string name, script;
  };
  const Case cases[] = {
      {"dragged", drag},
      {"to_the_end_and_back", drag + ", " + wheel(-20000, 0.8) + ", " + wheel(20000, 1.3)},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kSelection, c.script, tall(1.9));
    EXPECT_EQ(text_under(r.tree, "sel-count"), "51 rows selected") << c.name;
    ASSERT_TRUE(r.picture) << c.name;
    const float stage_x = (*keyed(r.tree, "sel-viewport"))["rect"][0].get<float>() - 12;
    for (const char* row : {"sel-row-10", "sel-row-35", "sel-row-60"})
      EXPECT_TRUE(highlighted(*r.picture, *keyed(r.tree, row), stage_x)) << c.name << ": " << row;
    for (const char* row : {"sel-row-9", "sel-row-61"})
      EXPECT_FALSE(highlighted(*r.picture, *keyed(r.tree, row), stage_x)) << c.name << ": " << row;
  }
}

TEST(GallerySelection, TriggersSelectARowAGroupOrNothingAsHandlersDo) {
  struct Case {
    std::string name, script, line;
  };
  const Case cases[] = {
      {"a_row", click("playground-trigger-o", 0.2), "1 row selected"},
      {"a_row_by_its_key", R"({"type": "type", "text": "o", "t": 0.2})", "1 row selected"},
      {"a_group", click("playground-trigger-g", 0.2), "50 rows selected"},
      {"cleared", click("playground-trigger-g", 0.2) + ", " + click("playground-trigger-c", 0.5), "No rows selected"},
      {"group_after_row", click("playground-trigger-o", 0.2) + ", " + click("playground-trigger-g", 0.5), "50 rows selected"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kSelection, c.script, tall(0.9));
    EXPECT_TRUE(keyed(r.tree, "sel-row-101")) << "group 3 is built below the rows shown";
    EXPECT_EQ(text_under(r.tree, "sel-count"), c.line) << c.name;
  }
}

}  // namespace
}  // namespace vantorell::app_gallery_lists_test
