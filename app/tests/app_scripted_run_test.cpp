// Scripted runs of the program itself: a script's click on the unpaired card's button changes
// the card in the frames and in the tree, as a click in the window does; marks name times; the
// overlay draws keycaps; bad scripts, plans and outputs end with one line and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"

namespace vantorell::app_scripted_run_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

using vantorell_test::Picture;
using vantorell_test::read_png;

// A missing, empty or malformed file makes the parse throw, which GoogleTest reports as a failure
// of the calling test, so callers check the program's status first to get the better message.
json read_json(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The result points into the tree passed in, so callers keep that tree in a named variable for as
// long as they use the pointer. With duplicate keys the first element in tree order wins; elements
// without a key compare as an empty string. No match gives null.
const json* element(const json& tree, const std::string& key) {
  for (const json& e : tree["elements"])
    if (e.value("key", "") == key) return &e;
  return nullptr;
}

// Keeps tree order and duplicates and skips elements that carry no text, so a label can be looked
// for without knowing which element shows it.
std::vector<std::string> texts(const json& tree) {
  std::vector<std::string> out;
  for (const json& e : tree["elements"])
    if (e.contains("text")) out.push_back(e["text"]);
  return out;
}

// Compares whole strings: a label that merely contains the wanted text does not count.
bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The file name is fixed, so a second call in the same directory replaces the first script; loops
// that call it must let one run finish before writing the next. The temporary stream closes at the
// end of its statement, so the text is on disk before the path is returned.
fs::path write_script(const TempDir& dir, const std::string& text) {
  const fs::path p = dir.path / "s.json";
  std::ofstream(p) << text;
  return p;
}

TEST(ScriptedProgram, AClickOnZadevidThisComputerChangesTheCardInTheFramesAndTheTree) {
  TempDir dir;
  const fs::path out = dir.path / "frames", tree = dir.path / "tree.json", before = dir.path / "before.json";
  const fs::path script = write_script(dir, R"({"events": [{"type": "click", "key": "connect-computer", "t": 0.1},
                                                          {"type": "mark", "name": "end", "t": 0.5}]})");
  // With no --at given, the end mark decides how long the run is: 0.5 s at 60 frames a second is
  // 30 steps, so the frames are numbered 0 to 30.
  auto ran = run_program({"--demo", "--scene", "unpaired", "--script", script.string(), "--out", out.string(), "--tree",
                          tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_TRUE(fs::exists(out / "frame_0030.png")) << "the end mark at 0.5 s sets the length";
  // The upper bound matters as much as the lower one: a run that ignored the mark and went on
  // would still have written frame 30.
  EXPECT_FALSE(fs::exists(out / "frame_0031.png"));

  const json after = read_json(tree);
  EXPECT_TRUE(has(texts(after), "Getting a code…"));
  EXPECT_FALSE(has(texts(after), "Zadevid this computer"));
  const json* button = element(after, "connect-computer");
  // The pointer is dereferenced from here on, so a missing button has to stop the test and not
  // just be noted.
  ASSERT_TRUE(button);
  EXPECT_EQ((*button)["role"], "button");
  EXPECT_FALSE((*button)["focusable"].get<bool>()) << "the pending button takes no focus";

  // The same scene without the script still asks.
  auto plain = run_program({"--demo", "--scene", "unpaired", "--tree", before.string()});
  // This run is the control: it shows that the old label is there without a click, so its absence
  // above comes from the script and not from the scene.
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_TRUE(has(texts(read_json(before)), "Zadevid this computer"));

  // The button's face dims in the frames after the click: its centre, in device pixels.
  const json& r = (*button)["rect"];
  // A rect is x, y, width, height in points, and the frames hold two device pixels per point. A
  // button at x 100 with width 200 gives (100 + 200 / 2) * 2 = 400. The 12 is taken off after the
  // doubling, so it is device pixels: the sample sits 6 points above the middle.
  const uint32_t cx = uint32_t((r[0].get<double>() + r[2].get<double>() / 2) * 2),
                 cy = uint32_t((r[1].get<double>() + r[3].get<double>() / 2) * 2) - 12;
  std::optional<Picture> first = read_png(out / "frame_0000.png"), last = read_png(out / "frame_0030.png");
  ASSERT_TRUE(first && last);
  // 1520 is the 760 point window at two pixels per point; the sampling position above relies on
  // that factor.
  EXPECT_EQ(first->width, 1520u);
  EXPECT_NE(first->at(cx, cy), last->at(cx, cy)) << "at " << cx << "," << cy;
}

TEST(ScriptedProgram, AClickOnTheCodingAgentsTabShowsTheProvidersInTheTree) {
  TempDir dir;
  const fs::path tree = dir.path / "tree.json";
  const fs::path script = write_script(dir, R"({"events": [{"type": "click", "key": "tab-agents", "t": 0.05},
                                                          {"type": "mark", "name": "end", "t": 0.2}]})");
  // No scene is named here, so the click starts from the demo's default one, where the sessions
  // are listed.
  auto ran = run_program({"--demo", "--script", script.string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const json after = read_json(tree);
  EXPECT_TRUE(has(texts(after), "5 set up"));
  // The sessions' count and, further down, a session's row must be gone: the click has to replace
  // the list, not add the providers to it.
  EXPECT_FALSE(has(texts(after), "All (5)"));
  EXPECT_TRUE(element(after, "group-codex"));
  EXPECT_TRUE(element(after, "provider-codex-work"));
  EXPECT_FALSE(element(after, "session-8f6c2a35-5a8a-4c0f-9c41-0c3a9f7e2a01"));
  // The clicked tab must outlive the switch, with its key and role unchanged, since it is part of
  // what stays on screen.
  const json* tab = element(after, "tab-agents");
  ASSERT_TRUE(tab);
  EXPECT_EQ((*tab)["role"], "tab");
}

// The coding agents run past the list's end: a wheel turn over the list moves its rows, and
// nothing beside it. The window before the turn and after it, side by side.
TEST(ScriptedProgram, AWheelTurnOverTheCodingAgentsListScrollsItsRowsAndNothingElse) {
  TempDir dir;
  const fs::path strip = dir.path / "strip.png";
  // A script may be a bare array of events, as here, or an object that holds them under "events",
  // as in the tests above.
  const fs::path script = write_script(dir, R"([{"type": "wheel", "key": "list", "dy": -150, "t": 0.1},
                                                {"type": "mark", "name": "end", "t": 0.6}])");
  // Of frames 0 to 30, one in every 30 is kept, which leaves frames 0 and 30 as the two tiles. The
  // wheel turns at 0.1 s, about frame 6, so the left tile is before the turn and the right one 0.4
  // s after it.
  auto ran = run_program({"--demo", "--scene", "agents", "--script", script.string(), "--strip", strip.string(),
                          "--crop", "0,0,760,520", "--cols", "2", "--start", "0", "--frames", "31", "--every", "30"});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::optional<Picture> sheet = read_png(strip);
  ASSERT_TRUE(sheet);
  // Sizes in device pixels: the 760 point crop doubles to 1520, and 8 pixels separate the tiles,
  // so the sheet is 3048 wide. The loops below find a pixel's partner at x + 1528 and would
  // compare unrelated places if this width were wrong, hence the assertion.
  const uint32_t tw = 1520, gap = 8;
  ASSERT_EQ(sheet->width, 2 * tw + gap);
  // Both count differing samples, as each comparison adds 0 or 1. The cards are compared at every
  // pixel left of x 560. The list is sampled at every second column from 640 to 1458 and only
  // below y 600, which makes 410 columns by 399 rows, or 163590 samples.
  size_t differ_list = 0, differ_cards = 0;
  for (uint32_t y = 40; y < 1000; ++y) {
    for (uint32_t x = 0; x < 560; ++x) differ_cards += sheet->at(x, y) != sheet->at(tw + gap + x, y);
    for (uint32_t x = 640; x < 1460; x += 2) differ_list += y > 600 && sheet->at(x, y) != sheet->at(tw + gap + x, y);
  }
  // 2000 is a little over 1 % of the samples: rows are mostly flat background, so even a real
  // scroll changes a small share of them.
  EXPECT_GT(differ_list, 2000u) << "the rows were not drawn where the wheel moved them";
  // No tolerance here: anything that animates in this area between the two frames, with or without
  // the wheel, fails the test.
  EXPECT_EQ(differ_cards, 0u) << "the wheel moved what lies beside the list";
}

TEST(ScriptedProgram, MarksPrintTheirLineInRealTimeAndNameTheSnapshot) {
  TempDir dir;
  const fs::path tree = dir.path / "tree.json";
  const fs::path script = write_script(dir, R"([{"type": "mark", "name": "intro", "t": 0.05},
                                                {"type": "click", "key": "connect-computer", "t": 0.1},
                                                {"type": "mark", "name": "clicked", "t": 0.2}])");
  // The snapshot time is given by a mark's name, so it follows the script when times are changed.
  // The click comes 0.1 s before that mark, which is why the tree already shows the pending text.
  auto ran = run_program({"--demo", "--scene", "unpaired", "--script", script.string(), "--realtime", "--at",
                          "mark:clicked", "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // Searched for within the output, as other lines may stand round it. The trailing newline is
  // part of the match, so a time printed with more digits, such as 0.0512, fails.
  EXPECT_NE(ran.output.find("zarn-mark intro 0.05\n"), std::string::npos) << ran.output;
  const json doc = read_json(tree);
  // Even in a real-time run the tree carries the mark's scripted time, not a measured one that
  // would vary between runs.
  EXPECT_DOUBLE_EQ(doc["t"].get<double>(), 0.2);
  EXPECT_TRUE(has(texts(doc), "Getting a code…"));
}

// 70 characters typed into the search: the field and the count keep their boxes, and the text
// scrolled out of the field fades out at its start edge rather than being cut mid-letter.
TEST(ScriptedProgram, ALongSearchKeepsTheCountAndFadesAtTheFieldsEdge) {
  TempDir dir;
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01234567";
  // One character every 0.01 s from 0.2 s puts the 70th at 0.2 + 69 * 0.01 = 0.89 s, so 0.6 s are
  // left for the field to settle before the mark.
  const fs::path script = write_script(dir, R"([{"type": "click", "key": "search-input", "t": 0.1},
                                                {"type": "type", "text": ")" + text + R"(", "every": 0.01, "t": 0.2},
                                                {"type": "mark", "name": "end", "t": 1.5}])");
  // The comparison run has the same end mark and no typing, so both runs are captured at the same
  // time and differ in the search alone.
  const fs::path plain_script = dir.path / "plain.json";
  std::ofstream(plain_script) << R"([{"type": "mark", "name": "end", "t": 1.5}])";
  struct Run {
    json tree;
    std::optional<Picture> picture;
  };
  // Runs the program once and returns its tree and picture together. The lambda returns a value,
  // so it cannot use the ASSERT macros, which leave with a plain return; a failed run is noted
  // here and then shows again when its tree is read.
  auto run = [&](bool typed) {
    const fs::path tree = dir.path / (typed ? "typed-tree.json" : "plain-tree.json");
    const fs::path png = dir.path / (typed ? "typed.png" : "plain.png");
    // At scale 1 a point is one pixel, so the rects from the tree index the picture directly
    // further down, without the doubling needed at the default scale.
    std::vector<std::string> a{"--demo", "--scene", "connected", "--size", "760x520", "--scale", "1", "--tree",
                               tree.string(), "--snap", png.string(), "--at", "mark:end"};
    a.insert(a.end(), {"--script", typed ? script.string() : plain_script.string()});
    auto ran = run_program(a);
    EXPECT_EQ(ran.status, 0) << ran.output;
    return Run{read_json(tree), read_png(png)};
  };
  const Run typed = run(true), plain = run(false);
  for (const char* k : {"search-input", "count"}) {
    const json* a = element(typed.tree, k);
    const json* b = element(plain.tree, k);
    ASSERT_TRUE(a && b) << k;
    // The count's digits may narrow ("All (0)"): within a point, not by the search's width.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR((*a)["rect"][i].get<double>(), (*b)["rect"][i].get<double>(), 1.0)
          << k << " moved with the long search";
  }
  // All of it has arrived by the mark, so it runs past the field.
  EXPECT_EQ((*element(typed.tree, "search-input")).value("text", ""), text);
  ASSERT_TRUE(typed.picture);
  const json& r = (*element(typed.tree, "search-input"))["rect"];
  const uint32_t x0 = uint32_t(r[0].get<double>()), y0 = uint32_t(r[1].get<double>());
  const uint32_t w = uint32_t(r[2].get<double>()), h = uint32_t(r[3].get<double>());
  // Scores a pixel by its weakest channel and returns the best score in the columns from "from" up
  // to but not including "to", counted from the field's left edge over its full height. Light text
  // scores high while a saturated colour does not: (230, 230, 230) gives 230, but (129, 192, 255)
  // gives 129.
  auto whitest = [&](uint32_t from, uint32_t to) {
    int best = 0;
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0 + from; x < x0 + to; ++x) {
        const auto p = typed.picture->at(x, y);
        best = std::max(best, int(std::min({p[0], p[1], p[2]})));
      }
    return best;
  };
  // The middle is a band 60 pixels wide, and the edge is columns 1 to 5, leaving out the outermost
  // one. The widths are unsigned, so the field has to be at least 60 pixels wide or the
  // subtraction wraps.
  const int middle = whitest(w / 2 - 30, w / 2 + 30), edge = whitest(1, 6);
  EXPECT_GT(middle, 180) << "no text in the field";
  // The limit is relative to the text's own brightness: with 220 in the middle, the edge must stay
  // below 110.
  EXPECT_LT(edge, middle / 2) << "the text is cut at the field's start edge instead of fading";
}

// Tab to the sessions tab draws the keyboard ring round it; one more Tab reaches the search
// field, which shows its focus by its caret: no ring sits on its text.
TEST(ScriptedProgram, TheKeyboardRingGoesRoundTheTabButNotRoundTheSearchField) {
  TempDir dir;
  // The counts follow the focus order of the connected scene. A new focusable control ahead of the
  // sessions tab shifts both numbers by one.
  struct Case {
    int tabs;
    const char* focused;
    bool ringed;
  } cases[] = {{6, "tab-sessions", true}, {7, "search-input", false}};
  for (const Case& c : cases) {
    // Tabs are 0.1 s apart starting at 0.1 s, so the seventh falls at 0.7 s, well ahead of the
    // mark. Each event ends in a comma, which is valid because the mark is appended after the last
    // of them.
    std::string events;
    for (int i = 0; i < c.tabs; ++i)
      events += R"({"type": "key", "name": "Tab", "t": )" + std::to_string(0.1 + 0.1 * i) + "},";
    const fs::path script = write_script(dir, "[" + events + R"({"type": "mark", "name": "end", "t": 1.5}])");
    const fs::path tree = dir.path / "tree.json", png = dir.path / "ring.png";
    auto ran = run_program({"--demo", "--scene", "connected", "--size", "760x520", "--scale", "1", "--script",
                            script.string(), "--tree", tree.string(), "--snap", png.string(), "--at", "mark:end"});
    ASSERT_EQ(ran.status, 0) << ran.output;
    const json doc = read_json(tree);
    const json* e = element(doc, c.focused);
    // Checked before the pixels: if focus went elsewhere, a missing ring would say nothing about
    // this element, and the search field's case would pass for the wrong reason.
    ASSERT_TRUE(e && e->value("focused", false)) << c.focused << " is not focused after " << c.tabs << " Tabs";
    const std::optional<Picture> picture = read_png(png);
    ASSERT_TRUE(picture);
    // The ring's light blue (about 129, 192, 255) in the 3 px just outside the element's box.
    const json& r = (*e)["rect"];
    // Signed, so that stepping 3 pixels out from the box does not wrap in the loop. The
    // coordinates are made unsigned again for the lookup, so the element must lie at least 3
    // pixels inside the picture.
    const int x0 = int(r[0].get<double>()), y0 = int(r[1].get<double>());
    const int x1 = x0 + int(r[2].get<double>()), y1 = y0 + int(r[3].get<double>());
    int ring = 0;
    for (int y = y0 - 3; y < y1 + 3; ++y)
      for (int x = x0 - 3; x < x1 + 3; ++x) {
        // Leaves just the 3 pixel band outside the box. For a 100 by 30 element that is 106 * 36 -
        // 100 * 30 = 816 pixels, against which the 50 asked for below is a low bar.
        if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
        const auto p = picture->at(uint32_t(x), uint32_t(y));
        // These are lower bounds only, set somewhat under the ring's colour to allow for blending
        // at its edges. White passes them too, so the zero wanted for the search field means that
        // nothing that bright lies round it.
        ring += p[0] > 100 && p[1] > 165 && p[2] > 230;
      }
    if (c.ringed)
      EXPECT_GT(ring, 50) << c.focused << " has no keyboard ring";
    else
      EXPECT_EQ(ring, 0) << c.focused << " is ringed";
  }
}

TEST(ScriptedProgram, KeycapsAndRipplesAreDrawnOverTheFrames) {
  TempDir dir;
  const fs::path with = dir.path / "with.png", without = dir.path / "without.png";
  const fs::path script = write_script(dir, R"([{"type": "type", "text": "hello", "t": 0},
                                                {"type": "key", "name": "c", "cmd": true, "t": 0.2}])");
  // The two runs share script, scene and time and differ only in the overlay options, so a
  // differing pixel comes from the overlay.
  for (const auto& [png, keys] : {std::pair{with, true}, std::pair{without, false}}) {
    std::vector<std::string> a{"--demo", "--scene", "unpaired", "--script", script.string(), "--snap", png.string(),
                               "--at", "0.5"};
    if (keys) a.insert(a.end(), {"--keys", "top-right", "--pointer"});
    auto ran = run_program(a);
    ASSERT_EQ(ran.status, 0) << ran.output;
  }
  std::optional<Picture> a = read_png(with), b = read_png(without);
  ASSERT_TRUE(a && b);
  // The keycaps stand in the top right corner; the bottom left is the same in both.
  size_t differ_top_right = 0, differ_bottom_left = 0;
  // Walks two blocks of 300 by 200 pixels at once, measuring x and y inward from opposite corners:
  // the right and top edges for one, the left and bottom edges for the other. The first 40 rows
  // from the top and bottom edges are left out.
  for (uint32_t y = 40; y < 240; ++y)
    for (uint32_t x = 0; x < 300; ++x) {
      differ_top_right += a->at(a->width - 1 - x, y) != b->at(b->width - 1 - x, y);
      differ_bottom_left += a->at(x, a->height - 1 - y) != b->at(x, b->height - 1 - y);
    }
  EXPECT_GT(differ_top_right, 500u);
  EXPECT_EQ(differ_bottom_left, 0u);
}

TEST(ScriptedProgram, BadScriptsPlansAndOutputsEndWithOneLineAndStatusTwo) {
  TempDir dir;
  struct Case {
    std::string script;
    std::vector<std::string> args;
    std::string line;
  };
  // "nan" and "inf" are spellings that common number parsers accept, so they must be refused by
  // value. In the --fps case 5000 s is within the range for --at, but 1000 * 5000 = 5000000 frames
  // is over the cap, so a separate check has to catch it. On Linux /dev/full fails writes with "no
  // space left", and, not being a directory, it fails any path below it.
  const std::vector<Case> cases = {
      {R"([{"type": "click", "key": "nope"}])", {}, "script: no element with key nope"},
      {R"([{"type": "hop"}])", {}, "unknown event type hop"},
      {R"([{"type": "scroll", "dy": 5, "dur": 9000}])", {}, R"(a "scroll" of 9000 s would make more than 1000000 steps)"},
      {R"([{"type": "mark", "name": "end", "t": 1}])", {"--at", "mark:missing"}, R"(no mark "missing" in the script (marks: end))"},
      {R"([{"type": "menu-pick", "id": "Quit"}])", {}, "script pop-up menu: no pop-up menu is open"},
      {R"([{"shortcut": "ctrl+k"}])", {}, "script shortcut: unknown shortcut registration"},
      {R"([{"menu": "Quit"}])", {}, "script menu: unknown menu item: Quit"},
      {R"([{"type": "file-dialog-cancel"}])", {}, "script file dialog: no file dialog is open"},
      {R"([])", {"--frames", "nan"}, "--frames is a count up to 1000000: nan"},
      {R"([])", {"--at", "inf"}, "--at is seconds between -1000000 and 1000000: inf"},
      {R"([])", {"--fps", "1000", "--at", "5000"}, "the run would render up to frame 5000000; runs stop at 1000000 frames"},
      {R"([])", {"--snap", (dir.path / "s.png").string(), "--cpu-boot", "/dev/full/boot"},
       "zarn: /dev/full/boot: Not a directory (os error 20)"},
      {R"([])", {"--tree", "/dev/full"}, "/dev/full: No space left on device (os error 28)"},
      {R"([])", {"--trace", "/dev/full"}, "/dev/full: No space left on device (os error 28)"},
  };
  for (const Case& c : cases) {
    const fs::path script = write_script(dir, c.script);
    std::vector<std::string> a{"--demo", "--scene", "unpaired", "--script", script.string()};
    a.insert(a.end(), c.args.begin(), c.args.end());
    auto ran = run_program(a);
    // Noted without stopping, so one wrong message does not hide the results of the cases after
    // it.
    EXPECT_EQ(ran.status, 2) << c.script << ": " << ran.output;
    // One line, after whatever the display library said about the session.
    const size_t at = ran.output.rfind(c.line + "\n");
    EXPECT_NE(at, std::string::npos) << c.script << ": " << ran.output;
    if (at != std::string::npos) {
      // The match must end the output: found at 10 with a line of 3 characters, the size has to be
      // 10 + 3 + 1 = 14, the 1 being the newline. What stands before the match is not compared, so
      // an expected text may be just the tail of its line. The guard keeps npos out of this sum.
      EXPECT_EQ(ran.output.size(), at + c.line.size() + 1) << ran.output;
    }
  }
}

// Resting on the More button: after the delay its tooltip fades in below it, in the frames
// (a strip of the corner, one tile every three frames) and in the tree.
TEST(ScriptedProgram, RestingOnTheMoreButtonFadesItsTooltipIn) {
  TempDir dir;
  const fs::path strip = dir.path / "strip.png", tree = dir.path / "tree.json";
  const fs::path script = write_script(dir, R"({"events": [{"type": "move", "key": "menu-button", "t": 0.1},
                                                          {"type": "mark", "name": "end", "t": 1.0}]})");
  // 24 frames, one in three kept, give 8 tiles from 0.5 s to 0.85 s, 50 ms apart. The crop is the
  // window's top right 120 by 80 points. The tree is taken later, at 1.0 s, when the fade is over.
  auto ran = run_program({"--demo", "--script", script.string(), "--strip", strip.string(), "--crop", "640,0,120,80",
                          "--cols", "1", "--start", "0.5", "--frames", "24", "--every", "3", "--tree", tree.string(),
                          "--at", "1.0"});
  ASSERT_EQ(ran.status, 0) << ran.output;

  const json doc = read_json(tree);
  // The document is const, and indexing a const json object with an absent key is undefined, so
  // the key's presence has to be settled first.
  ASSERT_TRUE(doc.contains("tooltip")) << "no tooltip in the tree after resting";
  EXPECT_EQ(doc["tooltip"]["text"], "More");
  const json* more = element(doc, "menu-button");
  ASSERT_TRUE(more);
  const json& r = doc["tooltip"]["rect"];
  const json& b = (*more)["rect"];
  EXPECT_GE(r[1].get<double>(), b[1].get<double>() + b[3].get<double>()) << "below the button";
  EXPECT_LT(r[1].get<double>(), b[1].get<double>() + b[3].get<double>() + 20) << "near it";
  // Together with the next check this puts the button's middle between the bubble's left and right
  // ends. It does not ask for centring, as the bubble may have to shift near the window's edge.
  EXPECT_LE(r[0].get<double>(), b[0].get<double>() + b[2].get<double>() / 2);
  EXPECT_GE(r[0].get<double>() + r[2].get<double>(), b[0].get<double>() + b[2].get<double>() / 2);

  // How far each tile's band below the button is from the first tile's: nothing, then a fade,
  // then the whole bubble.
  const std::optional<Picture> sheet = read_png(strip);
  ASSERT_TRUE(sheet);
  // A tile is 80 points or 160 pixels high. There is one gap fewer than tiles, so adding a gap
  // makes the division exact: 8 tiles are 8 * 160 + 7 * 8 = 1336 high, and 1344 / 168 = 8.
  const uint32_t th = 160, gap = 8, n = (sheet->height + gap) / (th + gap);
  ASSERT_EQ(n, 8u);
  std::vector<double> change;
  // Sums the absolute channel differences against the first tile, so entry 0 is zero by
  // construction. Rows 86 to 139 of a tile are 43 to 70 points down, below the button, which keeps
  // the button's own hover look out of the sum.
  for (uint32_t t = 0; t < n; ++t) {
    double sum = 0;
    for (uint32_t y = 86; y < 140; ++y)
      for (uint32_t x = 0; x < sheet->width; ++x) {
        const auto a = sheet->at(x, t * (th + gap) + y), z = sheet->at(x, y);
        for (int c = 0; c < 3; ++c) sum += std::abs(int(a[c]) - int(z[c]));
      }
    change.push_back(sum);
  }
  // Tile 1 is at 0.55 s, 0.45 s after the pointer came to rest.
  EXPECT_EQ(change[1], 0.0) << "nothing shows before the delay";
  ASSERT_GT(change.back(), 0.0) << "the tooltip never showed";
  // Exact equality of the last two tiles, at 0.8 s and 0.85 s, means that the fade has ended by
  // then. It also makes the last tile a valid measure of the full bubble for the share below.
  EXPECT_EQ(change[n - 2], change.back()) << "then it stays";
  // With a final sum of 1000, a tile between 100 and 900 counts as partly faded. The tiles are 50
  // ms apart, so a fade made much shorter than that could fall between two of them and fail here.
  const bool fading = std::any_of(change.begin(), change.end(),
                                  [&](double v) { return v > 0.1 * change.back() && v < 0.9 * change.back(); });
  EXPECT_TRUE(fading) << "no tile shows the tooltip half faded in";
}

// The key presses rely on the focus order of the new row: name, value, "Sensitive". Three Tabs
// from the section's header reach the add button, and four back from there reach the name. Two
// forward reach the tick box, and one back reaches the value, which is masked by the time the
// secret is typed.
TEST(ScriptedProgram, AChosenFolderAndASecretTypedIntoTheProviderEditorShowWithTheSecretAsBulletsOutOfTreeAndTrace) {
  TempDir dir;
  const fs::path tree = dir.path / "tree.json", trace = dir.path / "trace.jsonl";
  // A folder comes from the folder dialog; a click opens the section; the keys go down to the
  // add button and back up into the new row, tick "Sensitive" and type into the masked input.
  const fs::path script = write_script(dir, R"({"events": [
      {"type": "click", "key": "choose-folder", "t": 0.2},
      {"type": "file-dialog", "path": "/opt/agents/work", "t": 0.4},
      {"type": "click", "key": "advanced", "t": 0.7},
      {"type": "key", "name": "Tab", "t": 0.9}, {"type": "key", "name": "Tab", "t": 1.0},
      {"type": "key", "name": "Tab", "t": 1.1}, {"type": "key", "name": " ", "t": 1.2},
      {"type": "key", "name": "Tab", "shift": true, "t": 1.4}, {"type": "key", "name": "Tab", "shift": true, "t": 1.5},
      {"type": "key", "name": "Tab", "shift": true, "t": 1.6}, {"type": "key", "name": "Tab", "shift": true, "t": 1.7},
      {"type": "type", "text": "API_KEY", "t": 1.8},
      {"type": "key", "name": "Tab", "t": 2.2}, {"type": "key", "name": "Tab", "t": 2.3},
      {"type": "key", "name": " ", "t": 2.4}, {"type": "key", "name": "Tab", "shift": true, "t": 2.6},
      {"type": "type", "text": "s3cr3t-token", "t": 2.7},
      {"type": "mark", "name": "end", "t": 3.4}]})");
  auto ran = run_program({"--demo", "--scene", "provider-add", "--scale", "1", "--script", script.string(), "--tree",
                          tree.string(), "--trace", trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const json after = read_json(tree);
  const json* value = element(after, "variable-value-0");
  ASSERT_TRUE(value) << "the variable row never showed";
  // "s3cr3t-token" has 12 characters, hence 12 bullets. The tree therefore gives away the length
  // but not the content.
  EXPECT_EQ((*value)["text"], "••••••••••••") << "one bullet per typed character";
  EXPECT_TRUE((*value)["focused"].get<bool>());
  EXPECT_TRUE((*value)["secure"].get<bool>());
  EXPECT_EQ((*element(after, "variable-name-0"))["text"], "API_KEY");
  EXPECT_EQ((*element(after, "config-folder"))["text"], "/opt/agents/work");
  // Nothing was typed into the name field: its ending is the last part of the chosen folder,
  // "work".
  EXPECT_EQ((*element(after, "provider-name"))["text"], "claude-work") << "the suggested name follows the folder";
  std::ifstream t(tree), r(trace);
  std::string tree_text((std::istreambuf_iterator<char>(t)), {}), trace_text((std::istreambuf_iterator<char>(r)), {});
  // Searches the raw text of both files and the printed output, so a leak under any key or in any
  // message is found. Looking for just the first part of the secret also catches a shortened copy.
  for (const std::string* where : {&tree_text, &trace_text, &ran.output})
    EXPECT_EQ(where->find("s3cr3t"), std::string::npos) << "the secret got out";
}

}  // namespace
}  // namespace vantorell::app_scripted_run_test
