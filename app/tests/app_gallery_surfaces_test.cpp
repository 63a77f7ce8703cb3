// The gallery's surfaces, pictures and gestures, run headless as a developer runs them: a card
// cached as a layer, a live colour kept across a rebuild and written in each of its ways, a
// frosted panel over a moving picture, a video's placeholder, a native surface timed on the GPU,
// growing rows, a faded field drawn as one layer, an application's icon and a picture that
// pinches, Control+wheel and double taps zoom.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/story_run.h"

namespace vantorell::app_gallery_surfaces_test {
namespace {

using nlohmann::json;
using vantorell_test::keyed;
using vantorell_test::Picture;
using vantorell_test::StoryRun;
using vantorell_test::StoryRunOptions;
using vantorell_test::TempDir;
using vantorell_test::text_under;
namespace fs = std::filesystem;

StoryRun run(const std::string& story, const std::string& script, StoryRunOptions o = {}) {
  return vantorell_test::run_story(story, script, o);
}

struct Box {
  float x = 0, y = 0, w = 0, h = 0;
};

Box box_of(const json& tree, const std::string& key) {
  const json* e = keyed(tree, key);
  if (!e) return {};
  return {(*e)["rect"][0], (*e)["rect"][1], (*e)["rect"][2], (*e)["rect"][3]};
}

std::array<uint8_t, 4> pixel(const Picture& p, float x, float y) { return p.at(uint32_t(x), uint32_t(y)); }

int channel_gap(std::array<uint8_t, 4> a, std::array<uint8_t, 4> b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

// The largest step between neighbouring pixels along the row at `y`, from x0 to x1.
int sharpest_step(const Picture& p, float x0, float x1, float y) {
  int most = 0;
  for (float x = x0; x + 1 < x1; x += 1) most = std::max(most, channel_gap(pixel(p, x, y), pixel(p, x + 1, y)));
  return most;
}

TEST(GallerySurfaces, TheCachedCardRendersItsLayerOnceAtRestAndOnceMoreAfterItChanges) {
  struct Case {
    std::string name, script, count, rendered;
  };
  const std::vector<Case> cases = {
      {"at_rest", "", "Count 0", "cache layers rendered 1,"},
      {"after_plus_one", R"({"type": "click", "key": "cached-plus", "t": 0.5})", "Count 1", "cache layers rendered 2,"},
  };
  for (const Case& c : cases) {
    // A second of frames: 61 of them.
    const StoryRun r = run("Zarn/Surfaces/Cached card", c.script, {.end = 1.0});
    EXPECT_EQ(text_under(r.tree, "cached-count"), c.count) << c.name;
    EXPECT_NE(r.output.find(c.rendered), std::string::npos) << c.name << "\n" << r.output;
    ASSERT_TRUE(r.picture) << c.name;
    // The card is drawn from its layer: its accent count and its footer's picture show.
    const Box footer = box_of(r.tree, "cached-footer-text");
    const auto dot = pixel(*r.picture, footer.x + 12 + 7, footer.y + footer.h / 2);
    EXPECT_GT(dot[2], 200) << c.name << ": the footer's blue picture";
  }
}

TEST(GallerySurfaces, TheLiveColourFollowsTheSliderAndARebuildKeepsIt) {
  const std::string focus_and_step = R"({"type": "click", "key": "live-slider", "t": 0.1},
                                        {"type": "key", "name": "End", "t": 0.2})";
  const StoryRun first = run("Zarn/Surfaces/Live colour", "");
  const StoryRun stepped = run("Zarn/Surfaces/Live colour", focus_and_step);
  const StoryRun renamed =
      run("Zarn/Surfaces/Live colour", focus_and_step + R"(, {"type": "click", "key": "live-rename", "t": 0.35})");
  const std::string start = (*keyed(first.tree, "live-swatch"))["fill"];
  const std::string moved = (*keyed(stepped.tree, "live-swatch"))["fill"];
  // The swatch is built grey: a colour with hue is the live value's.
  ASSERT_EQ(start.size(), 9u);
  EXPECT_FALSE(start.substr(1, 2) == start.substr(3, 2) && start.substr(3, 2) == start.substr(5, 2)) << start;
  EXPECT_NE(moved, start) << "End moves the hue to the wheel's end";
  EXPECT_EQ((*keyed(renamed.tree, "live-swatch"))["fill"], moved) << "the rebuild keeps the latched colour";
  EXPECT_EQ(text_under(renamed.tree, "live-name"), "Swatch 2");
  EXPECT_EQ(text_under(stepped.tree, "live-name"), "Swatch");
}

// Each variant writes the new hue its own way: at once, by the binding's spring, blended from
// the hue before, or through white. A tenth of a second after End the swatch shows which; a
// second later every one rests on the new hue.
TEST(GallerySurfaces, EachWayOfWritingTheLiveColourShowsOnTheSwatchAndEndsOnTheNewHue) {
  const std::string focus_and_step = R"({"type": "click", "key": "live-slider", "t": 0.1},
                                        {"type": "key", "name": "End", "t": 0.2})";
  auto swatch_at = [&](const char* variant, const char* at) {
    const StoryRun r = run("Zarn/Surfaces/Live colour", focus_and_step,
                           {.extra = {"--variant", variant, "--at", at}, .end = 1.5, .env = ""});
    if (!r.picture) return std::array<uint8_t, 4>{};
    const Box b = box_of(r.tree, "live-swatch");
    return pixel(*r.picture, b.x + b.w / 2, b.y + b.h / 2);
  };
  const std::array<uint8_t, 4> before = swatch_at("Jump", "0.15"), after = swatch_at("Jump", "1.5");
  ASSERT_GT(channel_gap(before, after), 100) << "End moves far round the wheel";
  enum class Soon { New, Between, White };
  struct Case {
    const char* variant;
    Soon soon;
  };
  for (const Case& c : {Case{"Jump", Soon::New}, Case{"Animate", Soon::Between}, Case{"Blend", Soon::Between},
                        Case{"Flash", Soon::White}}) {
    const std::array<uint8_t, 4> soon = swatch_at(c.variant, "0.3");
    switch (c.soon) {
      case Soon::New: EXPECT_LE(channel_gap(soon, after), 2) << c.variant; break;
      case Soon::Between:
        EXPECT_GT(channel_gap(soon, after), 20) << c.variant << ": already at the new hue";
        EXPECT_GT(channel_gap(soon, before), 20) << c.variant << ": still at the old hue";
        break;
      case Soon::White:
        EXPECT_LE(channel_gap(soon, {255, 255, 255, 255}), 30) << c.variant << ": no flash";
        break;
    }
    EXPECT_LE(channel_gap(swatch_at(c.variant, "1.5"), after), 2) << c.variant << ": never rests on the new hue";
  }
}

TEST(GallerySurfaces, TheFrostedPanelBlursTheMovingPictureBehindIt) {
  const StoryRun r = run("Zarn/Surfaces/Materials and blur", "");
  ASSERT_TRUE(r.picture);
  const Box scene = box_of(r.tree, "blur-scene"), panel = box_of(r.tree, "blur-panel");
  ASSERT_GT(panel.w, 0);
  // Below the panel's label, across its width, the stripes' edges are soft; beside the panel,
  // on the same row, they are sharp.
  const float y = panel.y + panel.h * 0.8f;
  EXPECT_LT(sharpest_step(*r.picture, panel.x + 4, panel.x + panel.w - 4, y), 40);
  EXPECT_GT(sharpest_step(*r.picture, scene.x + 2, panel.x - 2, y), 100);
  EXPECT_TRUE(keyed(r.tree, "material-panel"));
  EXPECT_TRUE(keyed(r.tree, "effect-slot"));
}

// The stripes' offset loop slides them sideways by a share of their own width: between two
// moments the row beside the panel is the same picture moved right, by about 20 points at the
// scale of 1. With motion reduced the story keeps them still and the two moments are alike.
TEST(GallerySurfaces, TheStripesSlideAlongTheirOffsetLoopUnlessMotionIsReduced) {
  struct Case {
    std::string name, script;
    const char* first;  // the earlier moment; the later is at 1.6 s
    int least, most;    // the shift found, in pixels
  };
  const std::vector<Case> cases = {
      {"moving", "", "0.1", 12, 30},
      // Switched off, a loop eases out within half a second and then keeps still.
      {"reduced", R"({"type": "click", "key": "playground-reduce-motion", "t": 0.05})", "0.8", 0,
       0},
  };
  for (const Case& c : cases) {
    auto at = [&](const char* seconds) {
      StoryRunOptions o;
      o.extra = {"--at", seconds};
      o.end = 1.8;
      return run("Zarn/Surfaces/Materials and blur", c.script, o);
    };
    const StoryRun a = at(c.first), b = at("1.6");
    ASSERT_TRUE(a.picture && b.picture) << c.name;
    const Box scene = box_of(a.tree, "blur-scene"), panel = box_of(a.tree, "blur-panel");
    ASSERT_GT(panel.x - scene.x, 40) << c.name << ": room beside the panel";
    const float y = panel.y + panel.h * 0.8f;
    // The shift that makes the later row match the earlier one best, left of the panel: the
    // share of differing pixels over the columns both rows show there.
    const float left = scene.x + 2, right = panel.x - 2;
    int best = 0;
    double fewest = 2;
    for (int s = -30; s <= 30; ++s) {
      size_t differing = 0, columns = 0;
      const float from = std::max(left, left - float(s)), to = std::min(right, right - float(s));
      for (float x = from; x < to; x += 1, ++columns)
        differing += channel_gap(pixel(*a.picture, x, y), pixel(*b.picture, x + float(s), y)) > 8;
      const double share = columns >= 20 ? double(differing) / double(columns) : 2;
      if (share < fewest) fewest = share, best = s;
    }
    EXPECT_GE(best, c.least) << c.name;
    EXPECT_LE(best, c.most) << c.name;
    EXPECT_LT(fewest, 0.1) << c.name << ": the row moved whole";
  }
}

// A field at half opacity with its text selected: drawn as one layer, the letters cover the
// selection and the whole fades, so their cores are the text's grey; piece by piece, the orange
// selection shows through them.
TEST(GallerySurfaces, AFadedFieldDrawnAsOneLayerKeepsItsSelectionBehindItsLetters) {
  const std::string select = R"({"type": "click", "key": "faded-field", "t": 0.2}, )"
                             R"({"type": "key", "name": "A", "ctrl": true, "t": 0.3})";
  auto letter_core = [&](const std::string& variant) {
    const StoryRun r = run("Zarn/Surfaces/Faded field", select, {.extra = {"--variant", variant}, .end = 0.8});
    EXPECT_TRUE(r.picture) << variant;
    if (!r.picture) return std::array<uint8_t, 4>{};
    const Box b = box_of(r.tree, "faded-field");
    EXPECT_GT(b.w, 0) << variant;
    // The commonest pixel with every channel bright: the glyphs' cores (the half-faded orange
    // of the selection has a dark blue channel).
    std::map<std::array<uint8_t, 4>, int> seen;
    for (float y = b.y; y < b.y + b.h; ++y)
      for (float x = b.x; x < b.x + b.w; ++x)
        if (const auto p = pixel(*r.picture, x, y); std::min({p[0], p[1], p[2]}) > 100) ++seen[p];
    std::array<uint8_t, 4> best{};
    int most = 0;
    for (const auto& [p, n] : seen)
      if (n > most) most = n, best = p;
    EXPECT_GT(most, 50) << variant << ": no letters drawn";
    return best;
  };
  const auto one = letter_core("One layer"), pieces = letter_core("Piece by piece");
  EXPECT_LT(std::abs(int(one[0]) - int(one[2])), 12) << "grey letters over the selection";
  EXPECT_GT(int(pieces[0]) - int(pieces[2]), 24) << "the selection shows through the letters";
}

TEST(GallerySurfaces, AVideoWithoutADecoderShowsItsPlaceholderAndSaysWhy) {
  const StoryRun r = run("Zarn/Surfaces/Video", "");
  const json* video = keyed(r.tree, "video-screen");
  ASSERT_TRUE(video && video->contains("video")) << "the tree writes the player's state";
  EXPECT_EQ((*video)["video"]["state"], "failed");
  EXPECT_EQ((*video)["video"]["error"], "video playback isn't supported on this platform yet");
  EXPECT_EQ((*video)["video"]["kind"], "video");
  ASSERT_TRUE(r.picture);
  const Box b = box_of(r.tree, "video-screen");
  const auto grey = pixel(*r.picture, b.x + b.w / 2, b.y + b.h / 2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(grey[i], 70, 2) << "channel " << i;
}

TEST(GallerySurfaces, TheNativeSurfaceShowsTheGradientTheStoryPushes) {
  const StoryRun r = run("Zarn/Surfaces/Native surface", "");
  ASSERT_TRUE(r.picture);
  const Box b = box_of(r.tree, "surface-screen");
  ASSERT_GT(b.w, 0);
  const auto a = pixel(*r.picture, b.x + b.w * 0.1f, b.y + b.h * 0.5f);
  const auto z = pixel(*r.picture, b.x + b.w * 0.6f, b.y + b.h * 0.5f);
  EXPECT_GT(channel_gap(a, z), 40) << "the picture varies across the surface";
  EXPECT_GT(int(a[0]) + a[1] + a[2], 60) << "the surface is filled, not the box's black";
}

// The story's producer is told where the surface was painted, and told again when a wider
// window moves it.
TEST(GallerySurfaces, TheNativeSurfacesProducerHearsWhereItWasPaintedAndWhereItMoved) {
  for (const char* size : {"1000x600", "1300x600"}) {
    const StoryRun r = run("Zarn/Surfaces/Native surface", "", {.extra = {"--size", size}, .whole_window = false, .snap = false});
    const Box b = box_of(r.tree, "surface-screen");
    ASSERT_GT(b.w, 0) << size;
    const std::string want = "Placed at " + std::to_string(std::lround(b.x)) + ", " + std::to_string(std::lround(b.y)) +
                             ", " + std::to_string(std::lround(b.w)) + " × " + std::to_string(std::lround(b.h));
    EXPECT_EQ(text_under(r.tree, "surface-placed"), want) << size;
  }
}

// The story listens for its surface's reports: with every frame written out, the run waits for
// each frame's pixels, so the GPU's times of the frames come back within the run and keep
// coming after the eight slots the renderer leases at once.
TEST(GallerySurfaces, TheNativeSurfaceStoryShowsHowLongTheGpuDrewItsFrames) {
  TempDir frames;
  const StoryRun r = run("Zarn/Surfaces/Native surface", "",
                         {.extra = {"--frames", "30", "--out", frames.path.string()}, .whole_window = false, .snap = false, .env = ""});
  const std::string shown = text_under(r.tree, "surface-gpu-time");
  const std::regex timed(R"(Drawn on the GPU in (\d+\.\d\d) ms, (\d+) frames timed)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(shown, m, timed)) << shown;
  EXPECT_GT(std::stoi(m[2].str()), 8) << shown;
  EXPECT_LT(std::stod(m[1].str()), 10000.0) << "ticks read as seconds: " << shown;
  const StoryRun first = run("Zarn/Surfaces/Native surface", "",
                             {.extra = {"--frames", "1", "--out", frames.path.string()}, .whole_window = false, .snap = false, .env = ""});
  EXPECT_EQ(text_under(first.tree, "surface-gpu-time"), "Not timed on the GPU yet");
}

// The lowest row border in the column at `x` between y0 and y1: the rows' lines are faint.
int lowest_line(const Picture& p, float x, float y0, float y1) {
  int found = -1;
  for (float y = y0; y < y1; y += 1) {
    const auto c = pixel(p, x, y);
    if (c[0] > 40 && c[0] < 80) found = int(y);
  }
  return found;
}

// Rows are added at the end of a list that keeps to its end: the new row grows in over several
// frames, and the rows above slide up with it until they stand one row higher on the same grid.
TEST(GallerySurfaces, AnAddedRowGrowsInFrameByFrame) {
  TempDir frames;
  const StoryRun r = run("Zarn/Surfaces/Growing rows", R"({"type": "click", "key": "grow-add", "t": 0.3})",
                         {.extra = {"--frames", "40", "--start", "0.25", "--out", frames.path.string()},
                          .end = 1.2,
                          .whole_window = false,
                          .snap = false});
  EXPECT_NE(text_under(r.tree, "grow-window").find(" of 41 built"), std::string::npos) << text_under(r.tree, "grow-window");
  const Box view = box_of(r.tree, "grow-viewport");
  ASSERT_GT(view.h, 0);
  std::vector<int> lines;
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", i);
    const std::optional<Picture> f = vantorell_test::read_png(frames.path / name);
    ASSERT_TRUE(f) << name;
    lines.push_back(lowest_line(*f, view.x + 10, view.y, view.y + view.h - 1));
  }
  std::vector<int> distinct = lines;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_GE(distinct.size(), 4u) << "the rows move over several frames";
  EXPECT_EQ(lines.back(), lines.front()) << "and settle one row up, on the same lines";
}

// A desktop entry and its icon in a data home of the test's own.
struct IconHome {
  TempDir dir;
  IconHome() {
    fs::create_directories(dir.path / "applications");
    fs::create_directories(dir.path / "icons/hicolor/48x48/apps");
    std::ofstream(dir.path / "applications/gallery-test-app.desktop")
        << "[Desktop Entry]\nName=Gallery test\nIcon=gallery-test-app.png\n";
    write_icon(dir.path / "icons/hicolor/48x48/apps/gallery-test-app.png");
  }
  // A 48 × 48 magenta square.
  static void write_icon(const fs::path& path) {
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    p.width = 48;
    p.height = 48;
    p.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px;
    for (int i = 0; i < 48 * 48; ++i) px.insert(px.end(), {220, 40, 160, 255});
    ASSERT_TRUE(png_image_write_to_file(&p, path.c_str(), 0, px.data(), 0, nullptr));
  }
};

TEST(GalleryPictures, AnAppIconIsFoundByItsIdAndAnUnknownIdShowsTheFallback) {
  const IconHome home;
  struct Case {
    std::string id, caption;
    bool picture;
  };
  const std::vector<Case> cases = {
      {"gallery-test-app", "gallery-test-app", true},
      {"no-such-app", "No desktop entry no-such-app", false},
      {"../applications/gallery-test-app", "Not a desktop entry id: ../applications/gallery-test-app", false},
  };
  for (const Case& c : cases) {
    const std::string script = R"({"type": "click", "key": "app-icon-id", "t": 0.1},
                                  {"type": "key", "name": "a", "ctrl": true, "t": 0.15},
                                  {"type": "type", "text": ")" + c.id + R"(", "t": 0.2})";
    const StoryRun r = run("Zarn/Pictures/App icon", script,
                           {.end = 1.2, .env = "XDG_DATA_HOME=" + home.dir.path.string() + " "});
    EXPECT_EQ(text_under(r.tree, "app-icon-caption"), c.caption) << c.id;
    EXPECT_EQ(keyed(r.tree, "app-icon-fallback") != nullptr, !c.picture) << c.id;
    ASSERT_TRUE(r.picture) << c.id;
    const Box b = box_of(r.tree, "app-icon-picture");
    const auto mid = pixel(*r.picture, b.x + b.w / 2, b.y + b.h / 2);
    if (c.picture) {
      EXPECT_NEAR(mid[0], 220, 3) << c.id;
      EXPECT_NEAR(mid[1], 40, 3) << c.id;
      EXPECT_NEAR(mid[2], 160, 3) << c.id;
    } else {
      EXPECT_GT(channel_gap(mid, {220, 40, 160, 255}), 60) << c.id << ": no icon drawn";
    }
  }
}

TEST(GalleryPictures, TheIconHookSubstitutesTheFallbackDrawing) {
  const std::string id = R"({"type": "click", "key": "app-icon-id", "t": 0.1},
                            {"type": "key", "name": "a", "ctrl": true, "t": 0.15},
                            {"type": "type", "text": "none-here", "t": 0.2})";
  const StoryRun plain = run("Zarn/Pictures/App icon", id);
  const StoryRun swapped = run("Zarn/Pictures/App icon", id + R"(, {"type": "click", "key": "app-icon-substitute", "t": 0.4})");
  EXPECT_EQ(text_under(swapped.tree, "app-icon-substitute"), "Keep the fallback");
  const Box a = box_of(plain.tree, "app-icon-fallback"), b = box_of(swapped.tree, "app-icon-fallback");
  EXPECT_GT(a.w, 0);
  EXPECT_NEAR(b.w, a.w * 0.75f, 0.5f) << "the substituted drawing comes a quarter smaller";
}

TEST(GalleryGestures, PinchesControlWheelsTurnsAndDoubleTapsZoomTheirPicture) {
  struct Case {
    std::string name, script, shown;
    double scale;
  };
  const std::string pinch = R"({"type": "magnify", "key": "zoom-picture", "delta": 0.25, "phase": "moved", "t": 0.2})";
  const std::vector<Case> cases = {
      {"at_rest", "", "Shown at 320 × 240", 1.0},
      {"pinch", pinch, "Shown at 400 × 300", 1.25},
      {"control_wheel", R"({"type": "wheel", "key": "zoom-picture", "dy": -50, "ctrl": true, "t": 0.2})",
       "Shown at 400 × 300", 1.25},
      {"double_tap_resets", pinch + R"(, {"type": "smart-magnify", "key": "zoom-picture", "t": 0.5})",
       "Shown at 320 × 240", 1.0},
  };
  for (const Case& c : cases) {
    const StoryRun r = run("Zarn/Gestures/Zoomable picture", c.script, {.end = 1.2});
    EXPECT_EQ(text_under(r.tree, "zoom-shown"), c.shown) << c.name;
    const json* pic = keyed(r.tree, "zoom-picture");
    ASSERT_TRUE(pic) << c.name;
    EXPECT_NEAR(double((*pic)["scale"]), c.scale, 0.001) << c.name;
    EXPECT_EQ(text_under(r.tree, "zoom-visible"), "Visible") << c.name;
  }
  // A plain wheel scrolls the page instead, and the frame's place follows.
  const StoryRun wheel = run("Zarn/Gestures/Zoomable picture",
                             R"({"type": "wheel", "key": "zoom-picture", "dy": -40, "t": 0.2})", {.end = 1.2});
  EXPECT_EQ(text_under(wheel.tree, "zoom-shown"), "Shown at 320 × 240");
  const StoryRun rest = run("Zarn/Gestures/Zoomable picture", "", {.end = 1.2});
  EXPECT_NE(text_under(wheel.tree, "zoom-placed"), text_under(rest.tree, "zoom-placed"));
  // A rotation turns the picture: its drawn box grows around the turned corners.
  const StoryRun turned = run("Zarn/Gestures/Zoomable picture",
                              R"({"type": "rotate", "key": "zoom-picture", "degrees": 30, "phase": "moved", "t": 0.2})",
                              {.end = 1.2});
  EXPECT_NE(text_under(turned.tree, "zoom-shown"), "Shown at 320 × 240");
}

TEST(GalleryGestures, ScrolledToItsEndThePageHidesThePictureAndSaysSo) {
  const StoryRun r = run("Zarn/Gestures/Zoomable picture",
                         R"({"type": "scroll", "key": "zoom-page", "dy": -4000, "dur": 0.3, "t": 0.2})", {.end = 1.5});
  EXPECT_EQ(text_under(r.tree, "zoom-visible"), "Hidden");
  EXPECT_EQ(text_under(r.tree, "zoom-end"), "At the end");
}

}  // namespace
}  // namespace vantorell::app_gallery_surfaces_test
