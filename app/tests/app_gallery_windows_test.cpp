// The gallery's window and shortcut stories as a developer runs them: on the virtual desktop the
// second window opens on the display under the pointer with its "zarn-placed" record, and its
// button gives the focus back to the first; headless, the global shortcut registers and counts
// a script's press of its chord.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/daemon_test_support.h"
#include "app/tests/program_run.h"
#include "app/tests/story_run.h"
#include "zarn/src/image/png_encode.h"

namespace vantorell::app_gallery_windows_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::StoryRun;
using vantorell_test::TempDir;
using vantorell_test::text_under;
namespace fs = std::filesystem;

// Writes a small opaque picture for --desktop into the caller's directory. The size is of no
// importance, as these tests read trees and program output, not pixels.
fs::path write_backdrop(const TempDir& dir) {
  zarn::RgbaPicture p;
  p.width = 16;
  p.height = 10;
  for (uint32_t i = 0; i < p.width * p.height; ++i) p.rgba.insert(p.rgba.end(), {40, 120, 90, 255});
  const fs::path path = dir.path / "backdrop.png";
  std::ofstream(path, std::ios::binary) << *zarn::png_encode(p);
  return path;
}

// The desktop's two displays side by side, the pointer on the second.
constexpr const char* kTwoDisplays = R"("displays": [{"id": 1, "frame": [0, 0, 1200, 800], "primary": true},
                                                  {"id": 2, "frame": [1200, 0, 1000, 800]}],
                                     "pointer": [1700, 400])";

// What remains of a run once its files are no longer needed. The tree stays null when the program
// failed; the output is filled in either case.
struct DesktopRun {
  json tree;
  std::string output;
};

// The events are JSON objects joined by commas, without the brackets. At least one is needed,
// because the closing mark is added after a comma and an empty string would leave the list
// malformed. The mark at 1.0 gives events before it time to take effect.
DesktopRun run_desktop(const std::string& events) {
  TempDir dir;
  const fs::path bg = write_backdrop(dir), tree = dir.path / "tree.json", script = dir.path / "s.json";
  std::ofstream(script) << "{" << kTwoDisplays << R"(, "events": [)" << events
                        << R"(, {"type": "mark", "name": "end", "t": 1.0}]})";
  auto ran = run_program({"--demo", "--playground", "Zarn/Windows/Second window", "--desktop", bg.string(), "--scale",
                          "1", "--script", script.string(), "--tree", tree.string()},
                         "ZARN_PREFS_DIR=/nonexistent/prefs ");
  DesktopRun r;
  r.output = ran.output;
  // An EXPECT, since gtest's ASSERT returns without a value and can't stand in a function that
  // returns one. The tree is parsed just after a success, when the file can be relied on to exist.
  EXPECT_EQ(ran.status, 0) << ran.output;
  if (ran.status == 0) r.tree = json::parse(std::ifstream(tree));
  return r;
}

// Returns a pointer into the given tree, so the tree must outlive its use; nullptr means no window
// has the key. Windows without a key compare as an empty string.
const json* window_of(const json& tree, const std::string& key) {
  for (const json& w : tree["windows"])
    if (w.value("key", "") == key) return &w;
  return nullptr;
}

TEST(GallerySecondWindow, OpensOnTheDisplayUnderThePointerAndGivesTheFocusBack) {
  const std::string open = R"({"type": "click", "key": "second-open", "t": 0.2})";
  // The click on the second page matters: it is what makes the new window the focused one, which
  // is checked below.
  const DesktopRun r = run_desktop(open + R"(, {"type": "click", "key": "second-page", "t": 0.5})");
  EXPECT_NE(r.output.find(R"(zarn-placed {"display":2,"frame":[)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(R"("window":"gallery-second"})"), std::string::npos) << r.output;
  const json* second = window_of(r.tree, "gallery-second");
  ASSERT_TRUE(second) << r.tree["windows"].dump();
  EXPECT_TRUE((*second)["visible"].get<bool>());
  EXPECT_TRUE((*second)["focused"].get<bool>()) << "a click in it made it the key window";
  // At the top centre of the second display, as its record says.
  const std::string placed = r.output.substr(r.output.find("zarn-placed "));
  // "zarn-placed " is 12 characters long, so the record runs from index 12 up to the line's end.
  const json record = json::parse(placed.substr(12, placed.find('\n') - 12));
  EXPECT_EQ(record["display"], 2);
  // The second display starts at x = 1200 and is 1000 wide, so its middle is 1700. A window 320
  // wide centred there starts at 1700 - 160 = 1540.
  EXPECT_EQ(record["frame"], json::parse("[1540.0, 0.0, 320.0, 160.0]"));
  EXPECT_EQ((*second)["frame"], record["frame"]) << "the desktop shows it where it was placed";

  // A fresh run that first gives the second window the focus by a click. Without that click the
  // first window might have kept the focus, and the button would prove nothing.
  const DesktopRun back = run_desktop(open + R"(, {"type": "click", "key": "second-page", "t": 0.4}, )"
                                             R"({"type": "click", "key": "second-focus-first", "t": 0.6})");
  const json* main = window_of(back.tree, "main");
  ASSERT_TRUE(main);
  EXPECT_TRUE((*main)["focused"].get<bool>()) << "Focus the first gave the focus back";
}

TEST(GallerySecondWindow, WithoutTheStoryTheDesktopHasOneWindow) {
  TempDir dir;
  const fs::path bg = write_backdrop(dir), tree = dir.path / "tree.json";
  auto ran = run_program({"--demo", "--playground", "Zarn/Basics/Buttons", "--desktop", bg.string(), "--scale", "1",
                          "--frames", "1", "--out", (dir.path / "f").string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // The counterpart to the test above: another story on the same kind of desktop shows one window,
  // so the second one belongs to its story.
  EXPECT_EQ(json::parse(std::ifstream(tree))["windows"].size(), 1u);
}

TEST(GalleryGlobalShortcut, RegisteringAcceptsTheScriptsPressesOfTheChord) {
  // The run ends at 0.9, after the last press at 0.6, so that press is counted in the tree.
  auto run = [](const std::string& script) {
    return vantorell_test::run_story("Zarn/Shortcuts/Global shortcut", script, {.extra = {}, .end = 0.9, .whole_window = false});
  };
  // Registering comes before both presses, and the count of 2 shows that the same chord is heard
  // again after its first press.
  const StoryRun r = run(R"({"type": "click", "key": "shortcut-register", "t": 0.2}, )"
                         R"({"type": "shortcut", "chord": "ctrl+alt+k", "t": 0.4}, )"
                         R"({"type": "shortcut", "chord": "ctrl+alt+k", "t": 0.6})");
  EXPECT_EQ(text_under(r.tree, "shortcut-status"), "Registered");
  EXPECT_EQ(text_under(r.tree, "shortcut-presses"), "Pressed 2 times");
  // The same story without events gives the starting texts, so the ones above are known to come
  // from the script.
  const StoryRun idle = run("");
  EXPECT_EQ(text_under(idle.tree, "shortcut-status"), "Not registered");
  EXPECT_EQ(text_under(idle.tree, "shortcut-presses"), "Pressed 0 times");
}

// A chord pressed on the focused pad is told by the names of its modifiers, in the order a
// key-cap display shows them; the command flag reads as Ctrl.
TEST(GalleryHeldModifiers, TheChordsModifiersAreNamedInKeyCapOrder) {
  // The flags are spliced into the key event in front of its time, so a non-empty one must end
  // with a comma and a space.
  struct Case {
    const char* flags;  // the key event's modifier members
    const char* shown;
  };
  // The third case lists shift, alt, ctrl in the script and expects Ctrl+Alt+Shift, so the order
  // shown doesn't follow the order of the event's members.
  const Case cases[] = {
      {"", "Held: no modifier"},
      {R"("ctrl": true, "shift": true, )", "Held: Ctrl+Shift"},
      {R"("shift": true, "alt": true, "ctrl": true, )", "Held: Ctrl+Alt+Shift"},
      {R"("cmd": true, )", "Held: Ctrl"},
      {R"("logo": true, "shift": true, )", "Held: Shift+Super"},
  };
  for (const Case& c : cases) {
    // The pad is clicked first to give it the focus; the key follows 0.2 seconds later and so
    // reaches the pad.
    const StoryRun r = vantorell_test::run_story(
        "Zarn/Shortcuts/Held modifiers",
        std::string(R"({"type": "click", "key": "held-pad", "t": 0.2}, {"type": "key", "name": "j", )") + c.flags +
            R"("t": 0.4})");
    EXPECT_EQ(text_under(r.tree, "held-modifiers"), c.shown) << c.flags;
  }
  // Before a key is pressed the text says "nothing", which differs from the "no modifier" of a
  // plain key press in the first case.
  const StoryRun idle = vantorell_test::run_story("Zarn/Shortcuts/Held modifiers", "");
  EXPECT_EQ(text_under(idle.tree, "held-modifiers"), "Held: nothing");
}

TEST(GalleryOpenShortcut, ControlShiftPClosesThePlaygroundOntoItsBarAndOpensItAgain) {
  // An event left open after its time member. The caller adds the time and the brace, as in press
  // + "0.2}", so one text serves for several presses.
  const std::string press = R"({"type": "key", "name": "P", "ctrl": true, "shift": true, "t": )";
  // Finds the closed bar's line by its ending, so the number of stories in front may change. An
  // empty result means no element shows it.
  auto footer = [](const json& tree) {
    for (const json& e : tree["elements"])
      if (e.value("text", "").ends_with(" stories · Ctrl+Shift+P")) return e["text"].get<std::string>();
    return std::string();
  };
  // The stage counts as open when no element has the key of the closed bar.
  auto stage = [](const json& tree) { return vantorell_test::keyed(tree, "playground-closed") == nullptr; };
  const StoryRun closed = vantorell_test::run_story("Zarn/Shortcuts/Global shortcut", press + "0.2}", {.extra = {}, .end = 0.6});
  EXPECT_FALSE(footer(closed.tree).empty()) << "the closed bar names the chord";
  EXPECT_FALSE(stage(closed.tree));
  // Presses at 0.2 and 0.4 close and then reopen the playground, and the tree is taken at 0.7.
  // Both helpers must now give the opposite of the first run.
  const StoryRun open = vantorell_test::run_story("Zarn/Shortcuts/Global shortcut", press + "0.2}, " + press + "0.4}",
                                                  {.extra = {}, .end = 0.7});
  EXPECT_TRUE(footer(open.tree).empty());
  EXPECT_TRUE(stage(open.tree)) << "the second press opens it again";
}

// On the virtual desktop the story's window handle is never bound: a hide asked through it
// waits in its queue until the desktop's next pass takes it.
TEST(GalleryWindowHandle, TheHandlesCallbacksComeAtTheShowAndItsHideIsTakenByTheDesktop) {
  TempDir dir;
  const fs::path bg = write_backdrop(dir), tree = dir.path / "tree.json", script = dir.path / "s.json";
  // The hide comes 0.3 seconds after the show, and the mark at 1.0 leaves another half second in
  // which the desktop can take it from the queue.
  std::ofstream(script) << "{" << kTwoDisplays
                        << R"(, "events": [{"type": "click", "key": "handle-show", "t": 0.2},
                                          {"type": "click", "key": "handle-hide", "t": 0.5},
                                          {"type": "mark", "name": "end", "t": 1.0}]})";
  auto ran = run_program({"--demo", "--playground", "Zarn/Windows/Window handle", "--desktop", bg.string(), "--scale",
                          "1", "--script", script.string(), "--tree", tree.string()},
                         "ZARN_PREFS_DIR=/nonexistent/prefs ");
  ASSERT_EQ(ran.status, 0) << ran.output;
  const json t = json::parse(std::ifstream(tree));
  const json* handle = window_of(t, "gallery-handle");
  ASSERT_TRUE(handle) << t["windows"].dump();
  // The window must still be listed, as asserted above, but not be visible: the hide keeps it in
  // the tree and doesn't remove it.
  EXPECT_FALSE((*handle)["visible"].get<bool>()) << "the hide asked through the handle was not applied";
  // The elements are the first window's, where the story runs.
  EXPECT_EQ(text_under(t, "handle-made"), "Made 1 time, attached 1 time");
  EXPECT_EQ(text_under(t, "handle-native"), "No native window") << "a virtual window has no native one";
}

}  // namespace
}  // namespace vantorell::app_gallery_windows_test
