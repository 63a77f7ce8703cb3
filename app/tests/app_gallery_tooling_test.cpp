// The gallery's tooling stories run headless as a user runs them: traffic lights with --chrome,
// a frame hook's drawing and report, a pass hook on the virtual desktop, a pop-up menu with key
// equivalents, a size request the frame follows, and elements a trace names and marks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <fstream>
#include <map>
#include <string_view>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"
#include "app/tests/window_grab.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/tests/private_x_server.h"

namespace vantorell::app_gallery_tooling_test {
namespace {

using nlohmann::json;
using vantorell_test::read_png;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

// The parse throws on a missing, empty or cut-off file, so the tests assert the program's exit
// status before they read what it wrote.
json read_json(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The name is fixed, so a second script in the same directory would replace the first. The stream
// is a temporary that closes at the end of its statement, so the text is on disk before the path
// goes to a program.
fs::path write_script(const TempDir& dir, const std::string& text) {
  const fs::path p = dir.path / "s.json";
  std::ofstream(p) << text;
  return p;
}

// Compares red, green and blue and ignores alpha. The bound is inclusive: with the default of 2, a
// wanted 95 accepts 93 to 97. The channels are widened to int first, so a difference below zero
// doesn't wrap.
bool near(std::array<uint8_t, 4> got, std::array<int, 3> want, int by = 2) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(got[c]) - want[c]) > by) return false;
  return true;
}

TEST(GalleryTooling, TrafficLightsAreDrawnWithTheChromeReport) {
  TempDir dir;
  const fs::path snap = dir.path / "lights.png";
  const fs::path tree = dir.path / "lights.json";
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Traffic lights", "--chrome", "--snap", snap.string(),
                          "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // The report is of the story's window, the stage: the playground's own column lies outside it.
  // The bar runs under the buttons; its title starts after the room the window keeps for them.
  EXPECT_NE(ran.output.find("zarn: chrome: traffic-lights-page overlaps the traffic lights at [0.0, 0.0, "),
            std::string::npos)
      << ran.output;
  // The bar's whole rectangle is pinned here, while the page above is matched just up to its
  // origin, so the page's size may change without failing the test.
  EXPECT_NE(ran.output.find("zarn: chrome: title-bar overlaps the traffic lights at [0.0, 0.0, 294.0, 40.0]"),
            std::string::npos)
      << ran.output;
  // These two searches must find nothing: the title begins to the right of the last button, and
  // the playground's own controls don't belong to the measured window.
  EXPECT_EQ(ran.output.find("title-text overlaps"), std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.find("playground-back"), std::string::npos) << ran.output;
  // The two elements are the page and its title bar. The newline in the searched text makes the
  // count the end of the line, so nothing may follow it.
  EXPECT_NE(ran.output.find("zarn: chrome: traffic lights at [7.0, 6.0, 14.0, 14.0], 2 overlapping elements\n"),
            std::string::npos)
      << ran.output;
  std::optional<vantorell_test::Picture> p = read_png(snap);
  ASSERT_TRUE(p);
  // The three buttons' centres at scale 2: (7 + 7, 6 + 7), 23 and 46 points further.
  EXPECT_TRUE(near(p->at(28, 26), {255, 95, 87}));
  // The second centre is (14 + 23) * 2 = 74 across, and the row stays 13 * 2 = 26.
  EXPECT_TRUE(near(p->at(74, 26), {254, 188, 46}));
  EXPECT_TRUE(near(p->at(120, 26), {40, 200, 64}));
  // The title starts 13 points after the 67 the default place of the buttons takes.
  const json doc = read_json(tree);
  // Optionals keep an element that wasn't found apart from one that lies at x = 0.
  std::optional<double> bar_x, title_x;
  for (const json& e : doc["elements"]) {
    const std::string path = e["path"];
    // Paths are matched by their ends, because the playground's own elements come before the
    // story's part. Naming the parent as well keeps a title bar elsewhere in the tree from
    // matching.
    if (path.ends_with("traffic-lights-page/title-bar")) bar_x = e["rect"][0].get<double>();
    if (path.ends_with("title-bar/title-text")) title_x = e["rect"][0].get<double>();
  }
  ASSERT_TRUE(bar_x && title_x) << doc.dump();
  // The difference of the two x values is 67 + 13 = 80 wherever the stage itself lies in the
  // window.
  EXPECT_DOUBLE_EQ(*title_x - *bar_x, 80.0);
}

// The story in a window on an X server: its title bar keeps the buttons' room as the headless
// picture does, so the two agree over the bar.
TEST(GalleryTooling, TheWindowKeepsTheTrafficLightsRoomAsTheHeadlessRunDoes) {
  if (!zarn::program_available("Xvfb") || !zarn::program_available("xdotool") || !zarn::program_available("ffmpeg"))
    GTEST_SKIP() << "needs Xvfb, xdotool and ffmpeg (scripts/packages.txt)";
  TempDir dir;
  // The program gets a home, state and runtime directory of its own, so the user's files don't
  // shape the picture. A runtime directory has to be accessible to its owner alone, hence the
  // permissions set below.
  fs::create_directories(dir.path / "home");
  fs::create_directories(dir.path / "run");
  fs::permissions(dir.path / "run", fs::perms::owner_all);
  // This is shell text put in front of a command. The space at its end is needed, since DISPLAY is
  // appended directly to it further down.
  const std::string env = "HOME='" + (dir.path / "home").string() + "' VANTORELL_HOME='" +
                          (dir.path / "state").string() + "' XDG_RUNTIME_DIR='" + (dir.path / "run").string() +
                          "' ZARN_PREFS_DIR=/nonexistent/prefs ";
  // Both runs take these arguments, so the story, size and scale can't differ between the two
  // pictures. At scale 1 a point is a pixel, which lets the bar's rectangle from the tree index
  // the pictures directly.
  const std::vector<std::string> story = {"--demo", "--playground", "Zarn/Tooling/Traffic lights", "--size", "760x520",
                                          "--scale", "1"};
  const fs::path snap = dir.path / "snap.png", tree = dir.path / "tree.json";
  std::vector<std::string> args = story;
  args.insert(args.end(), {"--whole-window", "--frames", "40", "--snap", snap.string(), "--tree", tree.string()});
  auto headless = run_program(args, env);
  ASSERT_EQ(headless.status, 0) << headless.output;
  std::optional<vantorell_test::Picture> want = read_png(snap);
  // The width confirms that the picture covers the 760-point window at scale 1; otherwise the
  // bar's coordinates would point at other pixels.
  ASSERT_TRUE(want && want->width == 760u);
  std::optional<std::array<uint32_t, 4>> bar;
  const json doc = read_json(tree);
  for (const json& e : doc["elements"])
    if (std::string(e["path"]).ends_with("traffic-lights-page/title-bar"))
      bar = std::array<uint32_t, 4>{uint32_t(e["rect"][0].get<double>()), uint32_t(e["rect"][1].get<double>()),
                                    uint32_t(e["rect"][2].get<double>()), uint32_t(e["rect"][3].get<double>())};
  ASSERT_TRUE(bar);
  // Counts the pixels of the bar that differ between two pictures; the rest of the window is
  // ignored. A pixel counts when some colour channel is more than 1 apart, which leaves room for
  // rounding between the two ways of drawing.
  auto apart = [&](const vantorell_test::Picture& a, const vantorell_test::Picture& b) {
    uint64_t n = 0;
    for (uint32_t y = (*bar)[1]; y < (*bar)[1] + (*bar)[3]; ++y)
      for (uint32_t x = (*bar)[0]; x < (*bar)[0] + (*bar)[2]; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])) > 1) {
            ++n;
            // One differing channel is enough: without the break a pixel off in red and blue would
            // count twice, and the limit of 40 would no longer be in pixels.
            break;
          }
    return n;
  };

  zarn::PrivateXServer x;
  ASSERT_TRUE(x.start()) << "the test's X server didn't start";
  // The pointer is put in a known corner before the program starts, so where it lies doesn't vary
  // from run to run.
  zarn::run_on_display(x.display, "xdotool mousemove 0 0");
  const pid_t pid = fork();
  if (pid == 0) {
    // With exec the program replaces the shell and keeps its process id. The window search and the
    // signals below use that id, and would otherwise reach the shell.
    std::string line = env + "DISPLAY=" + x.display + " exec '" + VANTORELL_CONNECT + "'";
    // The quotes keep a story name with spaces, such as 'Zarn/Tooling/Traffic lights', one
    // argument.
    for (const std::string& a : story) line += " '" + a + "'";
    line += " >/dev/null 2>&1";
    execl("/bin/sh", "sh", "-c", line.c_str(), nullptr);
    // Reached just when execl fails. _exit ends the child at once, so it doesn't go on to run the
    // tests a second time or flush the parent's buffered output.
    _exit(127);
  }
  const fs::path grab = dir.path / "grab.png";
  // A grab is accepted when its bar equals that of the grab before it, so drawing has settled, and
  // when fewer than 40 of its pixels differ from the headless picture. The first grab has no
  // predecessor and can't be accepted.
  const std::optional<vantorell_test::Picture> got = vantorell_test::grab_window_until(
      x.display, pid, 760, 520, grab, [&](const vantorell_test::Picture& now, const std::optional<vantorell_test::Picture>& last) {
        return last && apart(now, *last) == 0 && apart(now, *want) < 40;
      });
  // The child is stopped before the assertions on the grab, because a failing ASSERT returns from
  // the test and would leave the program running.
  kill(pid, SIGTERM);
  // Waits up to 100 * 50 ms = 5 seconds for a clean exit. The waitpid that returns the id also
  // reaps the child and ends the loop.
  for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) != pid; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Zero means the child is still running. If the loop has already reaped it, waitpid returns -1
  // here, so no SIGKILL goes to an id that may by now belong to another process.
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(got) << "no grab of the window";
  // The returned grab is measured again with the limit the wait used, so the test's verdict rests
  // on the picture itself.
  EXPECT_LT(apart(*got, *want), 40u) << "the title bar differs from the headless picture (" << grab << ")";
}

TEST(GalleryTooling, AFrameHookDrawsTheFramesAndReportsAtTheEnd) {
  TempDir dir;
  const fs::path snap = dir.path / "hook.png";
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Frame hook", "--frames", "3", "--snap", snap.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // The exact line pins both counts: the hook drew once for each of the 3 frames but asked the
  // adapter a single time, not once a frame.
  EXPECT_NE(ran.output.find("frame hook: drew 3 frames, asked the adapter 1 time\n"), std::string::npos) << ran.output;
  std::optional<vantorell_test::Picture> p = read_png(snap);
  ASSERT_TRUE(p);
  // The hook's frame of the accent colour, 4 points wide, round the window's picture.
  EXPECT_TRUE(near(p->at(3, 300), {10, 133, 255})) << int(p->at(3, 300)[0]) << "," << int(p->at(3, 300)[1]);
  // The sample is in the third row from the bottom, at half the width. It falls within the 4-point
  // band even if a point is one pixel, as column 3 does for the left side above.
  EXPECT_TRUE(near(p->at(p->width / 2, p->height - 3), {10, 133, 255}));
}

TEST(GalleryTooling, OnTheDesktopTheFrameHookDrawsItsWindowAndReportsAtTheEnd) {
  TempDir dir;
  zarn::RgbaPicture backdrop;
  backdrop.width = 900;
  backdrop.height = 600;
  // Opaque RGBA pixels, row by row. Their blue of 90 is far from the accent's 255, so a sample
  // that hits the bare desktop can't pass for the hook's frame.
  for (uint32_t i = 0; i < backdrop.width * backdrop.height; ++i) backdrop.rgba.insert(backdrop.rgba.end(), {40, 120, 90, 255});
  const fs::path bg = dir.path / "backdrop.png", snap = dir.path / "desk.png", tree = dir.path / "tree.json";
  std::ofstream(bg, std::ios::binary) << *zarn::png_encode(backdrop);
  // Scale 1 makes the window frame in the tree usable as pixel positions in the desktop picture.
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Frame hook", "--desktop", bg.string(), "--scale", "1",
                          "--frames", "3", "--snap", snap.string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("frame hook: drew 3 frames, asked the adapter 1 time\n"), std::string::npos) << ran.output;
  const json doc = read_json(tree);
  // With exactly one window, index 0 below is certain to be the story's.
  ASSERT_EQ(doc["windows"].size(), 1u);
  const json& f = doc["windows"][0]["frame"];
  std::optional<vantorell_test::Picture> p = read_png(snap);
  ASSERT_TRUE(p);
  // The accent frame along the window's top edge, where the desktop shows the window.
  const int x = int(double(f[0]) + double(f[2]) / 2), y = int(double(f[1])) + 1;
  // The signed test for zero comes first: a negative position cast to uint32_t would turn into a
  // huge number. at() is called just for a point inside the picture.
  ASSERT_TRUE(x >= 0 && y >= 0 && uint32_t(x) < p->width && uint32_t(y) < p->height) << f.dump();
  EXPECT_TRUE(near(p->at(x, y), {10, 133, 255})) << int(p->at(x, y)[0]) << "," << int(p->at(x, y)[1]) << ","
                                                  << int(p->at(x, y)[2]);
}

TEST(GalleryTooling, APassHookRenamesTheWindowWithinItsPassesOnTheDesktop) {
  TempDir dir;
  zarn::RgbaPicture backdrop;
  // A small backdrop will do, since this test reads the window's title from the tree and looks at
  // no pixels.
  backdrop.width = 90;
  backdrop.height = 60;
  for (uint32_t i = 0; i < backdrop.width * backdrop.height; ++i) backdrop.rgba.insert(backdrop.rgba.end(), {40, 120, 90, 255});
  const fs::path bg = dir.path / "backdrop.png", snap = dir.path / "desk.png", tree = dir.path / "tree.json";
  std::ofstream(bg, std::ios::binary) << *zarn::png_encode(backdrop);
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Pass hook", "--desktop", bg.string(), "--scale", "1",
                          "--snap", snap.string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  // dump() without an indent writes no space after the colon, and the pattern below relies on
  // that. Searching the whole text finds the title wherever the tree holds it.
  const std::string text = read_json(tree).dump();
  EXPECT_NE(text.find(R"("title":"Pass hook: 3 passes")"), std::string::npos) << text.substr(0, 600);
}

TEST(GalleryTooling, APopUpMenuShowsItsKeyEquivalentsAndSymbols) {
  TempDir dir;
  const fs::path snap = dir.path / "menu.png", tree = dir.path / "menu.json";
  // The click opens the menu at 0.1 and the tree is taken at 0.5, while the menu is still up.
  const fs::path script = write_script(dir, R"([{"type": "click", "key": "edit-menu-button", "t": 0.1},
                                                {"type": "mark", "name": "end", "t": 0.5}])");
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Pop-up menu", "--script", script.string(), "--at",
                          "0.5", "--snap", snap.string(), "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const json doc = read_json(tree);
  // An ASSERT, because the lines below read inside the member, and a const json must not be
  // indexed with a key it lacks.
  ASSERT_TRUE(doc.contains("popupMenu")) << "the menu is open";
  const json& items = doc["popupMenu"]["items"];
  // Index 5 is the highest one read below, so at least six items must exist.
  ASSERT_GE(items.size(), 6u);
  EXPECT_EQ(items[0]["keyEquivalent"], "ctrl+x");
  EXPECT_EQ(items[0]["symbol"], "\u2702");
  EXPECT_EQ(items[1]["keyEquivalent"], "ctrl+c");
  // An item without a symbol leaves the member out; it doesn't carry an empty string.
  EXPECT_FALSE(items[1].contains("symbol"));
  EXPECT_EQ(items[4]["keyEquivalent"], "ctrl+shift+f");
  EXPECT_FALSE(items[3].contains("keyEquivalent")) << "a separator";
  // The sixth item holds a submenu, whose items have the same shape as the outer ones.
  EXPECT_EQ(items[5]["menu"]["items"][0]["keyEquivalent"], "ctrl+a");
}

TEST(GalleryTooling, ASizeRequestMovesTheFrameOverSeveralFrames) {
  TempDir dir;
  const fs::path script = write_script(dir, R"([{"type": "click", "key": "size-compact", "t": 0.1}])");
  std::vector<double> heights;
  // Every round is a new run that replays the same click and stops at another time: before the
  // click, then 0.1, 0.2 and 1.9 seconds after it.
  for (const char* at : {"0.0", "0.2", "0.3", "2.0"}) {
    const fs::path tree = dir.path / (std::string(at) + ".json");
    auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Size request", "--script", script.string(), "--at", at,
                            "--tree", tree.string()});
    ASSERT_EQ(ran.status, 0) << ran.output;
    // The second viewport number is the height in points.
    heights.push_back(read_json(tree)["viewport"][1]);
  }
  EXPECT_EQ(heights[0], 520.0);
  EXPECT_LT(heights[1], 520.0);
  // Together with the checks around it this demands 520 > heights[1] > heights[2] > 420. A frame
  // that jumped straight to the new size would fail here, since both middle heights would be 420.
  EXPECT_GT(heights[1], heights[2]);
  EXPECT_GT(heights[2], 420.0) << "still on its way";
  EXPECT_EQ(heights[3], 420.0);
}

// Reads a trace, which holds one JSON value per line. A newline at the end of the file adds no
// extra entry, but a blank line in between would make the parse throw.
std::vector<json> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<json> out;
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// The card has no key: it is traced under its own name, class and host, without --trace-all.
// The rows that follow live values carry what the motion checks forgive of them.
TEST(GalleryTooling, ATraceShowsElementsUnderTheirTraceNamesAndMarksLiveRows) {
  TempDir dir;
  const fs::path trace = dir.path / "t.jsonl";
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Trace names", "--frames", "2", "--trace", trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::vector<json> lines = read_lines(trace);
  ASSERT_GE(lines.size(), 2u);
  std::map<std::string, json> meta;
  std::map<int, int> flags;
  for (size_t i = 1; i < lines.size(); ++i) {
    for (const json& m : lines[i].value("m", json::array())) meta[m["nm"]] = m;
    for (const json& e : lines[i].value("e", json::array())) flags[int(e[0])] = int(e[7]);
  }
  // Checked first, because operator[] on the map would add an empty entry for a missing name and
  // the checks below would then blame its members.
  ASSERT_TRUE(meta.count("status-card")) << lines[1].dump();
  EXPECT_EQ(meta["status-card"]["cls"], "StatusCard");
  EXPECT_EQ(meta["status-card"]["host"], "gallery");
  EXPECT_EQ(meta["status-card"]["role"], "group");
  EXPECT_TRUE(meta["status-card"].contains("pv")) << "its keyed page is traced";
  for (const auto& [name, m] : meta)
    if (name != "status-card") {
      EXPECT_EQ(m["cls"], "zarn") << name;
      EXPECT_EQ(m["host"], "zarn") << name;
      // No other traced name may contain the card's, so the card isn't listed a second time under
      // a path.
      EXPECT_EQ(name.find("status-card"), std::string::npos) << "one name for the card";
    }

  // Finds an id by the end of the name, as keyed rows are traced under a longer path. It returns 0
  // when nothing matches, and the assertions below take 0 to mean not found.
  auto id_of = [&](std::string_view tail) {
    for (const auto& [name, m] : meta)
      if (name.ends_with(tail)) return int(m["id"]);
    return 0;
  };
  const int frame_row = id_of("/live-frame-row"), growth_row = id_of("/live-growth-row"), card = id_of("status-card");
  ASSERT_NE(frame_row, 0);
  ASSERT_NE(growth_row, 0);
  // The live frame: no pop (1 and instant bits 0x22), no jerk (4).
  EXPECT_EQ(flags[frame_row] & 0x5, 0x5) << flags[frame_row];
  // The instant bits begin at bit 8 of the flags. Flags of 0x2205 pass both checks: 0x2205 & 0x5
  // is 0x5, and 0x2205 >> 8 is 0x22.
  EXPECT_EQ((flags[frame_row] >> 8) & 0x22, 0x22) << flags[frame_row];
  // Live growth: no pop of its own place only (instant bit 0x20), neither 1 nor 4.
  EXPECT_EQ(flags[growth_row] & 0x5, 0) << flags[growth_row];
  // The mask is 0x22 but the wanted value 0x20, so this also demands that bit 0x02 is off. Flags
  // of 0x2000 pass, 0x2200 don't.
  EXPECT_EQ((flags[growth_row] >> 8) & 0x22, 0x20) << flags[growth_row];
  EXPECT_EQ(flags[card] & 0x5, 0) << flags[card];
  EXPECT_EQ((flags[card] >> 8) & 0x20, 0) << flags[card];
}

// Every element's metadata by id, and the lines in order, of a trace.
std::map<int, std::string> trace_names(const std::vector<json>& lines) {
  std::map<int, std::string> out;
  for (const json& l : lines)
    for (const json& m : l.value("m", json::array())) out[int(m["id"])] = m["nm"];
  return out;
}

// The map is ordered by id, so the lowest matching id is returned, or 0 if no name ends so.
// Callers assert that the result isn't 0 before they use it.
int id_ending(const std::map<int, std::string>& names, std::string_view tail) {
  for (const auto& [id, name] : names)
    if (name.ends_with(tail)) return id;
  return 0;
}

// The hook takes the banner away in a frame that doesn't animate: the trace lists it as gone
// and where it last was.
TEST(GalleryTooling, ABannerTakenAwayAtOnceLeavesAVanishEntry) {
  TempDir dir;
  zarn::RgbaPicture backdrop;
  backdrop.width = 90;
  backdrop.height = 60;
  for (uint32_t i = 0; i < backdrop.width * backdrop.height; ++i) backdrop.rgba.insert(backdrop.rgba.end(), {40, 120, 90, 255});
  const fs::path bg = dir.path / "backdrop.png", trace = dir.path / "t.jsonl";
  std::ofstream(bg, std::ios::binary) << *zarn::png_encode(backdrop);
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/A banner gone at once", "--desktop", bg.string(),
                          "--scale", "1", "--frames", "60", "--trace", trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::vector<json> lines = read_lines(trace);
  const int banner = id_ending(trace_names(lines), "/vanishing-banner");
  ASSERT_NE(banner, 0);
  json last;  // the banner's last element entry
  std::vector<json> vanished;
  double gone_at = -1;
  // Within a line the element entries are read before the vanish entries, and lines go in order,
  // so "last" ends up as the newest entry the banner had.
  for (size_t i = 1; i < lines.size(); ++i) {
    for (const json& e : lines[i].value("e", json::array()))
      if (e[0] == banner) last = e;
    for (const json& a : lines[i].value("ai", json::array())) {
      vanished.push_back(a);
      gone_at = lines[i]["t"];
      const json g = lines[i]["g"];
      // The vanished id must also be in the "g" list of the same frame, so the two lists agree on
      // when the element went.
      EXPECT_NE(std::find(g.begin(), g.end(), a[0]), g.end()) << lines[i].dump();
    }
  }
  // One entry in the whole trace: the banner vanishes once, and no other element is reported with
  // it.
  ASSERT_EQ(vanished.size(), 1u);
  EXPECT_GE(gone_at, 500.0);
  ASSERT_TRUE(last.is_array());
  // After the id come the four place numbers of the banner's last element entry, unchanged. The
  // comparison covers the whole array, so an extra or missing member fails too.
  EXPECT_EQ(vanished[0], json::array({banner, last[1], last[2], last[3], last[4], 20, 0}));
}

// An element whose hover light goes off at once carries instant bits of its own; its
// neighbours, which animate every change, carry none outside a jumping frame.
TEST(GalleryTooling, AnInstantTransitionShowsInTheElementsInstantBits) {
  TempDir dir;
  const fs::path trace = dir.path / "t.jsonl";
  auto ran = run_program({"--demo", "--playground", "Zarn/Pointer/Hover looks", "--frames", "3", "--trace", trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::vector<json> lines = read_lines(trace);
  const std::map<int, std::string> names = trace_names(lines);
  std::map<int, int> flags;
  for (const json& e : lines.back().value("e", json::array())) flags[int(e[0])] = int(e[7]);
  for (size_t i = lines.size(); i-- > 1;)
    for (const json& e : lines[i].value("e", json::array())) flags.try_emplace(int(e[0]), int(e[7]));
  const int slow = id_ending(names, "/looks-slow"), card = id_ending(names, "/looks-card");
  ASSERT_NE(slow, 0);
  ASSERT_NE(card, 0);
  EXPECT_EQ((flags[slow] >> 8) & 0x01, 0x01) << flags[slow];
  // The whole part above bit 7 must be zero here, while the slow element is tested for a single
  // bit.
  EXPECT_EQ(flags[card] >> 8, 0) << flags[card];
}

// While the words of an appended sentence fade in, the trace names the reveal among the
// reasons the window animates, and stops once they are all in.
TEST(GalleryTooling, ATraceNamesAWordRevealWhileItRuns) {
  TempDir dir;
  const fs::path trace = dir.path / "t.jsonl";
  // The sentence is appended at 0.2 seconds. At 60 frames a second the 150 frames last 2.5
  // seconds, which leaves the words time to finish.
  const fs::path script = write_script(dir, R"([{"type": "click", "key": "playground-trigger-a", "t": 0.2}])");
  auto ran = run_program({"--demo", "--playground", "Zarn/Motion/Word reveal", "--script", script.string(), "--frames",
                          "150", "--trace", trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::vector<json> lines = read_lines(trace);
  ASSERT_GT(lines.size(), 100u);
  auto names_reveal = [](const json& l) {
    // The list is held in one local value, so begin and end belong to the same container.
    const json why = l["quality"]["why"];
    return std::find(why.begin(), why.end(), "reveal") != why.end();
  };
  size_t revealing = 0;
  for (size_t i = 1; i < lines.size(); ++i) revealing += names_reveal(lines[i]) ? 1 : 0;
  // Without this check the next one would also pass on a trace that doesn't mention the reveal at
  // all.
  EXPECT_GT(revealing, 0u);
  EXPECT_FALSE(names_reveal(lines.back())) << lines.back().dump();
}

// Each press traces the level: the trace declares its channel once and lists each new value.
TEST(GalleryTooling, AHandlersTracedValueIsAChannelOfTheTrace) {
  TempDir dir;
  const fs::path trace = dir.path / "t.jsonl";
  const fs::path script = write_script(dir, R"([{"type": "click", "key": "level-step", "t": 0.1},
                                                {"type": "click", "key": "level-step", "t": 0.4}])");
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Traced values", "--script", script.string(),
                          "--frames", "40", "--trace", trace.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::vector<json> lines = read_lines(trace);
  // 0 stands for a channel not yet found, which the assertion below relies on.
  int channel = 0, declared = 0;
  for (const json& l : lines)
    for (const json& d : l.value("cm", json::array()))
      if (d["name"] == "story.level") {
        // Values refer to their channel by this number and not by name, so it has to be known
        // before they can be collected.
        channel = d["id"];
        EXPECT_EQ(d["kind"], "level");
        ++declared;
      }
  ASSERT_NE(channel, 0);
  EXPECT_EQ(declared, 1);
  // Value entries are pairs of channel id and value. Those of other channels are passed over.
  std::vector<double> values;
  for (const json& l : lines)
    for (const json& c : l.value("c", json::array()))
      if (c[0] == channel) values.push_back(c[1]);
  // Two presses give exactly two values, so frames without a change add none. 0.25 and 0.5 are
  // exact in binary, which allows plain equality. The outer parentheses keep the comma in the
  // braces from splitting the macro's arguments.
  EXPECT_EQ(values, (std::vector<double>{0.25, 0.5}));
}

// The run tells the story of each frame it submitted, numbered from 0, at the run's rate.
TEST(GalleryTooling, AFrameCallbackHearsOfEveryFrameTheRunSubmits) {
  TempDir dir;
  const fs::path tree = dir.path / "t.json";
  const fs::path script = write_script(dir, R"([{"type": "click", "key": "frames-refresh", "t": 0.5}])");
  auto ran = run_program({"--demo", "--playground", "Zarn/Tooling/Frame callback", "--script", script.string(), "--at",
                          "0.8", "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::string text = read_json(tree).dump();
  const size_t at = text.find(" frames reported, the last numbered ");
  ASSERT_NE(at, std::string::npos) << text.substr(0, 600);
  // The count runs from the quote that opens the string to the searched words. In "31 frames
  // reported, the last numbered 30, at 60 Hz" that leaves "31".
  const size_t from = text.rfind('"', at) + 1;
  const uint64_t reported = std::stoull(text.substr(from, at - from));
  const std::string rest = text.substr(at + std::string(" frames reported, the last numbered ").size());
  // The click at 0.5 seconds falls at frame 0.5 * 60 = 30. The upper bound comes from the picture
  // at 0.8 seconds, which is frame 48.
  EXPECT_GE(reported, 30u) << "every frame up to the click";
  EXPECT_LT(reported, 49u) << "none after the picture's frame";
  // Numbering from 0 puts the last number one below the count: 31 reported frames end with number
  // 30. The text is compared up to the string's closing quote.
  EXPECT_EQ(rest.substr(0, rest.find('"')), std::to_string(reported - 1) + ", at 60 Hz");
}

}  // namespace
}  // namespace vantorell::app_gallery_tooling_test
