// Strips, snapshot crops and the traffic-light overlay over synthetic frames, checked by pixel
// in the PNG files they write (ZARN_TEST_DUMP_DIR keeps a copy to look at).
#include <gtest/gtest.h>

#include <cmath>

#include "zarn/src/tooling/crop.h"
#include "zarn/src/tooling/outputs.h"
#include "zarn/src/tooling/png_file.h"
#include "zarn/src/tooling/strip.h"
#include "zarn/src/tooling/traffic_lights.h"
#include "zarn/tests/image_test_util.h"
#include "zarn/tests/tooling_picture_util.h"

namespace zarn::tooling_pictures_test {
namespace {

using testing::coordinate_frame;
using testing::pixel;
using testing::read_png;
using testing::solid_frame;
using Px = std::array<uint8_t, 4>;

// Fill colour expected wherever no region or tile covers the picture: gaps, the space beside
// narrower regions, and unused grid cells.
constexpr Px kGrey = {128, 128, 128, 255};

// Runs the flags through the real scanner, so the crop tests depend on how the command line is
// parsed. A refusal is recorded as a failure and default arguments come back, because gtest's
// fatal assertions cannot be used in a function that returns a value.
ToolingArgs options(const std::vector<std::string>& a) {
  ToolingScan s = scan_tooling_argv(a);
  if (auto* p = std::get_if<ParsedTooling>(&s)) return p->args;
  ADD_FAILURE() << "refused: " << ::testing::PrintToString(a);
  return {};
}

// A frame of an animation: a dark ground with a white 8 × 8 square that moves right with k.
RgbaPicture animation_frame(uint32_t w, uint32_t h, uint32_t k) {
  // The blue channel identifies the frame: 40 for k = 0, 120 for k = 4. It would wrap past 255
  // from k = 11 on.
  RgbaPicture f = solid_frame(w, h, {20, 30, uint8_t(40 + 20 * k), 255});
  // The square covers rows 4 to 11 and starts at column 4 + 6k, so frame 4 has it at columns 28 to
  // 35. Columns beyond the frame are cut off, and alpha keeps its 255.
  for (uint32_t y = 4; y < 12; ++y)
    for (uint32_t x = 4 + 6 * k; x < 12 + 6 * k && x < w; ++x)
      for (int c = 0; c < 3; ++c) f.rgba[(size_t(y) * w + x) * 4 + c] = 255;
  return f;
}

TEST(Strip, RectanglesRoundEachEdgeOnItsOwn) {
  const motion::Rect rects[] = {
      {0.3f, 0.3f, 0.3f, 0.3f}, {0.6f, 1.5f, 0.6f, 2.5f}, {-3, 5e9f, 10, 10}};
  // Position and size are rounded separately, halves going up: 1.5 gives 2 and 2.5 gives 3. In the
  // second rectangle a width of 0.6 becomes 1, though rounding the right edge at 1.2 would have
  // left a width of 0. Negative positions clamp to 0 and huge ones to the largest 32-bit value.
  EXPECT_EQ(strip_rects_px(rects, 1),
            (std::vector<PixelRect>{{0, 0, 0, 0}, {1, 2, 1, 3}, {0, UINT32_MAX, 10, 10}}));
  // The gap is 4 points times the scale, rounded: 4 × 1.5 = 6, while 4 × 0.1 = 0.4 leaves no gap
  // at all.
  EXPECT_EQ(strip_gap_px(2), 8u);
  EXPECT_EQ(strip_gap_px(1.5f), 6u);
  EXPECT_EQ(strip_gap_px(0.1f), 0u);
}

TEST(Strip, TwoRegionsStackLeftAlignedOverGrey) {
  const RgbaPicture f = coordinate_frame(240, 120);
  const motion::Rect pts[] = {{0, 0, 100, 20}, {0, 40, 60, 10}};
  // At scale 2 the regions become 200 × 40 at row 0 and 120 × 20 at row 80. The widest one sets
  // the tile's width.
  const std::vector<PixelRect> rects = strip_rects_px(pts, 2);
  Result<RgbaPicture> tile = strip_tile(f.rgba, f.width, f.height, rects, strip_gap_px(2));
  ASSERT_TRUE(tile.ok()) << tile.error();
  EXPECT_EQ(tile->width, 200u);
  EXPECT_EQ(tile->height, 68u) << "40 + 8 + 20";
  EXPECT_EQ(pixel(*tile, 199, 39), (Px{199, 39, 0, 255})) << "first region, last pixel";
  EXPECT_EQ(pixel(*tile, 0, 40), kGrey) << "the gap";
  EXPECT_EQ(pixel(*tile, 0, 48), (Px{0, 80, 0, 255})) << "second region from frame row 80";
  // Tile row 67 is row 19 of the second region, which starts at 40 + 8 = 48, so it shows frame row
  // 80 + 19 = 99.
  EXPECT_EQ(pixel(*tile, 119, 67), (Px{119, 99, 0, 255}));
  EXPECT_EQ(pixel(*tile, 120, 48), kGrey) << "a narrower region leaves grey on its right";
  // An empty region still adds its gap.
  const PixelRect with_empty[] = {{0, 0, 4, 2}, {0, 0, 0, 0}, {0, 0, 4, 2}};
  EXPECT_EQ(strip_tile(f.rgba, f.width, f.height, with_empty, 8)->height, 2u + 8 + 0 + 8 + 2);
  // Without regions a tile is the frame.
  EXPECT_EQ(strip_tile(f.rgba, f.width, f.height, {}, 8)->rgba, f.rgba);
}

TEST(Strip, RegionsOutsideTheFrameAreRefusedWithoutWrapping) {
  const RgbaPicture f = coordinate_frame(100, 50);
  // x saturates to 4294967295; in 32 bits x + 10 would wrap to 9 and pass.
  const motion::Rect far[] = {{5e9f, 0, 10, 10}};
  // The second and third cases pass the edge by one pixel: 91 + 10 = 101 and 41 + 10 = 51. The
  // last one starts with a valid region, so checking only the first region would miss the bad one.
  const std::vector<PixelRect> cases[] = {strip_rects_px(far, 1),
                                          {{91, 0, 10, 10}},
                                          {{0, 41, 10, 10}},
                                          {{0, 0, 100, 50}, {UINT32_MAX, 0, 2, 1}}};
  for (const auto& rects : cases) {
    Result<RgbaPicture> t = strip_tile(f.rgba, f.width, f.height, rects, 8);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), "--crop outside the frame");
  }
  // A region may touch the right and bottom edges exactly: 90 + 10 = 100 and 40 + 10 = 50.
  EXPECT_TRUE(
      strip_tile(f.rgba, f.width, f.height, std::vector<PixelRect>{{90, 40, 10, 10}}, 8).ok());
}

TEST(Strip, SheetGrid) {
  struct Case {
    size_t tiles;
    uint64_t cols;
    uint32_t w, h;
  };
  // With c columns and r rows a sheet measures 100c + 8(c - 1) by 50r + 8(r - 1). Ten tiles in 4
  // columns need 3 rows, which gives 424 × 166. The column count is capped at the number of tiles,
  // so even the largest 64-bit value makes one row of four.
  const Case cases[] = {
      {10, 4, 424, 166},             // c 4, rows 3
      {3, 10, 3 * 100 + 2 * 8, 50},  // one row of 3
      {1, 10, 100, 50},
      {5, 1, 100, 5 * 50 + 4 * 8},
      {4, UINT64_MAX, 4 * 100 + 3 * 8, 50},
  };
  for (const Case& c : cases) {
    std::vector<RgbaPicture> tiles(c.tiles, solid_frame(100, 50, {1, 2, 3, 255}));
    Result<RgbaPicture> s = strip_sheet(tiles, 8, c.cols);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->width, c.w) << c.tiles << " tiles, cols " << c.cols;
    EXPECT_EQ(s->height, c.h) << c.tiles << " tiles, cols " << c.cols;
  }
  std::vector<RgbaPicture> ten(10, solid_frame(100, 50, {1, 2, 3, 255}));
  Result<RgbaPicture> s = strip_sheet(ten, 8, 4);
  // Cells repeat every 100 + 8 pixels across and 50 + 8 down. Tile 9 lands in column 9 % 4 = 1 and
  // row 9 / 4 = 2.
  EXPECT_EQ(pixel(*s, 1 * 108 + 99, 2 * 58 + 49), (Px{1, 2, 3, 255}))
      << "tile 9 (column 1, row 2), its last pixel";
  EXPECT_EQ(pixel(*s, 2 * 108, 2 * 58), kGrey) << "beside the last tile";
  EXPECT_EQ(pixel(*s, 423, 165), kGrey) << "the last row holds two tiles and grey";
  EXPECT_EQ(pixel(*s, 100, 0), kGrey) << "the gap between tiles";
}

TEST(Strip, AnAnimationSheetReadsBackByPixel) {
  testing::TempDir tmp;
  const uint32_t w = 64, h = 16;
  std::vector<RgbaPicture> tiles;
  // The second region repeats rows 4 to 7 of the first but is half as wide, so each tile has a
  // grey area to the right of its lower part.
  const motion::Rect pts[] = {{0, 0, 32, 8}, {0, 4, 16, 4}};
  const std::vector<PixelRect> rects = strip_rects_px(pts, 1);
  for (uint32_t k = 0; k < 5; ++k) {
    const RgbaPicture f = animation_frame(w, h, k);
    tiles.push_back(*strip_tile(f.rgba, w, h, rects, strip_gap_px(1)));
  }
  // The test does not create the "sheets" folder itself, so write_strip has to make it.
  const std::string path = (tmp.path / "sheets/strip.png").string();
  ASSERT_TRUE(write_strip(path, tiles, strip_gap_px(1), 3).ok());
  testing::keep_picture(path, "tooling_strip");
  EXPECT_TRUE(testing::is_srgb_rgba8(path));
  std::optional<RgbaPicture> sheet = read_png(path);
  ASSERT_TRUE(sheet);
  // Tiles 32 × 16 (8 + 4 gap + 4), three to a row, two rows.
  EXPECT_EQ(sheet->width, 3u * 32 + 2 * 4);
  EXPECT_EQ(sheet->height, 2u * 16 + 4);
  for (uint32_t k = 0; k < 5; ++k) {
    // Steps between tiles are 32 + 4 across and 16 + 4 down. Frame 4, for example, starts at (36,
    // 20).
    const uint32_t tx = (k % 3) * 36, ty = (k / 3) * 20;
    // The square's top left corner is probed, since it stays inside the 32-pixel region even for k
    // = 4, where it sits at column 28.
    EXPECT_EQ(pixel(*sheet, tx + 4 + 6 * k, ty + 4), (Px{255, 255, 255, 255}))
        << "frame " << k << "'s square";
    // Row 0 lies above the square, so the ground colour is visible and its blue value proves which
    // frame this tile came from.
    EXPECT_EQ(pixel(*sheet, tx + 30, ty + 0), (Px{20, 30, uint8_t(40 + 20 * k), 255}))
        << "frame " << k;
    EXPECT_EQ(pixel(*sheet, tx + 20, ty + 12), kGrey) << "beside the narrow region";
  }
  EXPECT_EQ(pixel(*sheet, 2 * 36 + 5, 20 + 5), kGrey) << "no sixth tile";
  // No tiles, no file.
  ASSERT_TRUE(write_strip((tmp.path / "none.png").string(), {}, 4, 3).ok());
  // An empty tile list counts as success, so the missing file is the only sign that nothing was
  // written.
  EXPECT_FALSE(std::filesystem::exists(tmp.path / "none.png"));
}

TEST(Crop, ElementRectanglesInPixels) {
  struct Case {
    motion::Rect frame;
    float scale;
    std::optional<PixelRect> px;
  };
  // Unlike strip regions, element rectangles grow outward to whole pixels. At scale 2 the first
  // one spans 20.5 to 60.5, which becomes 20 to 61, a width of 41. The result is then cut to the
  // 100 × 50 frame, and nothing is returned when no pixel remains. In the last case 3e38 × 2
  // exceeds the float range and still has to end as the full frame.
  const Case cases[] = {
      {{10.25f, 0, 20, 10}, 2, PixelRect{20, 0, 41, 20}},
      {{-5, -5, 10, 10}, 1, PixelRect{0, 0, 5, 5}},         // the visible part
      {{95, 45, 10, 10}, 1, PixelRect{95, 45, 5, 5}},       // cut at the frame's edge
      {{100, 0, 10, 10}, 1, std::nullopt},                  // entirely right of the frame
      {{10, 10, 0, 5}, 1, std::nullopt},                    // empty
      {{-20, 0, 10, 10}, 1, std::nullopt},                  // entirely left
      {{0, 0, 3e38f, 3e38f}, 2, PixelRect{0, 0, 100, 50}},  // the whole frame, saturated
  };
  for (const Case& c : cases)
    EXPECT_EQ(element_pixel_rect(c.frame, c.scale, 100, 50), c.px) << c.frame.x << "," << c.frame.y;
}

TEST(Crop, StageSlotKeys) {
  // After the prefix comes an unsigned 32-bit number with at most one plus sign; 4294967295 is the
  // largest that fits.
  for (const char* k : {"playground-stage-0", "playground-stage-+3", "playground-stage-4294967295"})
    EXPECT_TRUE(is_stage_slot_key(k)) << k;
  // These fail for having no digits, a letter, a value one too large, a lone plus, a minus sign, a
  // trailing space, text before the prefix, and a doubled plus.
  for (const char* k : {"playground-stage-", "playground-stage-x", "playground-stage-4294967296",
                        "playground-stage-+", "playground-stage--1", "playground-stage-1 ",
                        "xplayground-stage-1", "playground-stage-++1"})
    EXPECT_FALSE(is_stage_slot_key(k)) << k;
}

// A window: a title outside the stage, the stage slot with a card, and a second "title" inside
// the stage.
std::vector<ToolElement> playground_window() {
  std::vector<ToolElement> e;
  // The second to last value is the parent's index in this vector: none for the root, 0 for its
  // children, 2 for what lies on the stage. Inserting or reordering elements means renumbering
  // these. The final flag marks an element as excluded from matching.
  e.push_back({std::nullopt, "root", "group", {0, 0, 100, 50}, 1, std::nullopt, false});
  e.push_back({"title", "root/title", "text", {2, 2, 20, 5}, 1, 0, false});
  e.push_back({"playground-stage-1", "root/stage", "group", {40, 10, 50, 30}, 1, 0, false});
  // The fractional width makes the outward rounding visible: the card ends at 55.25, so its crop
  // reaches 56 and is 11 pixels wide.
  e.push_back({"card", "root/stage/card", "group", {45, 15, 10.25f, 10}, 1, 2, false});
  e.push_back({"title", "root/stage/title", "text", {60, 20, 20, 5}, 1, 2, false});
  e.push_back({"ghost", "root/stage/ghost", "group", {60, 30, 5, 5}, 1, 2, true});
  e.push_back({std::nullopt, "root/stage/unkeyed", "group", {70, 30, 10, 5}, 1, 2, false});
  return e;
}

TEST(Crop, SnapshotCropResolution) {
  const std::vector<ToolElement> window = playground_window();
  std::vector<ToolElement> plain = window;
  // Only the root and the outer title stay. Cutting the whole tail also removes the elements whose
  // parent index pointed at the stage.
  plain.erase(plain.begin() + 2, plain.end());  // no stage slot
  struct Case {
    const char* what;
    const std::vector<ToolElement>* elements;
    std::vector<std::string> args;
    // An empty crop without a refusal means that the snapshot keeps the whole window.
    std::optional<PixelRect> crop;
    // When set, the call has to fail with exactly this text and the crop above is not looked at.
    const char* refusal;
  };
  const Case cases[] = {
      {"no crop asked", &window, {"--snap", "s"}, std::nullopt, nullptr},
      {"the playground's stage",
       &window,
       {"--snap", "s", "--playground"},
       PixelRect{40, 10, 50, 30},
       nullptr},
      {"the whole window",
       &window,
       {"--snap", "s", "--playground", "--whole-window"},
       std::nullopt,
       nullptr},
      {"a key on the stage",
       &window,
       {"--snap", "s", "--playground", "--crop", "card"},
       PixelRect{45, 15, 11, 10},
       nullptr},
      {"the stage's element wins over an earlier one outside",
       &window,
       {"--snap", "s", "--playground", "--crop", "title"},
       PixelRect{60, 20, 20, 5},
       nullptr},
      {"outside the playground the first in tree order",
       &window,
       {"--snap", "s", "--crop", "title"},
       PixelRect{2, 2, 20, 5},
       nullptr},
      {"by path",
       &window,
       {"--snap", "s", "--playground", "--crop", "root/stage/unkeyed"},
       PixelRect{70, 30, 10, 5},
       nullptr},
      {"--whole-window searches everywhere",
       &window,
       {"--snap", "s", "--playground", "--whole-window", "--crop", "title"},
       PixelRect{2, 2, 20, 5},
       nullptr},
      {"nothing on the stage",
       &window,
       {"--snap", "s", "--playground", "--crop", "nope"},
       std::nullopt,
       "--crop nope: no element on the playground's stage has that key or path; --whole-window "
       "searches the whole "
       "window"},
      {"excluded elements never match",
       &window,
       {"--snap", "s", "--crop", "ghost"},
       std::nullopt,
       "--crop ghost: no element has that key or path"},
      {"a story without a stage searches the window",
       &plain,
       {"--snap", "s", "--playground", "--crop", "nope"},
       std::nullopt,
       "--crop nope: no element has that key or path"},
      {"a story without a stage and no key",
       &plain,
       {"--snap", "s", "--playground"},
       std::nullopt,
       nullptr},
  };
  for (const Case& c : cases) {
    // Scale 1 and a 100 × 50 frame keep points equal to pixels, so the expected crops can be
    // compared directly with the element frames.
    Result<std::optional<PixelRect>> r =
        resolve_snapshot_crop(*c.elements, options(c.args), 1, 100, 50);
    if (c.refusal) {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.refusal) << c.what;
    } else {
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
      EXPECT_EQ(*r, c.crop) << c.what;
    }
  }
  std::vector<ToolElement> off = window;
  // Moves the outer title past the right edge of the 100-pixel frame. It is still the first match
  // in tree order, and the refusal shows that the search does not go on to the visible "title" on
  // the stage.
  off[1].frame = {120, 0, 10, 10};
  Result<std::optional<PixelRect>> outside =
      resolve_snapshot_crop(off, options({"--snap", "s", "--crop", "title"}), 1, 100, 50);
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error(), "--crop title: the element is empty or outside the frame");
  // An empty stage slot leaves the snapshot whole, and says nothing.
  off[2].frame = {40, 10, 0, 30};
  // The stage crop is implied by the playground and was not asked for by key, so an empty slot is
  // no error here, whereas the explicit key above was refused.
  Result<std::optional<PixelRect>> empty_stage =
      resolve_snapshot_crop(off, options({"--snap", "s", "--playground"}), 1, 100, 50);
  ASSERT_TRUE(empty_stage.ok());
  EXPECT_EQ(*empty_stage, std::nullopt);
}

TEST(Crop, TheCroppedSnapshotIsTheRectanglesPixels) {
  testing::TempDir tmp;
  const RgbaPicture f = coordinate_frame(100, 50);
  const PixelRect r{20, 5, 41, 20};
  const FrameBytes cut = crop_pixels(f.rgba, f.width, r);
  // The cut is tightly packed with 4 bytes per pixel and no row padding, which lets it be compared
  // whole with the decoded PNG below.
  ASSERT_EQ(cut.size(), 41u * 20 * 4);

  FrameRecorder recorder(100, 50);
  OutputContext o;
  o.width = 100;
  o.height = 50;
  o.snap = (tmp.path / "snap/s.png").string();
  o.snapshot_crop = r;
  ASSERT_FALSE(dispatch_frame_outputs(o, recorder, CapturedFrame{0, false, false, true, f.rgba}));
  // No background writer was started, so the file is complete when the call returns and can be
  // read back at once.
  EXPECT_FALSE(recorder.png) << "a cropped snapshot is written on the run's thread";
  testing::keep_picture(*o.snap, "tooling_crop");
  EXPECT_TRUE(testing::is_srgb_rgba8(*o.snap));
  std::optional<RgbaPicture> png = read_png(*o.snap);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 41u);
  EXPECT_EQ(png->height, 20u);
  EXPECT_EQ(png->rgba, cut);
  // The frame's colours encode positions, so the first pixel must show the crop's origin (20, 5)
  // and the last one (20 + 40, 5 + 19) = (60, 24).
  EXPECT_EQ(pixel(*png, 0, 0), (Px{20, 5, 0, 255}));
  EXPECT_EQ(pixel(*png, 40, 19), (Px{60, 24, 0, 255}));
}

TEST(TrafficLights, CirclesAndOutlineAtTheDefaultPlace) {
  testing::TempDir tmp;
  RgbaPicture f = solid_frame(160, 60, {0, 0, 0, 255});
  // Without a position the buttons take their default place. Layout is in points and is doubled
  // here by the scale of 2.
  draw_traffic_lights(f.rgba, f.width, f.height, 2, traffic_light_buttons(std::nullopt));
  const std::string path = (tmp.path / "lights.png").string();
  ASSERT_TRUE(write_png_file(path, f).ok());
  testing::keep_picture(path, "tooling_traffic_lights");
  std::optional<RgbaPicture> png = read_png(path);
  ASSERT_TRUE(png);
  // Centres (28, 26), (74, 26), (120, 26) pixels, radius 14.
  EXPECT_EQ(pixel(*png, 28, 26), (Px{255, 95, 87, 255}));
  EXPECT_EQ(pixel(*png, 74, 26), (Px{254, 188, 46, 255}));
  EXPECT_EQ(pixel(*png, 120, 26), (Px{40, 200, 64, 255}));
  EXPECT_EQ(pixel(*png, 28, 13), (Px{255, 95, 87, 255})) << "near the top of the red circle";
  // Coverage is measured from pixel centres. The point (28.5, 12.5) lies about 13.51 from the
  // circle's centre, so with radius 14 roughly 14 - 13.51 + 0.5 = 0.99 of the colour is applied,
  // and red 255 becomes 253.
  EXPECT_EQ(pixel(*png, 28, 12), (Px{253, 94, 86, 255})) << "its anti-aliased top row";
  EXPECT_EQ(pixel(*png, 28, 10), (Px{0, 0, 0, 255})) << "above it";
  EXPECT_EQ(pixel(*png, 51, 26), (Px{0, 0, 0, 255})) << "between red and yellow";
  // The outline from (6, 4) to (142, 48); corners are blended twice.
  EXPECT_EQ(pixel(*png, 70, 4), (Px{0, 160, 204, 255}));
  EXPECT_EQ(pixel(*png, 6, 30), (Px{0, 160, 204, 255}));
  EXPECT_EQ(pixel(*png, 142, 30), (Px{0, 160, 204, 255}));
  EXPECT_EQ(pixel(*png, 70, 48), (Px{0, 160, 204, 255}));
  // One blend over black leaves 160 and 204, which is 80% of 200 and 255. At a corner two sides
  // meet and the same blend runs again: 160 + 0.8 × 40 = 192, and 204 + 0.8 × 51 = 244.8, stored
  // as 245.
  EXPECT_EQ(pixel(*png, 6, 4), (Px{0, 192, 245, 255}));
  EXPECT_EQ(pixel(*png, 142, 48), (Px{0, 192, 245, 255}));
  // The outline includes both of its end coordinates, so column 6 and column 142 are drawn while 5
  // and 143 stay black.
  EXPECT_EQ(pixel(*png, 5, 4), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*png, 143, 30), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*png, 7, 5), (Px{0, 0, 0, 255})) << "one pixel wide";
}

TEST(TrafficLights, EdgesPositionsSmallFramesAndAlpha) {
  // A position of (7.25, 6.25) at scale 2 puts the red centre at (28.5, 26.5): pixel (42, 26) lies
  // exactly on the edge and gets half the colour.
  RgbaPicture f = solid_frame(160, 60, {100, 100, 100, 0});
  draw_traffic_lights(f.rgba, f.width, f.height, 2,
                      traffic_light_buttons(motion::Vec2{7.25f, 6.25f}));
  // Half the way from the grey ground to the red (255, 95, 87), rounded up: 177.5 gives 178, 97.5
  // gives 98 and 93.5 gives 94.
  EXPECT_EQ(pixel(f, 42, 26), (Px{178, 98, 94, 0}));
  // Starts at the first alpha byte and steps one pixel at a time. The fatal assertion stops at the
  // first mismatch instead of reporting thousands of them.
  for (size_t i = 3; i < f.rgba.size(); i += 4) ASSERT_EQ(f.rgba[i], 0) << "alpha never changes";

  // (20, 10) moves everything by (13, 4) points from the default.
  RgbaPicture moved = solid_frame(200, 80, {0, 0, 0, 255});
  draw_traffic_lights(moved.rgba, moved.width, moved.height, 2,
                      traffic_light_buttons(motion::Vec2{20, 10}));
  // The default position is (7, 6), and the difference of (13, 4) points is (26, 8) pixels at
  // scale 2. The circles and the outline have to shift together.
  EXPECT_EQ(pixel(moved, 28 + 26, 26 + 8), (Px{255, 95, 87, 255}));
  EXPECT_EQ(pixel(moved, 6 + 26, 4 + 8), (Px{0, 192, 245, 255}));

  // A window narrower than the overlay: what falls outside is skipped.
  RgbaPicture narrow = solid_frame(20, 20, {0, 0, 0, 255});
  draw_traffic_lights(narrow.rgba, narrow.width, narrow.height, 2,
                      traffic_light_buttons(std::nullopt));
  // Only part of the red circle fits into 20 × 20 pixels. This last pixel is about 10.7 from the
  // centre at (28, 26), well within the radius of 14, so it gets the full colour.
  EXPECT_EQ(pixel(narrow, 19, 19), (Px{255, 95, 87, 255}));
  EXPECT_EQ(pixel(narrow, 6, 4), (Px{0, 192, 245, 255}));
  RgbaPicture huge_scale = solid_frame(8, 8, {0, 0, 0, 255});
  // Position times scale is far beyond the float range here. No pixel is compared afterwards: the
  // test only requires that the call returns without writing outside the 8 × 8 buffer.
  draw_traffic_lights(huge_scale.rgba, 8, 8, 1e30f,
                      traffic_light_buttons(motion::Vec2{-1e30f, -1e30f}));
}

TEST(OutputDispatch, ChromeIsOnlyForWindowsWithTrafficLights) {
  FrameRecorder recorder(160, 60);
  testing::TempDir tmp;
  OutputContext o;
  o.width = 160;
  o.height = 60;
  // This flag alone draws nothing; the overlay also needs traffic_lights_over_content, which is
  // still unset for the first dispatch.
  o.chrome = true;
  o.snap = (tmp.path / "s.png").string();
  // A crop of the full frame changes no pixels, but it makes the dispatcher write the file before
  // returning, so it can be read straight away.
  o.snapshot_crop = PixelRect{0, 0, 160, 60};
  const RgbaPicture black = solid_frame(160, 60, {0, 0, 0, 255});
  ASSERT_FALSE(
      dispatch_frame_outputs(o, recorder, CapturedFrame{0, false, false, true, black.rgba}));
  EXPECT_EQ(pixel(*read_png(*o.snap), 28, 26), (Px{0, 0, 0, 255}))
      << "no traffic lights: no overlay";
  // The one setting that differs between the two dispatches. The frame is the same and the second
  // file replaces the first, so the changed pixel comes from this flag.
  o.traffic_lights_over_content = true;
  ASSERT_FALSE(
      dispatch_frame_outputs(o, recorder, CapturedFrame{0, false, false, true, black.rgba}));
  // The context's scale is left at its default, and full red at this pixel matches the layout for
  // scale 2. At scale 1 the red centre would be (14, 13) with radius 7, and the pixel would stay
  // black.
  EXPECT_EQ(pixel(*read_png(*o.snap), 28, 26), (Px{255, 95, 87, 255}));
}

}  // namespace
}  // namespace zarn::tooling_pictures_test
