// The virtual desktop: a script's displays and pointer, where placement requests put windows,
// the backdrop scaled to fill, the compositor's per-window record, and desktop runs of a small
// application with two windows (one opens the other), read from their frames, tree, trace and
// printed lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/tooling/virtual_desktop/backdrop.h"
#include "zarn/src/tooling/virtual_desktop/composite.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/tooling/virtual_desktop/run.h"
#include "zarn/src/tooling/virtual_desktop/windows.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/image_test_util.h"
#include "zarn/tests/tooling_picture_util.h"
#include "zarn/tests/turn_fixture.h"

namespace zarn::tooling_virtual_desktop_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::pixel;
using testing::read_png;

// Checks the virtual desktop from its parts up to whole runs. The first tests call the layout,
// placement, backdrop and compositor functions directly, with numbers small enough to work out by
// hand. The run tests build two application windows, hand their runners to run_virtual_desktop and
// read back what the run printed and wrote. The button handler and run_panes share one piece of
// state, the handle behind settings_queue, which has to be assigned before the button is pressed.
// Command lines go through the tooling scanner, so an option that does not parse fails the test.
ToolingArgs args(const std::vector<std::string>& a) {
  ToolingScan s = scan_tooling_argv(a);
  EXPECT_TRUE(std::holds_alternative<ParsedTooling>(s)) << a.front();
  // EXPECT_TRUE does not stop the test, so a refused command line falls back to empty arguments
  // instead of a std::get that would throw.
  return std::holds_alternative<ParsedTooling>(s) ? std::get<ParsedTooling>(s).args : ToolingArgs{};
}

std::string write_png(const fs::path& dir, const std::string& name, uint32_t w, uint32_t h, std::array<uint8_t, 4> c) {
  Result<std::string> bytes = png_encode(testing::solid_frame(w, h, c));
  EXPECT_TRUE(bytes.ok());
  const std::string path = (dir / name).string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a caller opens the path. Binary mode keeps the PNG bytes unchanged.
  std::ofstream(path, std::ios::binary) << *bytes;
  return path;
}

// Success comes back as an empty string, so a table can hold accepted and refused scripts in one
// column.
std::string layout_error(const ToolingArgs& a, const char* script) {
  Result<DesktopLayout> l = desktop_layout_read(a, json::parse(script));
  return l ? "" : l.error();
}

TEST(DesktopDisplays, TheDefaultDisplayComesFromTheScaleTheSizeOrTheBackdrop) {
  testing::TempDir dir;
  const DesktopLayout plain = parse_desktop_script(ToolingArgs{}, std::nullopt);
  ASSERT_EQ(plain.displays.size(), 1u);
  const VirtualDisplay& d = plain.displays[0];
  // With no options the display is 1920x1080 pixels at scale 2, which makes 960x540 points. At
  // scale 1, below, the same pixels give a width of 1920 points.
  EXPECT_EQ((std::array<double, 5>{d.x, d.y, d.width, d.height, d.scale}), (std::array<double, 5>{0, 0, 960, 540, 2}));
  EXPECT_EQ(d.id, 1u);
  EXPECT_TRUE(d.primary);
  EXPECT_FALSE(plain.pointer);
  EXPECT_EQ(parse_desktop_script(args({"--scale", "1", "--size", "300x200"}), std::nullopt).displays[0].width, 1920)
      << "--size alone changes nothing";

  // A picture of 60x40 pixels at the default scale of 2 makes a display of 30x20 points.
  const std::string bg = write_png(dir.path, "bg.png", 60, 40, {0, 0, 0, 255});
  const DesktopLayout from_backdrop = parse_desktop_script(args({"--desktop", bg}), std::nullopt);
  EXPECT_EQ(from_backdrop.displays[0].width, 30);
  EXPECT_EQ(from_backdrop.displays[0].height, 20);
  // Once there is a backdrop, --size wins over the picture's own size and is taken in points: 800
  // stays 800 at scale 2.
  EXPECT_EQ(parse_desktop_script(args({"--desktop", bg, "--size", "800x600"}), std::nullopt).displays[0].width, 800);
  // An event array has no desktop part.
  EXPECT_EQ(desktop_layout_read(args({"--desktop", bg}), json::parse(R"([{"displays": 3}])"))->displays[0].width, 30);

  const std::string missing = (dir.path / "none.png").string();
  EXPECT_EQ(layout_error(args({"--desktop", missing}), R"({"displays": [{"frame": [0, 0, 10, 10]}]})"),
            missing + ": No such file or directory (os error 2)")
      << "the default display is made first";
  // With --size the default display needs nothing from the picture, so reading the layout succeeds
  // although the file does not exist.
  EXPECT_EQ(layout_error(args({"--desktop", missing, "--size", "10x10"}), "{}"), "");
}

TEST(DesktopDisplays, ScriptDisplaysAndPointerAreCheckedInOrder) {
  const ToolingArgs a;
  // Displays are numbered from 0 in the messages, so the second one is "display 1". The fifth
  // script has both a bad scale and a bad pointer and must report the scale, which fixes the order
  // of the checks: displays first, then the pointer.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"displays": {}})", R"(script: "displays" must be an array)"},
      {R"({"displays": []})", R"(script: "displays" is empty)"},
      {R"({"displays": [{"frame": [0, 0, 10, 10]}, {"frame": [0, 0, 0, 10]}]})",
       R"(script: display 1 needs "frame": [x, y, width, height])"},
      {R"({"displays": [{"frame": [0, 0, 10, 10], "scale": "2"}]})", R"(script: display 0 "scale" must be a number above 0)"},
      {R"({"displays": [{"frame": [0, 0, 10, 10], "scale": 0}], "pointer": 5})", R"(script: display 0 "scale" must be a number above 0)"},
      {R"({"pointer": [1]})", R"(script: "pointer" must be [x, y])"},
      {R"({"pointer": {"x": 1}})", R"(script: "pointer" must be [x, y])"},
      {R"({"pointer": [10, 20.5]})", ""},
  };
  for (const auto& [script, message] : cases) EXPECT_EQ(layout_error(a, script), message) << script;

  // None of these odd values is refused. An id or scale that can't be used falls back to a
  // default, unlike the string and zero scales in the table above.
  Result<DesktopLayout> l = desktop_layout_read(
      a, json::parse(R"({"displays": [{"frame": [0, 0, 10, 10]}, {"frame": [10, 0, 10, 10], "id": -3},
                                       {"frame": [20, 0, 10, 10], "id": 2.5}, {"frame": [30, 0, 10, 10], "id": 4294967297},
                                       {"frame": [40, 0, 10, 10], "scale": null, "primary": 1}],
                         "pointer": [10, 20.5]})"));
  ASSERT_TRUE(l.ok());
  std::vector<uint32_t> ids;
  for (const VirtualDisplay& d : l->displays) ids.push_back(d.id);
  // An absent, negative or fractional id becomes the display's position counted from 1, giving 1,
  // 2, 3 and 5. The fourth id, 4294967297, is 2^32 + 1 and comes out as 1 in 32 bits, so two
  // displays here share an id.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 1, 5}));
  // A null scale counts as absent and gives 2, while "primary" has to be a JSON boolean: the
  // number 1 does not set it.
  EXPECT_EQ(l->displays[4].scale, 2);
  EXPECT_FALSE(l->displays[4].primary);
  EXPECT_EQ(*l->pointer, (std::array<double, 2>{10, 20.5}));
}

TEST(DesktopDisplays, ThePointIsFoundInPhysicalPixelsThenInPoints) {
  DesktopLayout l;
  // At scale 2 the first display covers 200x200 pixels, and at scale 1 the second covers x 100 to
  // 200. The point (50, 150) is therefore below both frames in points but inside the first display
  // in pixels. No display is primary yet, so a point outside both gives the first.
  l.displays = {{0, 0, 100, 100, 2, 1, false}, {100, 0, 100, 100, 1, 2, false}};
  EXPECT_EQ(display_at_point(l, std::array<int32_t, 2>{150, 50}).id, 2u);
  EXPECT_EQ(display_at_point(l, std::array<int32_t, 2>{50, 150}).id, 1u);
  EXPECT_EQ(display_at_point(l, std::array<int32_t, 2>{250, 50}).id, 1u);
  EXPECT_EQ(display_at_point(l, std::array<int32_t, 2>{200, 50}).id, 1u) << "the right edge is outside";
  // Without a point the primary display is chosen, even though it is not first in the list.
  l.displays[1].primary = true;
  EXPECT_EQ(display_at_point(l, std::nullopt).id, 2u);

  DesktopLayout m;
  // Monitors are given in whole pixels, with halves rounded up: x is 0.25 * 2 = 0.5, which becomes
  // 1, and the width is 100.5 * 2 = 201.
  m.displays = {{0.25, 0, 100.5, 50, 2, 1, true}};
  const HeadlessMonitor mon = headless_monitors(m)[0];
  EXPECT_EQ(mon.name, "headless");
  EXPECT_EQ((std::array<int64_t, 4>{mon.x, mon.y, mon.width, mon.height}), (std::array<int64_t, 4>{1, 0, 201, 100}));
}

TEST(DesktopPlacement, ThePlacementPicksADisplayAndAFrameOnIt) {
  using namespace placement_display;
  using namespace placement_mode;
  DesktopLayout l;
  l.displays = {{0, 0, 1440, 900, 2, 1, true}, {1440, 0, 1920, 1080, 2, 2, false}};
  // This point lies on the second display, which spans x 1440 to 3360, so UnderPointer can't pass
  // by falling back to the primary one.
  l.pointer = std::array<double, 2>{2000, 500};
  struct Case {
    Placement p;
    float w, h;
    uint32_t display;
    std::array<float, 4> frame;
  };
  // Frames are in desktop points, offset by the display's origin: top centre on display 2 is 1440
  // + (1920 - 400) / 2 = 2200. The second row leaves 24 points at the right and 16 at the bottom:
  // 1440 - 400 - 24 = 1016 and 900 - 300 - 16 = 584. In the third, a centred window wider than the
  // display keeps its negative x, (1440 - 2000) / 2 = -280, and the 500 has no effect. Sizes below
  // 1 are raised to 1, and an unknown or absent id lands on display 1.
  const Case cases[] = {
      {{UnderPointer{}, TopCenter{}}, 400, 300, 2, {2200, 0, 400, 300}},
      {{Primary{}, Anchored{2, true, 16, 24}}, 400, 300, 1, {1016, 584, 400, 300}},
      {{Primary{}, Anchored{1, false, 0, 500}}, 2000, 1200, 1, {-280, 0, 2000, 1200}},
      {{ById{2}, Frame{{10, 20}, {0, -5}}}, 400, 300, 2, {1450, 20, 1, 1}},
      {{ById{7}, Fill{}}, 10, 10, 1, {0, 0, 1440, 900}},
      {{ById{std::nullopt}, TopCenter{}}, 0, -4, 1, {719.5f, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const PlacementResult r = place_on_displays(l, c.p, c.w, c.h);
    EXPECT_EQ(r.display, c.display);
    EXPECT_EQ(r.frame, c.frame);
  }
  // A pointer outside both displays falls back to display 1, where top centre is (1440 - 400) / 2
  // = 520.
  l.pointer = std::array<double, 2>{5000, 500};
  EXPECT_EQ(place_on_displays(l, {UnderPointer{}, TopCenter{}}, 400, 300).frame, (std::array<float, 4>{520, 0, 400, 300}));
}

TEST(DesktopBackdrop, ThePictureIsCroppedToTheOutputsShapeAndFlattenedOntoBlack) {
  // The crop keeps the full shorter side and centres the cut on the longer one. For a square
  // output, 4000x2000 keeps 2000x2000 starting at x = (4000 - 2000) / 2 = 1000.
  const CropRect wide = backdrop_crop(4000, 2000, 1000, 1000);
  EXPECT_EQ((std::array<uint32_t, 4>{wide.x, wide.y, wide.width, wide.height}), (std::array<uint32_t, 4>{1000, 0, 2000, 2000}));
  const CropRect tall = backdrop_crop(1000, 3000, 1000, 1000);
  EXPECT_EQ((std::array<uint32_t, 4>{tall.x, tall.y, tall.width, tall.height}), (std::array<uint32_t, 4>{0, 1000, 1000, 1000}));

  // Output and picture have the same size, so no resampling blurs the numbers. White at alpha 128
  // over black gives 128, the pixel with alpha 0 gives black whatever its colour, and both end
  // with alpha 255.
  RgbaPicture p{2, 1, {255, 255, 255, 128, 9, 9, 9, 0}};
  EXPECT_EQ(backdrop_fill(p, 2, 1), (std::vector<uint8_t>{128, 128, 128, 255, 0, 0, 0, 255})) << "copied, then flattened";
  // A resize keeps a flat picture flat and its weights sum to one.
  RgbaPicture flat = testing::solid_frame(40, 30, {10, 200, 30, 255});
  // Rounding that drifted by even one step would give a value outside these four. The channels are
  // not told apart here, so swapped ones would still pass.
  for (uint8_t v : backdrop_fill(flat, 17, 13)) EXPECT_TRUE(v == 10 || v == 200 || v == 30 || v == 255);

  testing::TempDir dir;
  // Only the header is read: a picture over the side limit is refused before decoding.
  std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                               0, 0, 0x40, 0x01, 0, 0, 0, 10, 8, 6, 0, 0, 0};
  const std::string path = dir.file("huge.png", huge);
  EXPECT_EQ(backdrop_pixels(path, 10, 10).error(), path + ": 16385x10 pixels; a backdrop is at most 16384 pixels a side");
}

TEST(DesktopCompositor, TheKeyWindowCastsTheLargerShadow) {
  EXPECT_EQ(shadow_reach_texels(2), 21u);
  EXPECT_EQ(shadow_reach_texels(1.5f), 16u);
  // 0.2 points at scale 2 is 0.4 pixels, and a window never gets fewer than one.
  EXPECT_EQ(window_pixels(0.2f, 2), 1u);
  WindowComposite slot;
  slot.pw = window_pixels(400, 2);
  slot.ph = window_pixels(300, 2);
  // One shadow texel stands for 4 window pixels, so a reach of 21 texels is a pad of 84 pixels.
  slot.pad = 4 * shadow_reach_texels(2);
  // A quarter of the window's pixels, rounded up, plus the reach on both sides: 800 / 4 + 2 * 21 =
  // 242, and 600 / 4 + 42 = 192 for the height.
  slot.mw = (slot.pw + 3) / 4 + 2 * 21;
  slot.mh = (slot.ph + 3) / 4 + 2 * 21;
  EXPECT_EQ((std::array<uint32_t, 3>{slot.pad, slot.mw, slot.mh}), (std::array<uint32_t, 3>{84, 242, 192}));
  WindowPlace place{110.3f, 20, 10, 0, 2, 10, true};
  // The window's position is taken relative to the output's origin, scaled and rounded to a whole
  // pixel: (110.3 - 10) * 2 = 200.6 becomes 201, and (20 - 0) * 2 = 40.
  const std::array<float, 16> key = window_uniform(slot, place, 1600, 1200);
  EXPECT_EQ((std::array<float, 14>{key[0], key[1], key[2], key[3], key[4], key[5], key[6], key[7], key[8], key[9], key[10],
                                   key[11], key[12], key[13]}),
            (std::array<float, 14>{201, 40, 800, 600, 1600, 1200, 0, 28, 242, 192, 20, 84, 7, 0.5f}));
  // Only the key flag changes, so the three smaller numbers below come from it alone: 28 to 10, 7
  // to 3 and 0.5 to 0.32.
  place.key_window = false;
  const std::array<float, 16> other = window_uniform(slot, place, 1600, 1200);
  EXPECT_EQ((std::array<float, 3>{other[7], other[12], other[13]}), (std::array<float, 3>{10, 3, 0.32f}));
}

// Two windows of one application: the main window (blue, with a red "settings" button that
// opens the second window under the pointer and focuses it) and the settings window (green).
struct Pane {
  int presses = 0;
};

// The button's handler captures nothing, so it reaches the settings window's queue through this
// static. run_panes assigns it before each run. The reopen test builds its windows without
// assigning it, and so must not press the button.
AppHandle<Pane>& settings_queue() {
  static AppHandle<Pane> q;
  return q;
}

El main_view(Pane&, Cx&) {
  // The button fills the top left 60x30 points of the body. The key has to match the one that
  // kScript clicks.
  El button = test::on(el_fill(test::keyed(test::sized(60, 30), "open-settings"), Color{1, 0, 0, 1}),
                       &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
                         ++cx_state<Pane>(cx).presses;
                         AppUpdateQueue<Pane>& q = *settings_queue();
                         // The placement goes in along with the request to activate, so the window
                         // appears already placed. UnderPointer uses the script's "pointer" entry,
                         // not the place of the click: the button is on display 1, yet the window
                         // opens on display 2.
                         request_window_placement(q, Placement{placement_display::UnderPointer{}, placement_mode::TopCenter{}});
                         // Activate both shows the hidden window and gives it the focus, as the
                         // tree at 0.2 s confirms.
                         change_window_requests(q, [](WindowRequests& r) { r.window = WindowRequest::Activate; });
                       });
  El body = test::keyed(el_fill(test::sized(200, 150), Color{0, 0, 1, 1}), "main-body");
  return el_child(std::move(body), std::move(button));
}

El settings_view(Pane&, Cx&) {
  return test::keyed(el_fill(test::sized(120, 80), Color{0, 1, 0, 1}), "settings-body");
}

AppSpec<Pane> pane_spec(LogicalSize size, std::function<El(Pane&, Cx&)> view, bool open) {
  AppSpec<Pane> spec;
  spec.title = "Panes";
  spec.window_size = size;
  spec.initial_state = [] { return Pane{}; };
  spec.view = std::move(view);
  spec.open_at_start = open;
  return app_spec_build(std::move(spec));
}

// The lambda keeps a reference to the spec, so the spec has to outlive the runner. Callers declare
// their specs before the vector of runners, which is then destroyed first. The key is captured by
// value.
AppRunner pane_runner(AppSpec<Pane>& spec, std::string key) {
  AppRunner r;
  r.key = [key] { return key; };
  r.tool_runtime = [&spec, key](ToolingArgs a, bool selected, float scale) {
    return build_tool_runtime(spec, key, std::move(a), selected, scale);
  };
  return r;
}

struct DesktopRun {
  std::string out, err;
  // Stays null unless the run was given --tree.
  json tree;
};

// Without `capture` the output goes where it would (death tests read standard error themselves).
DesktopRun run_panes(const ToolingArgs& a, bool capture = true) {
  AppSpec<Pane> main = pane_spec({200, 150}, main_view, true);
  AppSpec<Pane> settings = pane_spec({120, 80}, settings_view, false);
  // Has to come before the run, because the main window's button handler dereferences this handle.
  settings_queue() = settings.queue;
  std::vector<AppRunner> runners;
  runners.push_back(pane_runner(main, "main"));
  runners.push_back(pane_runner(settings, "settings"));
  DesktopRun r;
  // In a death test the run ends the child process, so this return is reached only when the
  // expected exit did not happen.
  if (!capture) {
    run_virtual_desktop(runners, 0, a);
    return r;
  }
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Index 0 makes the main window the tool window, which is why the trace header carries its size,
  // 200x150.
  run_virtual_desktop(runners, 0, a);
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  // The file is read after the run has returned, when the tree has been written.
  if (a.tree) r.tree = json::parse(std::ifstream(*a.tree));
  return r;
}

// Output 800 × 300 points at scale 1 over two displays side by side; the pointer on the second.
constexpr const char* kScript = R"({"displays": [{"frame": [0, 0, 400, 300], "primary": true}, {"frame": [400, 0, 400, 300], "id": 2}],
  "pointer": [500, 100],
  "events": [{"type": "click", "key": "open-settings", "t": 0.1},
             {"type": "click", "x": 250, "y": 200, "t": 0.3},
             {"type": "mark", "name": "end", "t": 0.4}]})";

// Both runs use the same script and differ in --at: 0.2 stops before the second click at 0.3 s,
// and 0.35 comes after it.
TEST(VirtualDesktop, AWindowOpensAnotherOnTheDisplayUnderThePointerAndFocusFollowsTheClicks) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string bg = write_png(dir.path, "bg.png", 80, 30, {200, 200, 200, 255});
  const std::string script = (dir.path / "s.json").string();
  std::ofstream(script) << kScript;
  const std::string snap = (dir.path / "snap.png").string(), tree = (dir.path / "tree.json").string(),
                    trace = (dir.path / "trace.jsonl").string();
  const DesktopRun opened = run_panes(args({"--desktop", bg, "--script", script, "--size", "800x300", "--scale", "1",
                                            "--at", "0.2", "--snap", snap, "--tree", tree, "--trace", trace}));

  // The settings window was placed once, on display 2 at its top centre.
  const size_t at = opened.out.find("zarn-placed ");
  ASSERT_NE(at, std::string::npos) << opened.out;
  // The 12 is the length of "zarn-placed ", and the JSON runs from there to the end of the line.
  // The ASSERT above keeps npos out of this arithmetic.
  const json placed = json::parse(opened.out.substr(at + 12, opened.out.find('\n', at) - at - 12));
  EXPECT_EQ(placed["display"], 2);
  // Display 2 starts at x = 400, so top centre is 400 + (400 - 120) / 2 = 540.
  EXPECT_EQ(placed["frame"], json::parse("[540.0, 0.0, 120.0, 80.0]"));
  EXPECT_EQ(placed["window"], "settings");
  // The press handler runs when the tap's release lands, in the frame at 11 / 60 s.
  EXPECT_NEAR(placed["t"].get<double>(), 11.0 / 60, 1e-9);
  // The main window is placed without a request and prints no such line, so a second one would
  // mean a repeated placement.
  EXPECT_EQ(opened.out.find("zarn-placed ", at + 1), std::string::npos);
  // At 60 frames a second the frames at 0/60 up to 12/60 = 0.2 s make 13.
  EXPECT_NE(opened.err.find("zarn: desktop of 2 windows, 13 frames in "), std::string::npos) << opened.err;

  // The tree at 0.2 s: the main window centred on the primary display, settings shown and focused.
  ASSERT_EQ(opened.tree["windows"].size(), 2u);
  EXPECT_EQ(opened.tree["windows"][0], json::parse(R"({"focused": false, "frame": [100.0, 75.0, 200.0, 150.0],
                                                     "key": "main", "visible": true})"));
  EXPECT_EQ(opened.tree["windows"][1], json::parse(R"({"focused": true, "frame": [540.0, 0.0, 120.0, 80.0],
                                                     "key": "settings", "visible": true})"));

  // The picture: backdrop, both windows, their rounded corners and the shadows under them.
  std::optional<RgbaPicture> pic = read_png(snap);
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->width, 800u);
  ASSERT_EQ(pic->height, 300u);
  // This point is far from both windows and their shadows, so it shows the plain backdrop. The
  // 80x30 picture has the output's shape and is scaled without a crop.
  EXPECT_EQ(pixel(*pic, 10, 290), (std::array<uint8_t, 4>{200, 200, 200, 255}));
  EXPECT_EQ(pixel(*pic, 200, 150), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // The main window starts at (100, 75), so its button covers x 100 to 160 and y 75 to 105.
  EXPECT_EQ(pixel(*pic, 130, 90), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "the button";
  EXPECT_EQ(pixel(*pic, 600, 40), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_GT(pixel(*pic, 100, 75)[1], 100) << "the corner is cut: backdrop, not the red button";
  // The first point is 8 pixels below the settings window, which ends at y = 80, and the second 3
  // below the main window, which ends at y = 225. The plain backdrop has 200 here, so a lower
  // value is shadow.
  const uint8_t under_key = pixel(*pic, 600, 88)[0], under_other = pixel(*pic, 200, 228)[0];
  EXPECT_LT(under_key, 190) << "the key window's shadow";
  EXPECT_LT(under_other, 200) << "the other window's shadow";
  EXPECT_GT(pixel(*pic, 600, 130)[0], under_key) << "the shadow fades";
  testing::keep_picture(snap, "virtual-desktop");

  // The trace follows the tool window, on the virtual clock.
  std::string header;
  // std::ws skips leading white space, so the header is the first line with text in it.
  std::getline(std::ifstream(trace) >> std::ws, header);
  const json h = json::parse(header);
  EXPECT_EQ(h["clock"], "virtual");
  EXPECT_EQ(h["platform"], "zarn");
  EXPECT_EQ(h["width"], 200);
  EXPECT_EQ(h["height"], 150);

  // A click on the main window at 0.3 s raises it and takes the focus back.
  const DesktopRun back = run_panes(args({"--desktop", bg, "--script", script, "--size", "800x300", "--scale", "1",
                                          "--at", "0.35", "--tree", tree}));
  EXPECT_TRUE(back.tree["windows"][0]["focused"]);
  EXPECT_FALSE(back.tree["windows"][1]["focused"]);
}

TEST(VirtualDesktop, BadRunsEndWithTheirLine) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string bg = write_png(dir.path, "bg.png", 8, 8, {0, 0, 0, 255});
  const std::string script = (dir.path / "s.json").string();
  std::ofstream(script) << R"([{"type": "click", "key": "nowhere", "t": 0}])";
  // EXPECT_EXIT runs the statement in a child process and matches the pattern against that child's
  // standard error. Capturing inside run_panes would take the text away, hence the false.
  EXPECT_EXIT(run_panes(args({"--desktop", bg, "--list-scenes"}), false), ::testing::ExitedWithCode(2),
              "--list-scenes lists one window's scenes; drop --desktop");
  // 0.2 points at scale 2 is 0.4 pixels, below the minimum of one. The pattern leaves the upper
  // limit open, so a change to that limit does not break this test.
  EXPECT_EXIT(run_panes(args({"--desktop", bg, "--size", "0.2x100"}), false), ::testing::ExitedWithCode(2),
              "--desktop: the output, 0.2x100 points at --scale 2, must be 1 to [0-9]+ pixels a side");
  EXPECT_EXIT(run_panes(args({"--desktop", bg, "--script", script}), false), ::testing::ExitedWithCode(2),
              "script: no element with key nowhere in a visible window");
}

// A reopen with only an overlay on screen (a window a reopen leaves alone) finds no visible
// window of the application's: the first window that may come back is shown.
TEST(VirtualDesktop, AReopenWithOnlyAnOverlayShownBringsTheMainWindowBack) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string bg = write_png(dir.path, "bg.png", 80, 30, {200, 200, 200, 255});
  const std::string script = (dir.path / "s.json").string();
  std::ofstream(script) << R"({"events": [{"reopen": true, "t": 0.1}, {"type": "mark", "name": "end", "t": 0.2}]})";
  const std::string tree = (dir.path / "tree.json").string();
  // The first pass has no script and shows that the main window stays hidden by itself. Without
  // it, the second pass would not prove that the reopen brought the window back.
  for (const bool reopened : {false, true}) {
    AppSpec<Pane> main = pane_spec({200, 150}, main_view, false);
    AppSpec<Pane> badge = pane_spec({120, 80}, settings_view, true);
    // Keeps the badge from counting as a visible window when the reopen looks for one. Otherwise
    // the reopen would find the badge and leave the main window hidden.
    badge.reopen_excluded = true;
    std::vector<AppRunner> runners;
    runners.push_back(pane_runner(main, "main"));
    runners.push_back(pane_runner(badge, "badge"));
    // 0.15 s lies after the reopen at 0.1 s. Both passes write the same tree file, and each reads
    // it before the next one starts.
    std::vector<std::string> a = {"--desktop", bg, "--size", "800x300", "--scale", "1", "--at", "0.15", "--tree", tree};
    if (reopened) a.insert(a.end(), {"--script", script});
    ::testing::internal::CaptureStderr();
    run_virtual_desktop(runners, 0, args(a));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const json doc = json::parse(std::ifstream(tree));
    ASSERT_EQ(doc["windows"].size(), 2u) << err;
    // The expected value is the loop variable itself: hidden in the pass without the script,
    // visible in the pass with it.
    EXPECT_EQ(doc["windows"][0]["visible"], reopened) << "main";
    EXPECT_EQ(doc["windows"][1]["visible"], true) << "the badge";
  }
}

}  // namespace
}  // namespace zarn::tooling_virtual_desktop_test
