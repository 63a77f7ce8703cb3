// The gallery's text stories as a developer runs them headless: the links of a text open their
// targets by a click or by Tab and Enter, and show their hovered, pressed and focused looks; a
// numbered list copies as bullets apart by blank lines, without its numbers; a copy handler
// answers Copy with its own text; a rich field's continued list item keeps its number; a
// picture in a line rounds its corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"
#include "app/tests/story_run.h"

namespace vantorell::app_gallery_text_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::at_path;
using vantorell_test::keyed;
using vantorell_test::StoryRun;

constexpr const char* kLinked = "Zarn/Text/Linked text";
constexpr const char* kGuide = "https://example.com/guide";
constexpr const char* kNotes = "https://example.com/notes?from=gallery";
constexpr const char* kTextPath = "playground/#2/playground-stage-1/#0/#0/linked-text";

StoryRun run_story(const std::string& story, const std::string& script) {
  return vantorell_test::run_story(story, script, {.end = 0.9, .trace = true});
}

// How many times the trace notes the text's link handler running with `url`.
size_t link_lines(const std::string& trace, const std::string& url) {
  const std::string line = std::string("\"link ") + kTextPath + " " + url + "\"";
  size_t n = 0;
  for (size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++n;
  return n;
}

std::string key(const std::string& name, double t, bool shift = false) {
  return R"({"type": "key", "name": ")" + name + R"(", "t": )" + std::to_string(t) + (shift ? R"(, "shift": true})" : "}");
}

// Shift+Tab leaves the story list; the first Tab lands on the filter, the next ones on the text
// and then its second link.
const std::string kTabToSecondLink = key("Tab", 0.1, true) + ", " + key("Tab", 0.2) + ", " + key("Tab", 0.3) + ", " +
                                     key("Tab", 0.4);

TEST(GalleryLinkedText, AClickOrTabAndEnterOpensTheLinksTargetOnceAndAPressLeftElsewhereNone) {
  struct Case {
    std::string name, script;
    size_t guide, notes;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"click_on_the_first", std::string(R"({"type": "click", "key": ")") + kGuide + R"(", "t": 0.1})", 1, 0,
       std::string("Opened 1 time · last ") + kGuide},
      {"two_clicks_on_the_second", std::string(R"({"type": "click", "key": ")") + kNotes + R"(", "t": 0.1}, )" +
                                       R"({"type": "click", "key": ")" + kNotes + R"(", "t": 0.4})",
       0, 2, std::string("Opened 2 times · last ") + kNotes},
      {"tab_and_enter_on_the_second", kTabToSecondLink + ", " + key("Enter", 0.5), 0, 1,
       std::string("Opened 1 time · last ") + kNotes},
      {"released_off_the_link", std::string(R"({"type": "down", "key": ")") + kGuide + R"(", "t": 0.1}, )" +
                                    R"({"type": "move", "key": "links-opened", "t": 0.3}, )" +
                                    R"({"type": "up", "key": "links-opened", "t": 0.4})",
       0, 0, "No link opened yet"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kLinked, c.script);
    ASSERT_TRUE(r.tree.is_object()) << c.name;
    EXPECT_EQ(link_lines(r.trace, kGuide), c.guide) << c.name;
    EXPECT_EQ(link_lines(r.trace, kNotes), c.notes) << c.name;
    const json* status = keyed(r.tree, "links-opened");
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ((*status)["text"], c.status) << c.name;
  }
}

TEST(GalleryLinkedText, TheTreeListsEachLinkWithItsTargetAndItsHoveredPressedAndFocusedState) {
  struct Case {
    std::string name, script, link, state;
  };
  const std::vector<Case> cases = {
      {"hovered", std::string(R"({"type": "move", "key": ")") + kGuide + R"(", "t": 0.1})", "#link-0", "hovered"},
      {"pressed", std::string(R"({"type": "down", "key": ")") + kNotes + R"(", "t": 0.1})", "#link-1", "pressed"},
      {"focused", kTabToSecondLink, "#link-1", "focused"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kLinked, c.script);
    ASSERT_TRUE(r.tree.is_object()) << c.name;
    const json* first = at_path(r.tree, std::string(kTextPath) + "#link-0");
    const json* second = at_path(r.tree, std::string(kTextPath) + "#link-1");
    ASSERT_TRUE(first && second) << c.name;
    EXPECT_EQ((*first)["role"], "link");
    EXPECT_EQ((*first)["target"], kGuide);
    EXPECT_EQ((*second)["target"], kNotes);
    const json& on = c.link == "#link-0" ? *first : *second;
    const json& off = c.link == "#link-0" ? *second : *first;
    EXPECT_EQ(on.value(c.state, false), true) << c.name << ": " << on.dump();
    EXPECT_EQ(off.value(c.state, false), false) << c.name << ": " << off.dump();
    // The second link sits after the first in the text, on screen as in its bytes.
    EXPECT_GT((*second)["rect"][2].get<double>(), 0) << c.name;
  }
  // Nothing is lit before the pointer or the keys come.
  const StoryRun idle = run_story(kLinked, R"({"type": "mark", "name": "start", "t": 0.1})");
  for (const char* link : {"#link-0", "#link-1"}) {
    const json* l = at_path(idle.tree, std::string(kTextPath) + link);
    ASSERT_TRUE(l);
    for (const char* state : {"hovered", "pressed", "focused"}) EXPECT_EQ(l->value(state, false), false) << link << state;
  }
}

constexpr const char* kCopyOptions = "Zarn/Text/Copy options";

std::string num(double v) { return std::to_string(v); }

TEST(GalleryCopyOptions, ADragOverTheItemsCopiesThemAsBulletsApartByBlankLinesWithoutTheirNumbers) {
  const StoryRun idle = run_story(kCopyOptions, R"({"type": "mark", "name": "start", "t": 0.1})");
  ASSERT_TRUE(idle.tree.is_object());
  const json* first = keyed(idle.tree, "copy-item-0");
  const json* last = keyed(idle.tree, "copy-item-2");
  ASSERT_TRUE(first && last && keyed(idle.tree, "copy-paste-field"));
  EXPECT_EQ((*first)["text"], "1.  first");
  const json& a = (*first)["rect"];
  const json& b = (*last)["rect"];
  const double y0 = a[1].get<double>() + a[3].get<double>() / 2;
  const double y1 = b[1].get<double>() + b[3].get<double>() / 2;
  const double x1 = b[0].get<double>() + b[2].get<double>() - 1;
  struct Case {
    std::string name;
    double from;  // where the drag starts, right of the first item's left edge
  };
  // From the number's left edge, and from inside the number column: the first item starts the
  // copy either way, so it brings its bullet.
  const std::vector<Case> cases = {{"from_the_left_edge", 1}, {"from_inside_the_number", 12}};
  for (const Case& c : cases) {
    const double x0 = a[0].get<double>() + c.from;
    const std::string script = R"({"type": "drag", "x": )" + num(x0) + R"(, "y": )" + num(y0) + R"(, "dx": )" +
                               num(x1 - x0) + R"(, "dy": )" + num(y1 - y0) + R"(, "t": 0.1}, )" +
                               R"({"type": "key", "name": "c", "cmd": true, "t": 0.5}, )" +
                               R"({"type": "click", "key": "copy-paste-field", "t": 0.6}, )" +
                               R"({"type": "key", "name": "v", "cmd": true, "t": 0.75})";
    const StoryRun r = run_story(kCopyOptions, script);
    ASSERT_TRUE(r.tree.is_object()) << c.name;
    const json* pasted = keyed(r.tree, "copy-paste-field");
    ASSERT_TRUE(pasted) << c.name;
    EXPECT_EQ((*pasted)["text"], "• first\n\n• second\n\n• third") << c.name << ": " << r.output;
  }
}

constexpr const char* kCopyHandler = "Zarn/Text/Copy handler";

// The notes' copy handler answers Copy in place of the joined text: the selected lines quoted,
// then their source; a drag within one line quotes only what it covers.
TEST(GalleryCopyHandler, CopyingTheNotesGivesTheHandlersQuoteOfWhatIsSelected) {
  const StoryRun idle = run_story(kCopyHandler, R"({"type": "mark", "name": "start", "t": 0.1})");
  ASSERT_TRUE(idle.tree.is_object());
  const json* first = keyed(idle.tree, "quoted-note-0");
  const json* last = keyed(idle.tree, "quoted-note-2");
  ASSERT_TRUE(first && last && keyed(idle.tree, "quoted-paste-field"));
  const json& a = (*first)["rect"];
  const json& b = (*last)["rect"];
  auto mid_y = [](const json& r) { return r[1].get<double>() + r[3].get<double>() / 2; };
  auto copy_and_paste = [&](double x0, double y0, double x1, double y1) {
    const std::string script = R"({"type": "drag", "x": )" + num(x0) + R"(, "y": )" + num(y0) + R"(, "dx": )" +
                               num(x1 - x0) + R"(, "dy": )" + num(y1 - y0) + R"(, "t": 0.1}, )" +
                               R"({"type": "key", "name": "c", "cmd": true, "t": 0.5}, )" +
                               R"({"type": "click", "key": "quoted-paste-field", "t": 0.6}, )" +
                               R"({"type": "key", "name": "v", "cmd": true, "t": 0.75})";
    const StoryRun r = run_story(kCopyHandler, script);
    const json* pasted = r.tree.is_object() ? keyed(r.tree, "quoted-paste-field") : nullptr;
    return pasted ? (*pasted)["text"].get<std::string>() : std::string("(no tree)");
  };
  const double left = a[0].get<double>() + 1;
  EXPECT_EQ(copy_and_paste(left, mid_y(a), b[0].get<double>() + b[2].get<double>() - 1, mid_y(b)),
            "> Pairing codes last ten minutes.\n> The tray shows the connection.\n> Logs rotate at one megabyte.\n"
            "— Release notes 2.4");
  // A third of the first line: one quoted line, the start of the first note.
  const std::string part = copy_and_paste(left, mid_y(a), left + a[2].get<double>() / 3, mid_y(a));
  EXPECT_TRUE(part.starts_with("> Pair") && part.ends_with("\n— Release notes 2.4") &&
              std::count(part.begin(), part.end(), '\n') == 1)
      << part;
}

constexpr const char* kRich = "Zarn/Text/Rich field";
constexpr const char* kRichText =
    "Ship 2.4 on Friday with --pair: read the docs and ask Ana.\nPairing codes\nTray icon\nCheck the logs\n"
    "and note the time\nRotate the keys\nSmall steps, often.\nvantorell-connect --demo";

std::string rich_text(const StoryRun& r) {
  const json* f = keyed(r.tree, "rich-field");
  return f ? (*f)["text"].get<std::string>() : std::string("(no field)");
}

// The rich field through the run's own clipboard: its copy pasted back into the emptied field
// is the same text; foreign HTML comes in without its script.
TEST(GalleryRichField, ACopyPastesBackWholeAndForeignHtmlLosesItsScript) {
  const std::string focus = R"({"type": "click", "key": "rich-field", "t": 0.1}, )"
                            R"({"type": "key", "name": "a", "cmd": true, "t": 0.2}, )";
  struct Case {
    std::string name, script, text;
  };
  const std::vector<Case> cases = {
      {"as_built", R"({"type": "mark", "name": "start", "t": 0.1})", kRichText},
      {"copied_and_pasted_back", focus + R"({"type": "key", "name": "c", "cmd": true, "t": 0.3}, )"
                                         R"({"type": "key", "name": "Backspace", "t": 0.4}, )"
                                         R"({"type": "key", "name": "v", "cmd": true, "t": 0.5})",
       kRichText},
      {"foreign_html", focus + R"({"paste": {"text": "slanted words", "html": )"
                               R"("<p><i>slanted</i> words<script>alert(1)</script></p>"}, "t": 0.4})",
       "slanted words"},
  };
  for (const Case& c : cases) {
    const StoryRun r = run_story(kRich, c.script);
    ASSERT_TRUE(r.tree.is_object()) << c.name;
    EXPECT_EQ(rich_text(r), c.text) << c.name << ": " << r.output;
  }
}

using vantorell_test::Picture;

int ink(const std::array<uint8_t, 4>& px, const std::array<uint8_t, 4>& ground) {
  return std::abs(px[0] - ground[0]) + std::abs(px[1] - ground[1]) + std::abs(px[2] - ground[2]);
}

// Rows [top, bottom) of the picture where some pixel in columns [x0, x1) stands out from the
// ground, grouped into bands.
std::vector<std::pair<int, int>> ink_bands(const Picture& p, int x0, int x1, int y0, int y1,
                                           const std::array<uint8_t, 4>& ground) {
  std::vector<std::pair<int, int>> out;
  for (int y = y0; y < y1; ++y) {
    bool any = false;
    for (int x = x0; x < x1 && !any; ++x) any = ink(p.at(uint32_t(x), uint32_t(y)), ground) > 90;
    if (!any) continue;
    if (!out.empty() && out.back().second >= y - 1)
      out.back().second = y + 1;
    else
      out.emplace_back(y, y + 1);
  }
  return out;
}

// The rich field's lines as drawn, top to bottom: each line's marker column (between the quote
// bar and the text) as ink or not, and the most a pixel there leans to blue.
struct FieldLine {
  std::vector<int> marker;  // empty: no marker
  int blue = 0;
};

std::vector<FieldLine> field_lines(const StoryRun& r) {
  std::vector<FieldLine> out;
  const json* f = keyed(r.tree, "rich-field");
  if (!r.picture || !f) return out;
  const Picture& p = *r.picture;
  const int fx = int((*f)["rect"][0].get<double>()), fy = int((*f)["rect"][1].get<double>());
  const int fw = int((*f)["rect"][2].get<double>()), fh = int((*f)["rect"][3].get<double>());
  const std::array<uint8_t, 4> ground = p.at(uint32_t(fx + fw - 2), uint32_t(fy + fh - 2));
  // Text lines, right of every marker column.
  for (const auto& [top, bottom] : ink_bands(p, fx + 19, fx + fw - 2, fy, fy + fh, ground)) {
    FieldLine l;
    // A number stands taller than a line of small letters beside it: its own rows, from a
    // little above the line's (below them the next line may be a quote, whose text starts
    // left of the list's).
    const std::vector<std::pair<int, int>> m = ink_bands(p, fx + 5, fx + 17, top - 4, bottom, ground);
    if (!m.empty())
      for (int y = m.front().first; y < m.back().second; ++y)
        for (int x = fx + 5; x < fx + 17; ++x) {
          const auto px = p.at(uint32_t(x), uint32_t(y));
          l.marker.push_back(ink(px, ground) > 90);
          l.blue = std::max(l.blue, int(px[2]) - int(px[0]));
        }
    out.push_back(std::move(l));
  }
  return out;
}

// How many cells of two markers differ (a missing row counts as all its cells): the same number
// drawn on another line differs by a few edge cells, another number by many.
int apart(const std::vector<int>& a, const std::vector<int>& b) {
  int n = int(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}
constexpr int kSameNumber = 6;

// As built, and after Shift+Enter (a line that goes on with the item) or Enter (a new item) at
// the end of "Check the logs" and an "x": a continued line shows no marker and the count goes on
// across it; the markers take the theme's list colour.
TEST(GalleryRichField, AContinuedItemKeepsItsNumberAndShowsNoMarker) {
  auto at_check = [](const std::string& enter) {
    return std::string(R"({"type": "click", "key": "rich-field", "t": 0.1}, )"
                       R"({"type": "key", "name": "Home", "cmd": true, "t": 0.15}, )") +
           R"({"type": "key", "name": "Down", "t": 0.2}, {"type": "key", "name": "Down", "t": 0.22}, )"
           R"({"type": "key", "name": "Down", "t": 0.24}, {"type": "key", "name": "Down", "t": 0.26}, )"
           R"({"type": "key", "name": "End", "t": 0.3}, )" + enter + R"(, {"type": "type", "text": "x", "t": 0.4}, )"
           // The stage gives the keys back, and the caret goes.
           R"({"type": "key", "name": "Escape", "t": 0.5})";
  };
  const std::string check = "Check the logs\n";
  const size_t cut = std::string(kRichText).find(check) + check.size();
  const std::string with_x = std::string(kRichText).substr(0, cut) + "x\n" + std::string(kRichText).substr(cut);
  const StoryRun built = run_story(kRich, R"({"type": "mark", "name": "start", "t": 0.1})");
  const StoryRun soft = run_story(kRich, at_check(R"({"type": "key", "name": "Enter", "shift": true, "t": 0.35})"));
  const StoryRun hard = run_story(kRich, at_check(R"({"type": "key", "name": "Enter", "t": 0.35})"));
  ASSERT_EQ(rich_text(soft), with_x) << soft.output;
  ASSERT_EQ(rich_text(hard), with_x) << hard.output;
  const std::vector<FieldLine> b = field_lines(built), s = field_lines(soft), h = field_lines(hard);
  // From the end: the code block, the quote, "Rotate the keys", the continued line, ("x",)
  // "Check the logs".
  ASSERT_GE(b.size(), 7u);
  ASSERT_EQ(s.size(), b.size() + 1);
  ASSERT_EQ(h.size(), b.size() + 1);
  const size_t n = b.size();
  EXPECT_FALSE(b[n - 5].marker.empty()) << "1. beside Check the logs";
  EXPECT_TRUE(b[n - 4].marker.empty()) << "the continued line shows a marker";
  EXPECT_FALSE(b[n - 3].marker.empty()) << "2. beside Rotate the keys";
  EXPECT_GT(apart(b[n - 5].marker, b[n - 3].marker), kSameNumber) << "both items show the same number";
  EXPECT_GT(b[n - 5].blue, 60) << "the number is not in the theme's list colour";
  // Shift+Enter: "x" goes on with its item, and Rotate the keys is still 2.
  EXPECT_TRUE(s[n - 4].marker.empty()) << "the line Shift+Enter made shows a marker";
  EXPECT_LE(apart(s[n - 5].marker, b[n - 5].marker), kSameNumber) << "1. beside Check the logs";
  EXPECT_LE(apart(s[n - 2].marker, b[n - 3].marker), kSameNumber) << "Rotate the keys is no longer 2.";
  // Enter: "x" is item 2., so Rotate the keys is 3.
  EXPECT_LE(apart(h[n - 4].marker, b[n - 3].marker), kSameNumber) << "the new item is not 2.";
  EXPECT_FALSE(h[n - 2].marker.empty());
  EXPECT_GT(apart(h[n - 2].marker, b[n - 3].marker), kSameNumber) << "Rotate the keys is still 2. after a new item";
}

// Pictures in a line: square corners with no radius, rounded ones with a radius.
TEST(GalleryInlinePictures, APicturesCornersFollowItsRadius) {
  const StoryRun r = run_story("Zarn/Text/Inline pictures", R"({"type": "mark", "name": "start", "t": 0.1})");
  ASSERT_TRUE(r.picture) << r.output;
  const Picture& p = *r.picture;
  auto red = [&](int x, int y) {
    const auto px = p.at(uint32_t(x), uint32_t(y));
    return px[0] > 180 && px[1] < 110 && px[2] < 90;
  };
  for (const auto& [radius, rounded] : std::vector<std::pair<std::string, bool>>{{"0", false}, {"4", true}, {"10", true}}) {
    const json* t = keyed(r.tree, "inline-picture-" + radius);
    ASSERT_TRUE(t) << radius;
    const int x0 = int((*t)["rect"][0].get<double>()), y0 = int((*t)["rect"][1].get<double>());
    const int h = int((*t)["rect"][3].get<double>());
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    for (int y = y0 - 4; y < y0 + h + 4; ++y)
      for (int x = x0; x < x0 + 30; ++x)
        if (red(x, y)) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    ASSERT_GE(right - left, 16) << radius << ": no picture in the line";
    ASSERT_GE(bottom - top, 16) << radius;
    const bool corners = red(left, top) && red(right, top) && red(left, bottom) && red(right, bottom);
    EXPECT_EQ(corners, !rounded) << "corners of " << radius;
  }
}

// Font features: each variant draws the same figures a second time with one of the font's own
// features on, and the second line's ink differs from the first's, which has none.
TEST(GalleryFontFeatures, EachVariantsFeatureChangesTheFiguresItDraws) {
  const std::vector<std::pair<std::string, std::string>> variants = {
      {"1", "'tnum'"}, {"2", "'zero'"}, {"3", "'ss01'"}, {"4", "'frac'"}};
  for (const auto& [variant, settings] : variants) {
    const StoryRun r = vantorell_test::run_story("Zarn/Text/Font features", "", {.extra = {"--variant", variant}});
    ASSERT_TRUE(r.picture && r.tree.is_object()) << variant << ": " << r.output;
    EXPECT_EQ(vantorell_test::text_under(r.tree, "font-features-settings"), "Feature settings: " + settings);
    const json* plain = keyed(r.tree, "font-features-plain");
    const json* set = keyed(r.tree, "font-features-set");
    ASSERT_TRUE(plain && set) << variant;
    const Picture& p = *r.picture;
    const int px = int((*plain)["rect"][0].get<double>()), py = int((*plain)["rect"][1].get<double>());
    const int sx = int((*set)["rect"][0].get<double>()), sy = int((*set)["rect"][1].get<double>());
    const int w = int(std::max((*plain)["rect"][2].get<double>(), (*set)["rect"][2].get<double>())) + 1;
    const int h = int((*plain)["rect"][3].get<double>());
    const auto ground = p.at(uint32_t(px), uint32_t(py));
    int inked = 0, differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto a = p.at(uint32_t(px + x), uint32_t(py + y)), b = p.at(uint32_t(sx + x), uint32_t(sy + y));
        inked += ink(a, ground) > 60;
        differing += ink(a, b) > 60;
      }
    EXPECT_GT(inked, 100) << variant << ": the figures are drawn";
    EXPECT_GT(differing, 10) << variant << ": the feature changes what is drawn";
  }
}

// The spellcheck item of a field's menu: checked while the setting is on, and choosing it turns
// the setting off, which the field's menu then shows.
TEST(GallerySpellcheck, TheFieldsMenuShowsTheSettingAndChoosingItTurnsItTheOtherWay) {
  const std::string open = R"({"type": "secondary-click", "key": "spelling-field", "t": 0.1})";
  struct Case {
    std::string name, script;
    bool checked;
    std::string state;
  };
  const std::vector<Case> cases = {
      {"menu_opened", open, true, "Spellcheck is on"},
      {"chosen_then_opened_again", open + R"(, {"type": "menu-pick", "id": "spellcheck", "t": 0.3}, )" +
                                       R"({"type": "secondary-click", "key": "spelling-field", "t": 0.5})",
       false, "Spellcheck is off"},
  };
  for (const Case& c : cases) {
    const StoryRun r = vantorell_test::run_story("Zarn/Text/Spellcheck", c.script, {.end = 0.8});
    ASSERT_TRUE(r.tree.contains("popupMenu")) << c.name << ": " << r.output;
    std::vector<std::string> ids;
    std::optional<bool> checked;
    for (const json& item : r.tree["popupMenu"]["items"]) {
      ids.push_back(item.contains("separator") ? std::string("-") : item["id"].get<std::string>());
      if (item.value("id", "") == "spellcheck") checked = item["checked"].get<bool>();
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"cut", "copy", "paste", "select-all", "-", "spellcheck"})) << c.name;
    EXPECT_EQ(checked, c.checked) << c.name;
    const json* state = keyed(r.tree, "spelling-state");
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ((*state)["text"], c.state) << c.name;
  }
}

// The stopwatch ticks from a worker thread; a run held to the wall clock sees its digits move
// while the view stays the one built at the start.
TEST(GalleryLiveText, TheStopwatchTicksWithoutARebuild) {
  const StoryRun r = vantorell_test::run_story("Zarn/Text/Live text", "", {.extra = {"--realtime"}, .end = 1.5, .whole_window = false});
  const std::string shown = vantorell_test::text_under(r.tree, "live-clock");
  unsigned minutes = 99, seconds = 99, tenths = 99;
  ASSERT_EQ(std::sscanf(shown.c_str(), "%2u:%2u.%1u", &minutes, &seconds, &tenths), 3) << shown;
  EXPECT_EQ(shown.size(), 7u) << shown;
  EXPECT_GE(minutes * 600 + seconds * 10 + tenths, 5u) << "half a second at least went by: " << shown;
  EXPECT_EQ(vantorell_test::text_under(r.tree, "live-clock-builds"), "View built 1 time");
}

// A ticking live text draws each value from its glyph set's table: 30 frames held to the wall
// clock show the value moving, while only the first frame commits or shapes any text.
TEST(GalleryLiveText, TickingValuesNeitherCommitNorShape) {
  struct Case {
    const char* story;
  };
  for (const Case& c : {Case{"Zarn/Text/Live text"}, Case{"Zarn/Motion/Live text"}}) {
    SCOPED_TRACE(c.story);
    vantorell_test::TempDir dir;
    const std::filesystem::path frames = dir.path / "frames", trace = dir.path / "trace.json";
    const auto ran = run_program({"--playground", c.story, "--scale", "1", "--frames", "30", "--realtime", "--out",
                                  frames.string(), "--trace", trace.string()},
                                 "ZARN_PREFS_DIR=/nonexistent/prefs ");
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::vector<std::string> pictures;
    for (int i = 0; i < 30; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame_%04d.png", i);
      std::ifstream in(frames / name, std::ios::binary);
      ASSERT_TRUE(in) << name;
      pictures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t changes = 0;
    for (size_t i = 1; i < pictures.size(); ++i) changes += pictures[i] != pictures[i - 1];
    EXPECT_GE(changes, 2u) << "half a second of ticks shows new values";
    std::ifstream in(trace);
    std::string line;
    size_t frame_lines = 0;
    while (std::getline(in, line)) {
      const json frame = json::parse(line);
      if (!frame.contains("n")) continue;
      const json& l = frame["quality"];
      if (frame_lines++ == 0) {
        EXPECT_TRUE(l.contains("commits") && l.contains("layouts")) << "the first frame builds the view";
        continue;
      }
      EXPECT_FALSE(l.contains("commits")) << "frame " << frame_lines << " committed";
      EXPECT_FALSE(l.contains("layouts")) << "frame " << frame_lines << " shaped text";
    }
    EXPECT_EQ(frame_lines, 30u);
  }
}

}  // namespace
}  // namespace vantorell::app_gallery_text_test
