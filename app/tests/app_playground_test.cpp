// The playground around the application, as a developer runs it: the scenes as its entries,
// the story and variant the command line names, the picture and tree of a headless run, keys
// moving the selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"

namespace vantorell::app_playground_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

// Parses a tree the program wrote. A missing or malformed file makes parse throw, so callers
// assert the run's status first and get the program's own output when it failed.
json read_json(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The name line of the side panel's title: the second text after the title element.
std::string titled(const json& tree) {
  // Once set this stays set, so the texts counted are those of the title element and of whatever
  // follows it in the array. If the title has no text of its own and "Story" and "terminal" come
  // after it, the result is "terminal". Fewer than two texts give an empty string, which no test
  // expects.
  bool inside = false;
  int seen = 0;
  for (const json& e : tree["elements"]) {
    if (e.value("key", "").ends_with("playground-title")) inside = true;
    if (inside && e.contains("text") && ++seen == 2) return e["text"];
  }
  return "";
}

TEST(PlaygroundProgram, AnUnknownStoryOrVariantEndsWithStatusTwoAndTheList) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The match below is a substring search, so a line may stop early: the second case gives the
  // list's first name and leaves the rest open. The third names a story that exists, so what is
  // refused there is the variant.
  const std::vector<Case> cases = {
      {{"--demo", "--playground", "nosuch"}, "no story nosuch in the playground; it has: unpaired, pairing, connected, terminal"},
      {{"--playground", "nosuch", "--snap", "never.png"}, "no story nosuch in the playground; it has: unpaired"},
      {{"--playground", "connected", "--variant", "2", "--snap", "never.png"}, "connected has no variants"},
  };
  for (const Case& c : cases) {
    // The second argument goes in front of the command as shell text, and its trailing space keeps
    // the assignment apart from the command.
    auto ran = run_program(c.args, "ZARN_PREFS_DIR=/nonexistent/prefs ");
    EXPECT_EQ(ran.status, 2) << ran.output;
    EXPECT_NE(ran.output.find(c.line), std::string::npos) << ran.output;
    EXPECT_FALSE(fs::exists("never.png"));
  }
}

TEST(PlaygroundProgram, AHeadlessRunShowsTheListTheSceneOnTheStageAndTheSidePanel) {
  TempDir dir;
  const fs::path snap = dir.path / "playground.png", tree = dir.path / "tree.json";
  auto ran = run_program({"--playground", "terminal", "--size", "1240x600", "--whole-window", "--snap", snap.string(),
                          "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const json t = read_json(tree);
  std::vector<std::string> keys;
  for (const json& e : t["elements"]) keys.push_back(e.value("key", ""));
  // Compares by suffix, so a key may carry a prefix before the name. The number is matched whole:
  // playground-item-13 does not pass for playground-item-3, the row of terminal, counted from
  // zero.
  auto has_key = [&](const std::string& k) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& s) { return s.ends_with(k); });
  };
  for (const char* k : {"playground-back", "playground-filter", "playground-group-0", "playground-item-3",
                        "playground-stage-1", "playground-side", "playground-triggers", "playground-stage-controls"})
    EXPECT_TRUE(has_key(k)) << k;
  EXPECT_EQ(titled(t), "terminal");
  const auto picture = vantorell_test::read_png(snap);
  ASSERT_TRUE(picture);
  // No --scale is given, and 1240 points come out as 2480 pixels, two to a point. The probes below
  // are in those pixels, each 20 from its side edge.
  EXPECT_EQ(picture->width, 2480u);
  // The sidebar and the side panel share the shell's surface; the stage shows the scene.
  EXPECT_EQ(picture->at(20, 1100), picture->at(2460, 1100));
}

TEST(PlaygroundProgram, ArrowKeysMoveTheSelectionThroughTheList) {
  TempDir dir;
  const fs::path tree = dir.path / "tree.json", script = dir.path / "keys.json";
  // From unpaired two Downs reach connected and the Up goes back to pairing. With one Down lost
  // the run would end on unpaired, and with the Up lost on connected, so either shows in the
  // title.
  std::ofstream(script) << R"([{"type": "key", "name": "Down", "t": 0.1}, {"type": "key", "name": "Down", "t": 0.2},
                               {"type": "key", "name": "Up", "t": 0.3}, {"type": "mark", "name": "end", "t": 0.5}])";
  auto ran = run_program({"--playground", "unpaired", "--size", "1240x600", "--scale", "1", "--script", script.string(), "--tree",
                          tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(titled(read_json(tree)), "pairing");
}

// The scene on the stage runs on its own state: a click on its tab strip switches the stage's tab.
TEST(PlaygroundProgram, AClickOnTheStageActsOnTheScenesOwnState) {
  // The run without the click is the control: it shows that providers is absent until the tab is
  // switched, so its presence in the second run comes from the click.
  for (const bool click : {false, true}) {
    TempDir dir;
    const fs::path tree = dir.path / "tree.json", script = dir.path / "clicks.json";
    std::ofstream(script) << (click ? R"([{"type": "click", "key": "tab-agents", "t": 0.1},)" : "[")
                          << R"({"type": "mark", "name": "end", "t": 0.5}])";
    auto ran = run_program({"--demo", "--playground", "connected", "--size", "1240x600", "--scale", "1", "--script",
                            script.string(), "--tree", tree.string()});
    ASSERT_EQ(ran.status, 0) << ran.output;
    const json t = read_json(tree);
    bool agents = false;
    for (const json& e : t["elements"]) agents = agents || e.value("key", "") == "providers";
    EXPECT_EQ(agents, click) << (click ? "after the click" : "before it");
  }
}

// The entries the list shows, by their rows' keys.
std::vector<std::string> listed(const json& tree) {
  std::vector<std::string> out;
  for (const json& e : tree["elements"]) {
    const std::string k = e.value("key", "");
    // A slash after the last occurrence rules the key out, so an element nested in a row is not
    // counted as a row. 16 is the length of "playground-item-": a key ending in playground-item-3
    // gives "3", while playground-item-3/label is skipped.
    const size_t at = k.rfind("playground-item-");
    if (at != std::string::npos && k.find('/', at) == std::string::npos) out.push_back(k.substr(at + 16));
  }
  return out;
}

// Each case is a run of the program of its own, so they run side by side.
struct FilterCase {
  // The name becomes the test's suffix, so it keeps to letters, digits and underscores. The keys
  // are spliced into the script's array after the typing events and therefore start with a comma,
  // or are empty for no further key.
  std::string name, keys;
  std::vector<std::string> rows;  // none: the whole list is back
  std::string title;
};

class PlaygroundFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(PlaygroundFilter, TypingNarrowsTheListAndItsKeysPickOrClear) {
  const FilterCase& c = GetParam();
  const std::string typed = R"({"type": "click", "key": "playground-filter", "t": 0.05},
                               {"type": "type", "text": "term", "t": 0.1})";
  TempDir dir;
  const fs::path tree = dir.path / "tree.json", script = dir.path / "keys.json";
  std::ofstream(script) << "[" << typed << c.keys << R"(, {"type": "mark", "name": "end", "t": 0.5}])";
  auto ran = run_program({"--demo", "--playground", "unpaired", "--size", "1240x600", "--scale", "1", "--script",
                          script.string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const json t = read_json(tree);
  // Rows keep their number from the whole list when it is narrowed: "term" leaves terminal as "3",
  // not "0". For the full list a lower bound is enough, so adding a scene does not break this
  // case.
  if (c.rows.empty()) {
    EXPECT_GT(listed(t).size(), 4u);
  } else {
    EXPECT_EQ(listed(t), c.rows);
  }
  EXPECT_EQ(titled(t), c.title);
}

// Typing alone narrows the rows but leaves the selection, so the title stays unpaired; Down and
// Enter move it to terminal and keep the list narrowed.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlaygroundFilter,
    testing::Values(FilterCase{"typed", "", {"3"}, "unpaired"},
                    FilterCase{"escape_clears", R"(, {"type": "key", "name": "Escape", "t": 0.3})", {}, "unpaired"},
                    FilterCase{"down_picks_the_first_row", R"(, {"type": "key", "name": "Down", "t": 0.3})", {"3"},
                               "terminal"},
                    FilterCase{"enter_picks_the_first_match", R"(, {"type": "key", "name": "Enter", "t": 0.3})",
                               {"3"}, "terminal"}),
    [](const testing::TestParamInfo<FilterCase>& i) { return i.param.name; });

// A megabyte pasted into the playground's filter comes in cut to the field's limit, said once.
TEST(PlaygroundFilterLimit, AMegabytePastedIsCutToTheFieldsLimit) {
  // Grows ten bytes at a time to exactly 1,000,000. Taking 8192 from that leaves the 991808 the
  // message names. The text is ASCII, so the cut splits no character.
  std::string big;
  while (big.size() < 1'000'000) big += "abcdefghij";
  TempDir dir;
  const fs::path tree = dir.path / "tree.json", script = dir.path / "paste.json";
  std::ofstream(script) << json::array({json{{"type", "click"}, {"key", "playground-filter"}, {"t", 0.05}},
                                        json{{"type", "paste"}, {"text", big}, {"t", 0.1}},
                                        json{{"type", "mark"}, {"name", "end"}, {"t", 0.3}}});
  auto ran = run_program({"--demo", "--playground", "unpaired", "--size", "1240x600", "--scale", "1", "--script",
                          script.string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // An optional keeps a field missing from the tree apart from one that is there but empty.
  std::optional<std::string> text;
  const json t = read_json(tree);
  for (const json& e : t["elements"])
    if (e.value("key", "") == "playground-filter") text = e.value("text", "");
  ASSERT_TRUE(text) << "no filter field in the tree";
  EXPECT_EQ(*text, big.substr(0, 8192));
  const std::string line = "zarn: a field holds at most 8192 bytes of text: 991808 bytes of what came in were left out";
  EXPECT_NE(ran.output.find(line), std::string::npos) << ran.output;
  // First and last occurrence at the same place means the line was printed once.
  EXPECT_EQ(ran.output.find(line), ran.output.rfind(line)) << ran.output;
}

}  // namespace
}  // namespace vantorell::app_playground_test
