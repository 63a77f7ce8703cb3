// Every demo scene through the program: `--demo --scene NAME --tree` commits a tree that shows
// the texts of the state the scene is named for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/program_run.h"

namespace vantorell::app_scene_trees_test {
namespace {

namespace fs = std::filesystem;
using vantorell_test::run_program;
using vantorell_test::TempDir;

// One row of the table. The name is both the --scene argument and the source of the test's name;
// lacks defaults to empty so that a row can leave it out.
struct SceneCase {
  const char* name;
  std::vector<std::string> shows;    // texts of the committed tree
  std::vector<std::string> lacks{};  // texts the scene's state has no place for
};

// The connected sample's first session and the agents tab's count tell the two tabs apart.
const std::string kSession = "Fix the flaky login test in apps/web";
// Both strings must stay above kScenes: objects like these are initialized in the order a file
// defines them, and the rows copy them.
const std::string kNoSessions = "No sessions yet";

// Rows stand in the order --list-scenes prints, which the last test checks, so a new scene gets
// its row at the same place. Where kSession is under lacks, its absence shows that the agents tab
// is drawn and not the session list.
const SceneCase kScenes[] = {
    {"unpaired", {"Zadevid this computer", kNoSessions}, {"Connected"}},
    {"pairing", {"MNPQ-RSTV", "Open approval page", "Waiting for approval…", kNoSessions}},
    {"connected", {"Connected", "studio-desktop", "Workspace wks_01JD8Q4Z…", "All (5)", kSession, "12m ago"},
     {"Browser", "Open Vantorell"}},
    {"terminal", {"On · 1 open", "Relayed · 4m ago"}},
    {"browser-installing", {"Browser", "Installing…"}},
    {"browser-extension-missing", {"Add the extension to Chrome", "Install in Chrome"}},
    {"browser-unpaired", {"Zadevid the extension", "Arc"}},
    {"browser-waiting", {"Finish in Chrome…", "Open again"}},
    {"browser-incompatible", {"Update Vantorell to keep using it", "Update"}},
    {"browser-conflict", {"Paired with another program", "Use Vantorell's"}},
    {"browser-failed", {"Setup didn't finish", "The browser relay download didn't match its checksum."}},
    {"browser-unsupported",
     {"Not available on this computer", "Install Google Chrome, Arc, Brave or Edge to let Agents use a browser."}},
    {"browser-ready", {"Off · Chrome on studio-desktop"}},
    {"browser-on", {"On · Chrome on studio-desktop · 2 tabs", "Scout · Stripe: Sign in", "Research · Hacker News"}},
    {"agents", {"5 set up", "Set up all", "claude-second", "/opt/work/bin/codex was not found"}, {kSession}},
    {"agents-set-up", {"Set up for Vantorell", "pi — up to date"}},
    {"offline", {"Offline", "The vantorell daemon isn't running.", kNoSessions}},
    {"paused", {"Disconnected", "Read-only", kSession}},
    {"error",
     {"Needs attention", "Another vantorell daemon connected for this computer. Zadevid again to take over.", kSession}},
    {"menu", {"Open Vantorell", "Quit Vantorell Zadevid"}, {"Update automatically"}},
    {"update-ready", {"Restart to update to 0.1.4", "1 coding agent turn and 1 command are still running and will be interrupted."}},
    {"daemon-update-ready", {"Update daemon to 0.22.0", "Nothing is running, so nothing will be interrupted."}},
    {"confirm-unpair", {"Unpair this computer?", "Unpair"}},
    {"profiles", {"Team", "Personal"}},
    // The provider editor these two open is not drawn yet: the tab under it is.
    {"provider-add", {"5 set up", "claude-second"}, {kSession}},
    {"provider-edit", {"5 set up", "claude-second"}, {kSession}},
    {"provider-remove", {"Remove codex-work?", "Remove", "5 set up"}},
    {"provider-variables", {"Ready · 2.2.5 · 2 variables"}},
    {"agents-only", {"Found (3)", "claude 2.1.319", "pi not found on PATH", "Not installed"}, {"Set up all"}},
};

// A file that cannot be opened gives an empty string. Every row has at least one text under shows,
// so an empty tree still fails.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tree names each text as `"text": "…"`; the texts here need no escaping.
bool tree_shows(const std::string& tree, const std::string& text) {
  // The quotes on both sides make this a match of the whole text: "Unpair" is not found in "Unpair
  // this computer?". The search also depends on the single space after the colon in the written
  // tree.
  return tree.find("\"text\": \"" + text + "\"") != std::string::npos;
}

class SceneTrees : public testing::TestWithParam<SceneCase> {};

TEST_P(SceneTrees, ShowTheirState) {
  const SceneCase& c = GetParam();
  TempDir dir;
  const fs::path tree_path = dir.path / "tree.json";
  auto ran = run_program({"--demo", "--scene", c.name, "--tree", tree_path.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::string tree = read_file(tree_path);
  // These are EXPECTs, so one run reports all the texts that are missing or out of place instead
  // of stopping at the first.
  for (const std::string& t : c.shows) EXPECT_TRUE(tree_shows(tree, t)) << c.name << " shows " << t;
  for (const std::string& t : c.lacks) EXPECT_FALSE(tree_shows(tree, t)) << c.name << " has no " << t;
}

// gtest takes letters, digits and underscores in a parameter's name, so browser-ready becomes
// browser_ready. Two scenes that differ only in a dash and an underscore would collide, and gtest
// refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Demo, SceneTrees, testing::ValuesIn(kScenes), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (ch == '-') ch = '_';
  return n;
});

// A plain TEST can share the suite's name because the instantiated tests are registered under
// Demo/SceneTrees.
TEST(SceneTrees, TheTableCoversTheSceneList) {
  auto listed = run_program({"--demo", "--list-scenes"});
  ASSERT_EQ(listed.status, 0) << listed.output;
  std::string want;
  // A name and a newline for each row, compared as one string, so a missing, extra or reordered
  // scene fails, as does any other output in the listing.
  for (const SceneCase& c : kScenes) want += std::string(c.name) + "\n";
  EXPECT_EQ(listed.output, want);
}

}  // namespace
}  // namespace vantorell::app_scene_trees_test
