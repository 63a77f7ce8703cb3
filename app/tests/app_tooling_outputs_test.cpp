// What the program's tooling options show of the demo: every bad option ends with status 2 and
// one line, the start's pictures are in the headless picture and tree, --scroll-bars draws the
// bars of overflowing lists, and traces and trees carry scroll offsets, tracks, carets, presses,
// compositions and the window title.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"

namespace vantorell::app_tooling_outputs_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

// Each test starts the program in demo mode and judges it from outside, by its exit status, its
// output and the PNG, JSON tree or JSON-lines trace it wrote into a temporary directory. A run
// that should succeed has its status asserted before its files are read, because the readers here
// parse without checking that the file was made. Scripted runs write their input events first and
// pass that path next to the output path. Rectangles from a tree are joined with the pixels of the
// picture from the same run to find scroll bars.
json read_json(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The result points into `tree`, so the caller's document has to outlive it. Elements without a
// key read as "", and when a key repeats the first element wins.
const json* element(const json& tree, const std::string& key) {
  for (const json& e : tree["elements"])
    if (e.value("key", "") == key) return &e;
  return nullptr;
}

// Each line has to be a whole JSON value, since json::parse throws on an empty or cut-off one. A
// file that can't be opened gives an empty vector, so callers check the size or a flag gathered
// from the lines.
std::vector<json> read_lines(const fs::path& path) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(json::parse(l));
  return out;
}

// The name is fixed, so a second call on the same directory replaces the script, which is fine
// once the run that read it has ended. The temporary stream closes at the end of its statement, so
// the text is on disk before the path is returned.
fs::path write_script(const TempDir& dir, const std::string& text) {
  const fs::path p = dir.path / "s.json";
  std::ofstream(p) << text;
  return p;
}

struct Refusal {
  std::vector<std::string> args;
  std::string starts;  // the one line's beginning
  // Relative to the case's temporary directory, which is also the run's working directory.
  std::string nothing;  // a path the run must not have made
};

TEST(ToolingOptions, EachBadOptionEndsWithStatusTwoAndOneLineNamingIt) {
  const std::vector<Refusal> cases = {
      {{"--html", "x.html", "--html-template", "nope.html"}, "zarn: --html-template nope.html: ", "x.html"},
      {{"--frames", "0", "--out", "o"}, "zarn: --frames ", "o"},
      {{"--frames", "-1", "--out", "o"}, "zarn: --frames ", "o"},
      {{"--out", ""}, "zarn: --out ", "frame_0000.png"},
      {{"--snap", "a.png", "--crop", "0,0,100,100"}, "zarn: --crop ", "a.png"},
  };
  for (const Refusal& c : cases) {
    // A fresh directory for each case: both --frames cases watch `o`, and a leftover from one
    // would count against the other.
    TempDir dir;
    std::vector<std::string> args = {"--demo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The second argument is shell text put ahead of the command, so the relative paths in the
    // cases land in the temporary directory.
    auto ran = run_program(args, "cd '" + dir.path.string() + "' && ");
    // args[1] is read unchecked, so a new case needs at least two arguments.
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    EXPECT_EQ(ran.status, 2) << ran.output;
    // Exactly one line end shows that the message is finished and that no usage text or second
    // error follows it.
    EXPECT_EQ(std::count(ran.output.begin(), ran.output.end(), '\n'), 1) << ran.output;
    // rfind from position 0 can match only at the very start, so the result is 0 or npos.
    EXPECT_EQ(ran.output.rfind(c.starts, 0), 0u) << ran.output;
    EXPECT_FALSE(fs::exists(dir.path / c.nothing));
  }
}

TEST(ToolingOptions, TheHeadlessTreeShowsTheWordmarkAsThePictureTheStartLoaded) {
  TempDir dir;
  const fs::path tree = dir.path / "tree.json";
  auto ran = run_program({"--demo", "--scene", "unpaired", "--at", "2", "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const json doc = read_json(tree);
  const json* wordmark = element(doc, "wordmark");
  ASSERT_NE(wordmark, nullptr);
  // The word is a text element inside it; the picture has none.
  const std::string inside = std::string((*wordmark)["path"]) + "/";
  // The trailing slash in `inside` limits the match to descendants: with the wordmark at a/b, the
  // path a/b/c counts, while a/b itself and a/bc do not.
  for (const json& e : doc["elements"])
    EXPECT_FALSE(std::string(e["path"]).rfind(inside, 0) == 0 && e.contains("text")) << "the word, not the picture: " << e.dump();
  // Searching the dumped text finds the role at any depth. dump() without an indent writes no
  // spaces, so the pattern has none either.
  EXPECT_NE(doc["accessibility"].dump().find(R"("role":"image")"), std::string::npos);
  EXPECT_EQ(doc["title"], "Vantorell Zadevid");
}

// A picture needs no window: the window library stays out of the process, and the run, which
// ends its process as soon as the file is written, has its summary out first.
TEST(ToolingOptions, AHeadlessPictureLoadsNoWindowLibraryAndEndsWithItsFileAndSummaryOut) {
  TempDir dir;
  const fs::path png = dir.path / "out.png";
  // LD_DEBUG=files makes the dynamic loader report the libraries it opens, including those opened
  // later by dlopen. The libSDL2 check relies on that report being part of ran.output.
  auto ran = run_program({"--demo", "--snap", png.string()}, "LD_DEBUG=files ");
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(ran.output.find("libSDL2"), std::string::npos) << "a headless run opened SDL2";
  // The loader's report surrounds the summary, so it is searched for anywhere, and a failure
  // prints only the first 2000 characters of what can be a long text.
  EXPECT_NE(ran.output.find("zarn: 1 frames at 60 fps"), std::string::npos) << ran.output.substr(0, 2000);
  const std::optional<vantorell_test::Picture> picture = vantorell_test::read_png(png);
  ASSERT_TRUE(picture);
  EXPECT_GT(picture->width, 0u);
}

// Bar pixels: bright ones at the right edge of the sessions list, where no content is drawn.
uint64_t bar_pixels(const vantorell_test::Picture& p, const json& list) {
  // The rect is x, y, width, height. For [10, 20, 200, 100], x1 is 210, the rows are 20 to 119 and
  // the columns scanned are 203 to 207. The values serve directly as pixel indices, which needs a
  // run at scale 1, and x1 must be at least 7 or the unsigned subtraction wraps.
  const auto& r = list["rect"];
  const uint32_t x1 = uint32_t(double(r[0]) + double(r[2])), y0 = uint32_t(double(r[1])), y1 = uint32_t(double(r[1]) + double(r[3]));
  uint64_t n = 0;
  for (uint32_t y = y0; y < y1 && y < p.height; ++y)
    for (uint32_t x = x1 - 7; x < x1 - 2 && x < p.width; ++x) {
      auto c = p.at(x, y);
      // All three channels must pass 60, so greys and white count, while a strong colour such as
      // (200, 40, 40) does not.
      if (c[0] > 60 && c[1] > 60 && c[2] > 60) ++n;
    }
  return n;
}

TEST(ToolingOptions, ScrollBarsAlwaysDrawTheBarOfAnOverflowingListAndWhenScrollingNoneAtRest) {
  TempDir dir;
  for (const std::string mode : {"always", "when-scrolling"}) {
    const fs::path snap = dir.path / (mode + ".png"), tree = dir.path / (mode + ".json");
    // The low window makes the sessions list overflow, without which there would be no bar to look
    // for. Scale 1 keeps one unit of the tree's rects equal to one pixel of the picture.
    auto ran = run_program({"--demo", "--scene", "connected", "--size", "760x360", "--scale", "1", "--scroll-bars", mode,
                            "--snap", snap.string(), "--tree", tree.string()});
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::optional<vantorell_test::Picture> p = vantorell_test::read_png(snap);
    ASSERT_TRUE(p);
    const json doc = read_json(tree);
    const json* list = element(doc, "list");
    ASSERT_NE(list, nullptr);
    // Five columns are scanned, so more than 20 pixels means more than four full rows of bar. At
    // rest not a single bright pixel is allowed.
    if (mode == "always")
      EXPECT_GT(bar_pixels(*p, *list), 20u) << "no bar in " << snap;
    else
      EXPECT_EQ(bar_pixels(*p, *list), 0u) << "a bar at rest in " << snap;
  }
}

TEST(ToolingOptions, TheTraceCarriesScrollOffsetsAndTheTracksAFrameSampled) {
  TempDir dir;
  // A wheel over the sessions list: its rows' scroll offset.
  const fs::path scrolled_trace = dir.path / "scrolled.jsonl", pressed_trace = dir.path / "pressed.jsonl";
  const fs::path wheel = write_script(dir, R"([{"type": "wheel", "key": "list", "dy": -150, "t": 0.1},
                                               {"type": "mark", "name": "end", "t": 0.8}])");
  auto ran = run_program({"--demo", "--scene", "connected", "--size", "760x360", "--script", wheel.string(), "--trace",
                          scrolled_trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  bool scrolled = false;
  for (const json& l : read_lines(scrolled_trace)) {
    // `sc` is not on every line, and offsets are zero until the wheel acts, so one nonzero third
    // value anywhere in the trace is enough.
    if (l.contains("sc"))
      for (const json& s : l["sc"]) scrolled = scrolled || double(s[2]) != 0;
    // The header is kept out before `quality` is read: `l` is const, and operator[] on a const
    // json needs the key to exist.
    if (l.value("type", "") != "header") {
      EXPECT_TRUE(l["quality"].contains("retarget_lanes")) << l.dump();
    }
  }
  EXPECT_TRUE(scrolled) << "no line with a scroll offset";

  // The press of the card's button: its tracks, live while they run.
  const fs::path click = dir.path / "click.json";
  std::ofstream(click) << R"([{"type": "click", "key": "connect-computer", "t": 0.1}, {"type": "mark", "name": "end", "t": 0.8}])";
  ran = run_program({"--demo", "--scene", "unpaired", "--script", click.string(), "--trace", pressed_trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  bool live = false;
  for (const json& l : read_lines(pressed_trace)) {
    if (!l.contains("tk")) continue;
    for (const json& k : l["tk"]) {
      EXPECT_TRUE(k[0].is_number() || k[0].is_string());
      EXPECT_TRUE(k[1].is_string());
      // A track listed with another value than 1 still has its types checked but does not count as
      // running.
      live = live || k[2] == 1;
    }
  }
  EXPECT_TRUE(live) << "no line with a running track";
}

TEST(ToolingOptions, TheTraceMeasuresTheSceneAgainstWhereItsMotionEndsAndMarksBlankLeaves) {
  TempDir dir;
  const fs::path trace = dir.path / "t.jsonl", all = dir.path / "all.jsonl";
  const fs::path click = write_script(dir, R"([{"type": "click", "key": "connect-computer", "t": 0.1},
                                               {"type": "mark", "name": "end", "t": 1.2}])");
  auto ran = run_program({"--demo", "--scene", "unpaired", "--script", click.string(), "--trace", trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::vector<json> lines = read_lines(trace);
  // The loop below starts at 1 to pass the header, and back() needs an element.
  ASSERT_GT(lines.size(), 10u);
  double largest = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const json& q = lines[i]["quality"];
    // A distance above zero must come from edges that were measured, so an error reported with no
    // edges contradicts itself.
    if (double(q["position_error_px"]) > 0) {
      EXPECT_GT(int(q["scene_edges"]), 0) << lines[i].dump();
    }
    largest = std::max(largest, double(q["position_error_px"]));
  }
  // Without this check, a trace that gave zero for each frame would pass the loop and the check at
  // rest.
  EXPECT_GT(largest, 1.0) << "the press moves the card's content some pixels";
  // The press must have finished moving by the last traced line, so a longer animation calls for a
  // later end mark in the script.
  const json& last = lines.back()["quality"];
  EXPECT_EQ(last["animating"], false);
  EXPECT_EQ(double(last["position_error_px"]), 0.0) << "at rest everything is where its motion ends";

  // Every element of the first frame: spacers and empty leaves are marked blank.
  ran = run_program({"--demo", "--scene", "unpaired", "--frames", "1", "--trace-all", "--trace", all.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::vector<json> first = read_lines(all);
  ASSERT_GE(first.size(), 2u);
  std::map<int, std::string> names;
  // The entries of `e` carry only ids, so the names are gathered first. An id without a name reads
  // as an empty string and matches no wordmark.
  for (const json& m : first[1]["m"]) names[int(m["id"])] = m["nm"];
  bool blank_spacer = false, blank_text = false;
  for (const json& e : first[1]["e"]) {
    // The eighth value is a set of flags, of which 0x40 marks a blank element: 0x41 is blank, 0x21
    // is not.
    const bool blank = (int(e[7]) & 0x40) != 0;
    const std::string& name = names[int(e[0])];
    if (blank && double(e[3]) == 0) blank_spacer = true;
    if (blank && name.find("wordmark") != std::string::npos) blank_text = true;
  }
  EXPECT_TRUE(blank_spacer) << "a spacer draws nothing";
  EXPECT_FALSE(blank_text) << "the wordmark shows its picture";
}

TEST(ToolingOptions, TheTreeGivesTheCaretThePressTheCompositionAndTheTitle) {
  TempDir dir;
  const fs::path typed = dir.path / "typed.json", pressed = dir.path / "pressed.json", composing = dir.path / "ime.json";
  {
    // The `type` event names no key, so it depends on the click before it to put the focus into
    // the field.
    const fs::path script = write_script(dir, R"([{"type": "click", "key": "search-input", "t": 0.1},
                                                  {"type": "type", "text": "ab", "t": 0.2},
                                                  {"type": "mark", "name": "end", "t": 0.6}])");
    // The tree is taken at the time of the end mark, after both the click and the typed text have
    // been played.
    auto ran = run_program({"--demo", "--scene", "connected", "--script", script.string(), "--at", "0.6", "--tree",
                            typed.string()});
    ASSERT_EQ(ran.status, 0) << ran.output;
    const json doc = read_json(typed);
    const json* field = element(doc, "search-input");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->contains("caret")) << field->dump();
    // A caret left at the field's own left edge fails here, as the margin asks for more than 10
    // units.
    EXPECT_GT(double((*field)["caret"][0]), double((*field)["rect"][0]) + 10) << "the caret stands after the two letters";
    EXPECT_TRUE(doc.contains("imeArea"));
  }
  {
    // A `down` without an `up` keeps the button held while the tree is taken 0.05 later.
    const fs::path script = write_script(dir, R"([{"type": "down", "key": "close-button", "t": 0.1},
                                                  {"type": "mark", "name": "end", "t": 0.15}])");
    auto ran = run_program({"--demo", "--scene", "connected", "--script", script.string(), "--at", "0.15", "--tree",
                            pressed.string()});
    ASSERT_EQ(ran.status, 0) << ran.output;
    const json doc = read_json(pressed);
    const json* close = element(doc, "close-button");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->contains("press")) << close->dump();
    // The range leaves out 0 but allows 1, so the test does not depend on how far the press has
    // come by then.
    EXPECT_GT(double((*close)["press"]), 0.0);
    EXPECT_LE(double((*close)["press"]), 1.0);
  }
  {
    const fs::path script = write_script(dir, R"([{"type": "click", "key": "search-input", "t": 0.1},
                                                  {"type": "ime", "preedit": "ni", "cursor": [1, 1], "t": 0.2},
                                                  {"type": "mark", "name": "end", "t": 0.4}])");
    auto ran = run_program({"--demo", "--scene", "connected", "--script", script.string(), "--at", "0.4", "--tree",
                            composing.string()});
    ASSERT_EQ(ran.status, 0) << ran.output;
    const json doc = read_json(composing);
    // `doc` is const, so the key is asserted before operator[] reads it.
    ASSERT_TRUE(doc.contains("preedit")) << doc.dump().substr(0, 400);
    EXPECT_EQ(doc["preedit"]["text"], "ni");
    EXPECT_TRUE(doc.contains("imeArea"));
    EXPECT_EQ(doc["title"], "Vantorell Zadevid");
  }
}

}  // namespace
}  // namespace vantorell::app_tooling_outputs_test
