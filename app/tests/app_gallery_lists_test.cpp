// The gallery's list stories as a developer runs them headless: the long list's triggers change
// a row smoothly while the rows above it stay; a drag across fifty rows of a virtual list keeps
// its highlight through a scroll to the end and back, its listener counts the rows, and triggers
// ask for selections as handlers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A window so short that group 3 (rows 101 to 150) is not built until the list scrolls to it.
StoryRunOptions short_window(double end) { return {.extra = {"--size", "760x400"}, .end = end, .whole_window = false}; }

// A selection whose ends lie in rows that are not built reaches the listener with all its rows,
// and the rows built later inside it are drawn selected.
TEST(GallerySelection, ASelectionOverRowsNotBuiltIsHeardWholeAndShownOnceTheyAre) {
  const std::string group = click("playground-trigger-g", 0.2);
  const std::string all = click("sel-row-3", 0.2) + R"(, {"type": "key", "name": "a", "ctrl": true, "t": 0.3})";
  struct Case {
    std::string name, script, line, shown_row;
  };
  const Case cases[] = {
      {"group_3_unbuilt", group, "50 rows selected", ""},
      {"group_3_scrolled_to", group + ", " + wheel(-1420, 0.5), "50 rows selected", "sel-row-110"},
      {"all_scrolled_to_the_middle", all + ", " + wheel(-7000, 0.6), "1000 rows selected", "sel-row-510"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kSelection, c.script, short_window(1.4));
    EXPECT_EQ(text_under(r.tree, "sel-count"), c.line) << c.name;
    if (c.shown_row.empty()) {
      EXPECT_FALSE(keyed(r.tree, "sel-row-101")) << c.name << ": group 3 is built";
      continue;
    }
    EXPECT_TRUE(keyed(r.tree, c.shown_row)) << c.name;
    const nlohmann::json* view = keyed(r.tree, "sel-viewport");
    ASSERT_TRUE(view && r.picture) << c.name;
    // The rows scrolled to, a row's height down from the viewport's top.
    nlohmann::json shown = *view;
    shown["rect"][1] = (*view)["rect"][1].get<float>() + 14;
    shown["rect"][3] = 14;
    const float stage_x = (*view)["rect"][0].get<float>() - 12;
    bool lit = false;
    for (int dy = 0; dy < 14 && !lit; dy += 2) {
      shown["rect"][1] = (*view)["rect"][1].get<float>() + 14 + dy;
      lit = highlighted(*r.picture, shown, stage_x);
    }
    EXPECT_TRUE(lit) << c.name << ": the rows shown are not drawn selected";
  }
}

// Scrolled part of the way, with one end of the drag or both no longer built, the listener still
// counts the 51 rows.
TEST(GallerySelection, WhileScrollingAwayTheListenerKeepsCountingTheDraggedRows) {
  const StoryRun idle = run_story(kSelection, "", tall(0.4));
  const nlohmann::json* from = keyed(idle.tree, "sel-row-10");
  const nlohmann::json* to = keyed(idle.tree, "sel-row-60");
  ASSERT_TRUE(from && to);
  const double x0 = (*from)["rect"][0].get<double>() + 0.5, y0 = (*from)["rect"][1].get<double>() + 7;
  const double x1 = (*to)["rect"][0].get<double>() + (*to)["rect"][2].get<double>() + 6,
               y1 = (*to)["rect"][1].get<double>() + 7;
  const std::string drag = R"({"type": "drag", "x": )" + num(x0) + R"(, "y": )" + num(y0) + R"(, "dx": )" +
                           num(x1 - x0) + R"(, "dy": )" + num(y1 - y0) + R"(, "t": 0.2})";
  for (double dy : {-1400.0, -3000.0, -20000.0}) {
    const StoryRun r = run_story(kSelection, drag + ", " + wheel(dy, 0.8), tall(1.6));
    EXPECT_FALSE(keyed(r.tree, "sel-row-10")) << dy << ": row 10 is still built";
    EXPECT_EQ(text_under(r.tree, "sel-count"), "51 rows selected") << dy;
  }
}

// The button held over row 30, the wheel scrolls the list beneath the resting pointer: the
// selection's moving end follows the row that now lies under it, before any further move. A drag
// made after scrolling ends at the row drawn under the pointer too.
TEST(GallerySelection, ADragHeldStillFollowsTheRowsScrolledBeneathIt) {
  const StoryRun idle = run_story(kSelection, "", tall(0.4));
  const nlohmann::json* from = keyed(idle.tree, "sel-row-10");
  const nlohmann::json* over = keyed(idle.tree, "sel-row-30");
  ASSERT_TRUE(from && over);
  const double x0 = (*from)["rect"][0].get<double>() + 0.5, y0 = (*from)["rect"][1].get<double>() + 7;
  const double x1 = (*over)["rect"][0].get<double>() + 4, y1 = (*over)["rect"][1].get<double>() + 7;
  // The list moves 140 points: that many rows on.
  const double pitch = ((*over)["rect"][1].get<double>() - (*from)["rect"][1].get<double>()) / 20;
  ASSERT_GT(pitch, 0);
  const int moved = int(std::lround(140 / pitch));
  auto at = [](double x, double y) { return R"("x": )" + num(x) + R"(, "y": )" + num(y); };
  auto held = [&](double t) {
    return R"({"type": "down", )" + at(x0, y0) + R"(, "t": )" + num(t) + R"(}, {"type": "move", )" + at(x1, y1) +
           R"(, "t": )" + num(t + 0.2) + "}";
  };
  // A wheel with no place of its own leaves the pointer where it rests.
  const std::string wheel_here = R"({"type": "wheel", "dy": -140, "t": )";
  struct Case {
    std::string name, script;
    int first, last;
  };
  const Case cases[] = {
      {"held", held(0.2), 10, 30},
      {"held_while_the_list_scrolls", held(0.2) + ", " + wheel_here + "0.6}", 10, 30 + moved},
      {"dragged_after_scrolling", wheel(-140, 0.1) + ", " + held(0.4), 10 + moved, 30 + moved},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kSelection, c.script, tall(1.4));
    EXPECT_EQ(text_under(r.tree, "sel-count"), std::to_string(c.last - c.first + 1) + " rows selected") << c.name;
    // The rows the tree reports selected are the ones the listener counted.
    for (int row : {c.first - 1, c.first, c.last, c.last + 1}) {
      const nlohmann::json* e = keyed(r.tree, "sel-row-" + std::to_string(row));
      ASSERT_TRUE(e) << c.name << ": row " << row;
      EXPECT_EQ(e->contains("selected"), row >= c.first && row <= c.last) << c.name << ": row " << row;
    }
  }
}

// With the toolbar: focus moved by keys, or into a field, drops the selection, and the rows it
// kept outside the window go with it; focus that follows the pointer onto an item keeps both.
TEST(GallerySelection, KeyFocusDropsTheSelectionAndItsRowsPointedFocusKeepsThem) {
  auto key = [](const std::string& name, double t, bool shift = false) {
    return R"({"type": "key", "name": ")" + name + R"(", "shift": )" + (shift ? "true" : "false") +
           R"(, "t": )" + num(t) + "}";
  };
  // The button selects group 3 and keeps focus.
  const std::string from_button = click("sel-button", 0.2);
  struct Case {
    std::string name, script, line, focused;
  };
  const Case cases[] = {
      {"tab_into_the_field", from_button + ", " + key("Tab", 0.5), "No rows selected", "sel-note"},
      {"shift_tab_onto_the_item", from_button + ", " + key("Tab", 0.5, true), "No rows selected", "sel-hint"},
      {"by_the_button", from_button, "50 rows selected", "sel-button"},
      {"pointed_at_item", from_button + R"(, {"type": "move", "key": "sel-hint", "t": 0.5})", "50 rows selected", "sel-hint"},
  };
  for (const Case& c : cases) {
    const std::string scrolled = c.script + ", " + wheel(-1420, 0.8);
    for (const std::string& script : {c.script, scrolled}) {
      StoryRunOptions o = short_window(1.5);
      o.extra.insert(o.extra.end(), {"--variant", "With a toolbar"});
      const StoryRun r = run_story(kSelection, script, o);
      EXPECT_EQ(text_under(r.tree, "sel-count"), c.line) << c.name;
      const nlohmann::json* f = keyed(r.tree, c.focused);
      ASSERT_TRUE(f) << c.name;
      EXPECT_TRUE(f->value("focused", false)) << c.name << ": " << f->dump();
      if (script == c.script) continue;
      // Scrolled to group 3: its rows are drawn selected only while the selection is kept.
      const nlohmann::json* view = keyed(r.tree, "sel-viewport");
      ASSERT_TRUE(view && r.picture && keyed(r.tree, "sel-row-110")) << c.name;
      nlohmann::json shown = *view;
      shown["rect"][3] = 14;
      const float stage_x = (*view)["rect"][0].get<float>() - 12;
      bool lit = false;
      for (int dy = 0; dy < 14 && !lit; dy += 2) {
        shown["rect"][1] = (*view)["rect"][1].get<float>() + 14 + dy;
        lit = highlighted(*r.picture, shown, stage_x);
      }
      EXPECT_EQ(lit, c.line != "No rows selected") << c.name << ": the rows of group 3";
    }
  }
}

constexpr const char* kLongList = "Zarn/Lists/Long list";

std::string type(const std::string& text, double t) {
  return R"({"type": "type", "text": ")" + text + R"(", "t": )" + num(t) + "}";
}

// The long list at `at` s, with `script` and its closing mark at `end`.
StoryRun long_list_at(const std::string& script, double at, double end, const std::string& variant = "Plain rows") {
  return run_story(kLongList, script, {.extra = {"--at", num(at), "--variant", variant}, .end = end});
}

// Where the rows with the raised fill (the odd ones) are drawn, as the tops of their bands below
// the first group's header, in points from the viewport's top.
std::vector<int> striped_row_tops(const StoryRun& r) {
  std::vector<int> tops;
  const nlohmann::json* view = keyed(r.tree, "long-list-viewport");
  const nlohmann::json* odd = keyed(r.tree, "row-1");
  if (!view || !odd || !r.picture) return tops;
  const std::string fill = (*odd)["fill"];
  const std::array<int, 3> want = {std::stoi(fill.substr(1, 2), nullptr, 16), std::stoi(fill.substr(3, 2), nullptr, 16),
                                   std::stoi(fill.substr(5, 2), nullptr, 16)};
  const uint32_t x = uint32_t((*view)["rect"][0].get<float>() + 200), vy = uint32_t((*view)["rect"][1].get<float>());
  const uint32_t vh = uint32_t((*view)["rect"][3].get<float>());
  bool inside = false;
  for (uint32_t y = vy + 32; y < vy + vh && y < r.picture->height; ++y) {
    const auto c = r.picture->at(x, y);
    const bool here = std::abs(c[0] - want[0]) <= 2 && std::abs(c[1] - want[1]) <= 2 && std::abs(c[2] - want[2]) <= 2;
    if (here && !inside) tops.push_back(int(y - vy));
    inside = here;
  }
  return tops;
}

// The row keys of the first group in table order.
std::vector<std::string> first_group_rows(const nlohmann::json& tree) {
  std::vector<std::string> out;
  for (const nlohmann::json& e : tree["elements"]) {
    const std::string path = e.value("path", ""), key = e.value("key", "");
    if (key.starts_with("row-") && path.ends_with("/group-0/" + key)) out.push_back(key);
  }
  return out;
}

// "Grow row" at 0.2 s: the third row eases from 28 to 72 points while the row after it slides
// down with it; the rows above it stay where they were drawn. "Shrink row" eases it back.
TEST(GalleryLongList, AGrownRowEasesToItsHeightWhileTheRowsAboveItStay) {
  const std::vector<int> before = striped_row_tops(long_list_at("", 0.5, 0.6));
  ASSERT_GE(before.size(), 3u);
  EXPECT_EQ(before[0], 60) << "row 1 under the header and row 0";
  EXPECT_EQ(before[1], 116) << "row 3 after rows 1 and 2";
  const std::string grow = type("g", 0.2);
  // Rows with growth settings of their own ease there the same way.
  for (const std::string variant : {"Plain rows", "Growing rows"}) {
    int last = before[1];
    for (double at : {0.24, 0.28, 0.32}) {
      const std::vector<int> tops = striped_row_tops(long_list_at(grow, at, 1.5, variant));
      ASSERT_GE(tops.size(), 2u) << variant << " " << at;
      EXPECT_EQ(tops[0], 60) << variant << " at " << at << " s: the row above the grown one moved";
      EXPECT_GT(tops[1], 116) << variant << " at " << at << " s: the row after the grown one has not moved yet";
      EXPECT_LT(tops[1], 160) << variant << " at " << at << " s: the grown row jumped to its height";
      EXPECT_GE(tops[1], last) << variant << " at " << at << " s: it went back";
      last = tops[1];
    }
    const std::vector<int> grown = striped_row_tops(long_list_at(grow, 1.4, 1.5, variant));
    ASSERT_GE(grown.size(), 2u) << variant;
    EXPECT_EQ(grown[0], 60) << variant;
    EXPECT_EQ(grown[1], 160) << variant << ": at rest the grown row is 72 points high";
  }

  const std::string shrink = grow + ", " + type("s", 1.0);
  const std::vector<int> easing = striped_row_tops(long_list_at(shrink, 1.06, 2.2));
  ASSERT_GE(easing.size(), 2u);
  EXPECT_GT(easing[1], 116);
  EXPECT_LT(easing[1], 160) << "the row shrinks back smoothly";
  const std::vector<int> shrunk = striped_row_tops(long_list_at(shrink, 2.1, 2.2));
  ASSERT_GE(shrunk.size(), 2u);
  EXPECT_EQ(shrunk[0], 60);
  EXPECT_EQ(shrunk[1], 116);
}

// "Move to top" takes the group's sixth row to its top, the rows before it sliding down one
// place; "Insert above" puts a new row above the first one out of sight under the header, so
// that the rows shown stay where they are.
TEST(GalleryLongList, AMovedRowEndsAtTheTopAndAnInsertedRowLeavesTheShownRowsInPlace) {
  const StoryRun moved = long_list_at(type("m", 0.2), 1.4, 1.5);
  const std::vector<std::string> order = first_group_rows(moved.tree);
  ASSERT_GE(order.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 7),
            (std::vector<std::string>{"row-5", "row-0", "row-1", "row-2", "row-3", "row-4", "row-6"}));
  const std::vector<int> tops = striped_row_tops(moved);
  ASSERT_GE(tops.size(), 1u);
  EXPECT_EQ(tops[0], 32) << "row 5, striped, is drawn right under the header";

  const StoryRun inserted = long_list_at(type("i", 0.2), 1.4, 1.5);
  EXPECT_EQ(first_group_rows(inserted.tree).front(), "row-10000");
  EXPECT_EQ(text_under(inserted.tree, "row-10000"), "Row 10000");
  // The viewport takes the new row's height as it grows in: while it grows and after, the rows
  // shown are drawn where they were.
  for (double at : {0.22, 0.26, 0.3, 0.4, 1.4}) {
    const std::vector<int> after = striped_row_tops(at == 1.4 ? inserted : long_list_at(type("i", 0.2), at, at + 0.1));
    ASSERT_GE(after.size(), 2u) << at;
    EXPECT_EQ(after[0], 60) << "at " << at << " s row 1 is not drawn where it was";
    EXPECT_EQ(after[1], 116) << at;
  }
}

}  // namespace
}  // namespace vantorell::app_gallery_lists_test

namespace vantorell::app_gallery_lists_test {
namespace {

// The middle of the grown row's text against the middle of the row as drawn, in points: the
// text's brightest pixel rows between the row above (row 1, striped) and the row below.
std::optional<float> text_off_middle(const StoryRun& r) {
  const std::vector<int> tops = striped_row_tops(r);
  const nlohmann::json* view = keyed(r.tree, "long-list-viewport");
  if (tops.size() < 2 || !view || !r.picture) return std::nullopt;
  const int vy = int((*view)["rect"][1].get<float>()), vx = int((*view)["rect"][0].get<float>());
  const int from = vy + tops[0] + 28, to = vy + tops[1];
  int first = -1, last = -1;
  for (int y = from; y < to; ++y)
    for (int x = vx + 16; x < vx + 64; ++x) {
      const auto c = r.picture->at(uint32_t(x), uint32_t(y));
      if (std::min({c[0], c[1], c[2]}) <= 150) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  if (first < 0) return std::nullopt;
  return float(first + last + 1) / 2 - float(from + to) / 2;
}

// While "Grow row" eases the third row from 28 to 72 points, and "Shrink row" back, its text
// stays in the middle of the row as drawn: it slides with the row, never ahead of it.
TEST(GalleryLongList, TheTextOfAGrowingRowSlidesWithTheRow) {
  const std::string grow = type("g", 0.2), shrink = grow + ", " + type("s", 1.0);
  const std::optional<float> rest = text_off_middle(long_list_at(grow, 1.4, 1.5));
  ASSERT_TRUE(rest);
  struct Case {
    std::string script;
    double at;
  };
  const Case cases[] = {{grow, 0.24}, {grow, 0.26}, {grow, 0.28}, {grow, 0.3}, {grow, 0.34},
                        {shrink, 1.04}, {shrink, 1.08}, {shrink, 1.12}};
  // Rows with growth settings of their own carry their text the same way.
  for (const std::string variant : {"Plain rows", "Growing rows"})
    for (const Case& c : cases) {
      const std::optional<float> off = text_off_middle(long_list_at(c.script, c.at, c.at + 0.1, variant));
      ASSERT_TRUE(off) << variant << " " << c.at;
      EXPECT_NEAR(*off, *rest, 1.0f) << variant << " at " << c.at << " s: the text is off the row's middle";
    }
}

// Scrolled into the second group and back, the list shows its first rows again at once: rows
// that came and went only by scrolling are drawn as soon as they are in view.
TEST(GalleryLongList, ScrolledAwayAndBackTheFirstRowsShowAtOnce) {
  const std::string wheel = R"({"type": "wheel", "key": "long-list-viewport", "dy": -3000, "t": 0.1})";
  const std::string back = wheel + R"(, {"type": "wheel", "key": "long-list-viewport", "dy": 3000, "t": 0.8})";
  const StoryRun away = long_list_at(wheel, 0.6, 0.7);
  EXPECT_TRUE(keyed(away.tree, "row-110"));
  EXPECT_EQ(text_under(away.tree, "header-1"), "Group 2");
  const std::vector<int> rest = striped_row_tops(long_list_at("", 0.5, 0.6));
  for (double at : {0.9, 1.4}) {
    const StoryRun r = long_list_at(back, at, at + 0.1);
    const std::vector<int> tops = striped_row_tops(r);
    ASSERT_GE(tops.size(), 3u) << at << " s: the rows are not drawn";
    EXPECT_EQ(std::vector<int>(tops.begin(), tops.begin() + 3), std::vector<int>(rest.begin(), rest.begin() + 3)) << at;
    const std::optional<float> text = text_off_middle(r);
    EXPECT_TRUE(text) << at << " s: the rows' text is not drawn";
  }
}

// A button asks for its row in the middle of the list's viewport; rows near either end go as
// near as the viewport's ends let them. The asked row is drawn in the bright text colour, the
// others muted: where the bright text is drawn tells where the row went.
TEST(GalleryCentredReveal, AButtonBringsItsRowToTheMiddleOrAsNearAsTheEndsAllow) {
  constexpr double kRow = 28, kRows = 60;
  struct Case {
    int row;
    double offset;  // the viewport's offset the row asks for
  };
  const StoryRun idle = run_story("Zarn/Lists/Centred reveal", "", {.end = 0.4, .whole_window = false, .snap = false});
  const nlohmann::json* idle_view = keyed(idle.tree, "reveal-viewport");
  ASSERT_TRUE(idle_view);
  const double top = (*idle_view)["rect"][1], height = (*idle_view)["rect"][3];
  const double max = kRows * kRow - height;
  const Case cases[] = {{40, 39 * kRow + kRow / 2 - height / 2}, {3, 0}, {58, max}};
  for (const Case& c : cases) {
    const StoryRun r = run_story("Zarn/Lists/Centred reveal", click("reveal-" + std::to_string(c.row), 0.2),
                                 {.end = 1.8, .whole_window = false});
    const nlohmann::json* view = keyed(r.tree, "reveal-viewport");
    ASSERT_TRUE(view && r.picture) << c.row;
    // The stage's picture starts 12 px left of the viewport.
    const uint32_t x0 = 12, x1 = x0 + uint32_t((*view)["rect"][2].get<float>());
    double sum = 0, n = 0;
    for (uint32_t y = uint32_t(top); y < uint32_t(top + height) && y < r.picture->height; ++y)
      for (uint32_t x = x0; x < x1 && x < r.picture->width; ++x) {
        const auto px = r.picture->at(x, y);
        if (std::min({px[0], px[1], px[2]}) > 225) {
          sum += y;
          ++n;
        }
      }
    ASSERT_GT(n, 0) << "row " << c.row << " is drawn nowhere in the viewport";
    const double drawn = top + (c.row - 1) * kRow + kRow / 2 - c.offset;
    EXPECT_NEAR(sum / n, drawn, 5) << "row " << c.row;
  }
}

// A list box of 300 rows of 28 pt in a 240 pt viewport keeps its marked row shown: marking row
// 250 scrolls the list by the least move, so that the row's bottom meets the viewport's; marking
// the first row brings the list back; the next row, already shown, moves nothing.
TEST(GalleryMarkedRow, TheMarkedRowIsBroughtIntoView) {
  constexpr const char* story = "Zarn/Lists/Marked row";
  constexpr double kRow = 28, kView = 240;
  auto trigger = [](char k, double t) { return click(std::string("playground-trigger-") + k, t); };
  struct Case {
    std::string name, script;
    std::string line;
    double drawn;  // the marked row's middle below the viewport's top
  };
  const Case cases[] = {
      {"opened", "", "Row 1 marked", kRow / 2},
      {"far", trigger('j', 0.2), "Row 250 marked", kView - kRow / 2},
      {"back", trigger('j', 0.2) + ", " + trigger('f', 1.2), "Row 1 marked", kRow / 2},
      {"next", trigger('n', 0.2), "Row 2 marked", kRow + kRow / 2},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(story, c.script, {.end = 2.4, .whole_window = false});
    EXPECT_EQ(text_under(r.tree, "mark-line"), c.line) << c.name;
    const nlohmann::json* view = keyed(r.tree, "mark-viewport");
    ASSERT_TRUE(view && r.picture) << c.name;
    EXPECT_FALSE(keyed(r.tree, c.name == "far" ? "mark-row-20" : "mark-row-200")) << c.name << ": far rows are parked";
    // The marked row's accent fill, in the viewport's band of the stage's picture (which starts
    // 12 px left of the viewport).
    const double top = (*view)["rect"][1];
    const uint32_t x1 = 12 + uint32_t((*view)["rect"][2].get<float>());
    double sum = 0, n = 0;
    for (uint32_t y = uint32_t(top); y < uint32_t(top + kView) && y < r.picture->height; ++y)
      for (uint32_t x = 12; x < x1 && x < r.picture->width; ++x) {
        const auto px = r.picture->at(x, y);
        if (px[2] > 200 && px[2] > px[0] + 120) {
          sum += y;
          ++n;
        }
      }
    ASSERT_GT(n, 0) << c.name << ": the marked row is drawn nowhere in the viewport";
    EXPECT_NEAR(sum / n, top + c.drawn, 2) << c.name;
  }
}

}  // namespace
}  // namespace vantorell::app_gallery_lists_test
