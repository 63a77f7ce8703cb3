// The gallery's input stories as a developer runs them headless: a wheel a row passes on still
// scrolls its list, keys a container does not take still move focus and press, a pinch the
// picture passes on zooms its frame, typing reaches no key-up handler, a paste with nothing
// focused lands in the window's handler, and closing a panel puts focus into its fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/program_run.h"
#include "app/tests/story_run.h"

namespace vantorell::app_gallery_input_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::keyed;
using vantorell_test::StoryRun;
using vantorell_test::text_under;

// One headless run of the story with the script's events (without the closing mark).
StoryRun run_story(const std::string& story, const std::string& script) {
  return vantorell_test::run_story(story, script, {.end = 2.0, .whole_window = false, .trace = true, .snap = false});
}

std::string key(const std::string& name, double t) {
  return R"({"type": "key", "name": ")" + name + R"(", "t": )" + std::to_string(t) + "}";
}
std::string key_up(const std::string& name, double t) {
  return R"({"type": "key-up", "name": ")" + name + R"(", "t": )" + std::to_string(t) + "}";
}
std::string click(const std::string& target, double t) {
  return R"({"type": "click", "key": ")" + target + R"(", "t": )" + std::to_string(t) + "}";
}

// The scroll offsets a run's trace gives the element at the path, frame by frame.
std::vector<double> scrolled_y(const std::string& trace, const std::string& path_end) {
  std::optional<int64_t> id;
  std::vector<double> out;
  std::istringstream lines(trace);
  for (std::string l; std::getline(lines, l);) {
    const json line = json::parse(l, nullptr, false);
    if (line.is_discarded()) continue;
    if (!id) {
      // The trace names its elements once: {"id": .., "nm": path}.
      const std::string nm = "\"nm\":\"";
      for (size_t at = l.find(nm); at != std::string::npos && !id; at = l.find(nm, at + 1)) {
        const size_t end = l.find('"', at + nm.size());
        if (l.compare(end - path_end.size(), path_end.size(), path_end) != 0) continue;
        const size_t open = l.rfind('{', at);
        const json e = json::parse(l.substr(open, l.find('}', at) - open + 1), nullptr, false);
        if (!e.is_discarded()) id = e.value("id", int64_t(-1));
      }
    }
    if (id && line.contains("sc"))
      for (const json& s : line["sc"])
        if (s[0].get<int64_t>() == *id) out.push_back(s[2].get<double>());
  }
  return out;
}

TEST(GalleryInput, AWheelOverARowThatPassesItOnScrollsTheList) {
  const StoryRun r = run_story("Zarn/Input/Wheel passed on",
                               R"({"type": "wheel", "key": "row-3", "dy": -120, "t": 0.2}, )" + click("row-1", 1.0));
  // What the declining row counted shows with the next change, the click on a row: at the
  // first row's place sits the fifth row, 120 points further down the list.
  EXPECT_EQ(text_under(r.tree, "wheel-heard"), "Row 3 heard 1 wheel steps");
  EXPECT_EQ(text_under(r.tree, "wheel-picked"), "Picked: Row 5");
  const std::vector<double> offsets = scrolled_y(r.trace, "/wheel-rows/row-1");
  ASSERT_FALSE(offsets.empty()) << "the rows were scrolled";
  EXPECT_EQ(offsets.back(), 120) << "the list scrolled by the wheel's 120 points";
}

TEST(GalleryInput, KeysAContainerDoesNotTakeStillMoveFocusAndPress) {
  const StoryRun r = run_story("Zarn/Input/Keys passed on", click("counter-One", 0.2) + ", " + key("Tab", 0.5) + ", " +
                                                           key(" ", 0.7) + ", " + key("+", 0.9) + ", " + key("+", 1.0));
  EXPECT_EQ(text_under(r.tree, "counter-pressed"), "Pressed: Two") << "Tab moved on, Space pressed";
  EXPECT_EQ(text_under(r.tree, "counter-count"), "Count: 2") << "the container took its own keys";
}

TEST(GalleryInput, APinchThePicturePassesOnZoomsTheFrame) {
  const StoryRun r = run_story("Zarn/Input/Pinch passed on", R"({"type": "magnify", "key": "pinch-picture", "delta": 0.25, "t": 0.2})");
  EXPECT_EQ(text_under(r.tree, "pinch-passed"), "The picture passed on 1");
  EXPECT_EQ(text_under(r.tree, "pinch-zoom"), "Zoom: 125%");
}

TEST(GalleryInput, TypingIntoAFieldReachesNoKeyUpHandlerAndAReleaseOutsideDoes) {
  std::string script = click("keyup-field", 0.2);
  double t = 0.4;
  for (const char* c : {"h", "e", "l", "l", "o"}) {
    script += ", " + key(c, t) + ", " + key_up(c, t + 0.02);
    t += 0.05;
  }
  script += ", " + click("keyup-button", 0.8) + ", " + key("x", 1.0) + ", " + key_up("x", 1.05);
  const StoryRun r = run_story("Zarn/Input/Key-ups", script);
  EXPECT_EQ(text_under(r.tree, "keyup-field"), "hello");
  EXPECT_EQ(text_under(r.tree, "keyup-released"), "Released: Text(\"x\")") << "only the release outside the field";
  EXPECT_EQ(r.trace.find("key-up Text(\"h\")"), std::string::npos) << r.trace.substr(0, 2000);
}

TEST(GalleryInput, APasteWithNothingFocusedLandsInTheWindowsHandler) {
  const StoryRun r = run_story("Zarn/Input/Window input",
                               R"({"type": "paste", "text": "from the clipboard", "t": 0.2}, )"
                               R"({"type": "ime", "commit": "typed", "t": 0.4}, {"focus": false, "t": 0.6})");
  EXPECT_EQ(text_under(r.tree, "window-pasted"), "Pasted: from the clipboard");
  EXPECT_NE(r.trace.find("paste window"), std::string::npos) << "the trace names where the paste went";
  EXPECT_EQ(text_under(r.tree, "window-typed"), "Typed: typed") << "input-method text no field takes";
  EXPECT_EQ(text_under(r.tree, "window-focused"), "Window focused: no") << "the story's own root hears the window";
}

TEST(GalleryInput, ClosingAPanelWithFocusInsideMovesFocusToItsFallback) {
  const StoryRun r = run_story("Zarn/Input/Focus fallback", click("fallback-close", 0.2));
  EXPECT_FALSE(keyed(r.tree, "fallback-panel"));
  const json* focused = keyed(r.tree, "fallback-default");
  ASSERT_TRUE(focused);
  EXPECT_TRUE(focused->value("focused", false)) << focused->dump();
}

// Space held on Close: its press closes the panel and focus falls back on Default; the repeats
// that follow land on no other element.
TEST(GalleryInput, AHeldSpaceClosesThePanelOnceAndItsRepeatsPressNothingElse) {
  std::string script = click("fallback-first", 0.2) + ", " + key("Tab", 0.3) + ", " + key("Tab", 0.4) + ", " + key(" ", 0.6);
  for (const double t : {0.9, 0.95, 1.0}) script += R"(, {"type": "key", "name": " ", "repeat": true, "t": )" + std::to_string(t) + "}";
  const StoryRun r = run_story("Zarn/Input/Focus fallback", script);
  EXPECT_FALSE(keyed(r.tree, "fallback-panel")) << "Default was not pressed by the repeats";
  const json* focused = keyed(r.tree, "fallback-default");
  ASSERT_TRUE(focused);
  EXPECT_TRUE(focused->value("focused", false));
}

TEST(GalleryInput, AKeyPressIsToldFromAClick) {
  const StoryRun pressed = run_story("Zarn/Input/Key or click", click("press-button", 0.2));
  EXPECT_EQ(text_under(pressed.tree, "press-by"), "Pressed by a click");
  const StoryRun keyed_run = run_story("Zarn/Input/Key or click", click("press-button", 0.2) + ", " + key(" ", 0.5));
  EXPECT_EQ(text_under(keyed_run.tree, "press-by"), "Pressed by a key on press-button");
}

TEST(GalleryInput, TheMenuKeyOnAFocusedLinkOpensThatLinksMenuAtTheLink) {
  const std::string to_last_link = click("link-text", 0.2) + ", " + key("Tab", 0.4) +
                                   R"(, {"type": "key", "name": "Tab", "shift": true, "t": 0.5})";
  const StoryRun r = run_story("Zarn/Input/Link menu", to_last_link + ", " + key("ContextMenu", 0.7));
  // The menu opens at the bottom-left corner of the second link, in the text's own points.
  EXPECT_EQ(text_under(r.tree, "link-last"), "Last: menu of link 2 at 145,18");
  EXPECT_NE(r.trace.find("link secondary"), std::string::npos);
  const StoryRun enter = run_story("Zarn/Input/Link menu", to_last_link + ", " + key("Enter", 0.7));
  EXPECT_EQ(text_under(enter.tree, "link-last"), "Last: opened link 2") << "Enter opens the focused link";
}

// A drag selecting in a field goes on while the view moves the field into another slot (a wheel
// down during the drag) and ends where it was when the field is taken away in the middle of it
// (a wheel up); brought back, the field has its text whole and what the drag had selected by then.
TEST(GalleryInput, ADragInAFieldGoesOnWhereverTheFieldIsRebuiltAndEndsWithTheField) {
  const std::string story = "Zarn/Input/Drag in a rebuilt field";
  auto drag = [](const std::string& then) {
    return R"({"type": "drag", "key": "drag-field", "dx": -90, "t": 0.2, "dur": 0.6})" + then;
  };
  auto wheel = [](int dy, double t) {
    return R"(, {"type": "wheel", "dy": )" + std::to_string(dy) + R"(, "t": )" + std::to_string(t) + "}";
  };
  const StoryRun plain = run_story(story, drag(""));
  const std::string selected = text_under(plain.tree, "drag-selected");
  ASSERT_GT(selected.size(), std::string("Selected: ").size() + 4) << selected;

  const StoryRun moved = run_story(story, drag(wheel(-40, 0.5)));
  EXPECT_TRUE(keyed(moved.tree, "drag-slot-b"));
  EXPECT_EQ(text_under(moved.tree, "drag-state"), "The field is shown, moved 1 times");
  EXPECT_EQ(text_under(moved.tree, "drag-selected"), selected) << "the drag went on in the moved field";

  const StoryRun removed = run_story(story, drag(wheel(40, 0.5)) + ", " + click("drag-restore", 1.2));
  EXPECT_EQ(text_under(removed.tree, "drag-state"), "The field is shown, moved 0 times");
  EXPECT_EQ(text_under(removed.tree, "drag-field"), "Drag across these words");
  const std::string part = text_under(removed.tree, "drag-selected");
  EXPECT_GT(part.size(), std::string("Selected: ").size()) << "what was selected before the field went";
  EXPECT_LT(part.size(), selected.size()) << "the moves after it selected nothing more: " << part;
}

// Tab out of a field in the middle of a composition keeps what was composed as text of the field.
TEST(GalleryInput, FocusLeavingAFieldMidCompositionCommitsTheComposition) {
  const StoryRun r = run_story("Zarn/Input/Key-ups", click("keyup-field", 0.2) +
                                                       R"(, {"type": "ime", "preedit": "ka", "t": 0.4}, )" +
                                                       key("Tab", 0.6) + ", " + click("keyup-field", 0.8) + ", " +
                                                       key("End", 1.0) + ", " + key("b", 1.1));
  EXPECT_EQ(text_under(r.tree, "keyup-field"), "kab");
}

// A terminal that takes its keys itself tells the input method its box while no field has a
// caret; once the field has one, the caret's line is where the candidates go.
TEST(GalleryInput, TheInputMethodSitsOnTheTerminalUntilAFieldHasTheCaret) {
  const StoryRun bare = run_story("Zarn/Input/Input method anchor", click("ime-terminal", 0.2) + ", " + key("a", 0.4));
  const json* term = keyed(bare.tree, "ime-terminal");
  ASSERT_NE(term, nullptr) << bare.tree.dump().substr(0, 400);
  EXPECT_EQ(text_under(bare.tree, "ime-terminal"), "$ a") << "the terminal takes its keys";
  ASSERT_TRUE(bare.tree.contains("imeArea")) << "the anchor gives the input method its box";
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(double(bare.tree["imeArea"][i]), double((*term)["rect"][i]), 1.0) << i;

  const StoryRun typed = run_story("Zarn/Input/Input method anchor", click("ime-field", 0.2) + ", " + key("b", 0.4));
  const json* field = keyed(typed.tree, "ime-field");
  const json* anchor = keyed(typed.tree, "ime-terminal");
  ASSERT_TRUE(field && anchor && typed.tree.contains("imeArea"));
  const json& area = typed.tree["imeArea"];
  EXPECT_GE(double(area[1]), double((*field)["rect"][1])) << "the caret's line, inside the field";
  EXPECT_LE(double(area[1]) + double(area[3]), double((*field)["rect"][1]) + double((*field)["rect"][3]));
  EXPECT_NE(std::lround(double(area[1])), std::lround(double((*anchor)["rect"][1])));
}

}  // namespace
}  // namespace vantorell::app_gallery_input_test
