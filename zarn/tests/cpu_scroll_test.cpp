// Scrolled and recoloured frames on the CPU painter: moved pixels and recoloured tiles give
// the picture a full repaint gives, over random sequences and in the cases at the edges.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu_frames.h"
#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/render/cpu_boot/recolour.h"
#include "zarn/src/render/cpu_boot/scroll.h"

namespace zarn::cpu_boot::cpu_scroll_test {
namespace {

using test::box;

struct Target {
  uint32_t w, h;
  std::vector<uint8_t> px;
  Target(uint32_t width, uint32_t height) : w(width), h(height), px(size_t{width} * height * 4, 0) {}
  FramePixels pixels() { return {px.data(), px.size(), size_t{w} * 4, w, h}; }
};

const PaintReport& report(const PaintOutcome& o) {
  EXPECT_TRUE(std::holds_alternative<PaintReport>(o))
      << "refused: " << (std::holds_alternative<NeedsGpu>(o) ? needs_gpu_name(std::get<NeedsGpu>(o)) : "");
  static const PaintReport none;
  return std::holds_alternative<PaintReport>(o) ? std::get<PaintReport>(o) : none;
}

std::vector<uint8_t> full_paint(const CpuFrame& f) {
  CpuPainter p = start_painting_pool(1);
  Target t(f.width, f.height);
  report(cpu_paint_frame(p, f, t.pixels()));
  return t.px;
}

constexpr uint32_t kW = 256, kH = 320;
const Vec4 kViewport{0, 32, 256, 288};

Instance clipped(Instance in, const Vec4& clip = kViewport) {
  in.clip = clip;
  return in;
}

Instance glyph(float x, float y, float u, Vec4 fill) {
  Instance g = box(x, y, 16, 12, fill, 2);
  g.uv = {u, 0, 0, 0};
  return g;
}

Instance picture(float x, float y, uint32_t page) {
  Instance i = box(x, y, 24, 24, {0, 0, 0, 1}, 7);
  i.uv = {0, 0, 4, 4};
  i.params.x = float(page);
  return i;
}

// A list in a viewport under a fixed header: rows of a rounded box, a soft shadow, three
// glyphs and now and then a picture, all clipped to the viewport and scrolled by `scroll`.
struct ListScene {
  test::TestFrame fx = test::every_kind_frame();  // its glyph texels and pictures
  std::vector<Vec4> row_fills;
  float scroll = 0;
  uint32_t rows = 30;

  ListScene() {
    fx.width = kW;
    fx.height = kH;
    for (uint32_t i = 0; i < rows; ++i) {
      const float a = i % 3 == 0 ? 0.6f : 1.0f;
      row_fills.push_back({0.2f * a, (0.3f + 0.02f * float(i)) * a, 0.7f * a, a});
    }
  }

  void build() {
    std::vector<Instance>& s = fx.stream;
    s.clear();
    s.push_back(box(0, 0, kW, kH, {0.95f, 0.95f, 0.97f, 1}));
    for (uint32_t i = 0; i < rows; ++i) {
      const float y = 40 + float(i) * 28 - scroll;
      Instance shadow = box(8, y + 2, 240, 24, {0, 0, 0, 0.3f}, 1);
      shadow.params.z = 2;
      s.push_back(clipped(shadow));
      Instance row = box(8, y, 240, 24, row_fills[i]);
      row.radii = {4, 4, 4, 4};
      s.push_back(clipped(row));
      for (int g = 0; g < 3; ++g) s.push_back(clipped(glyph(16 + 24 * float(g), y + 6, g == 2 ? 0 : 0, {0, 0, 0, 1})));
      if (i % 5 == 0) s.push_back(clipped(picture(210, y, i % 2)));
    }
    s.push_back(box(0, 0, kW, 32, {0.1f, 0.2f, 0.5f, 1}));
    s.push_back(box(0, 288, kW, 32, {0.1f, 0.2f, 0.5f, 1}));
  }
};

// Pure scrolls, fractional scrolls, recolours, picture changes and mixes of them: every frame
// the kept target equals a fresh painter's full repaint, moves happen and recolours take their path.
TEST(CpuScroll, RandomScrollsAndRecoloursPaintLikeFullRepaints) {
  std::mt19937 rng(6502);
  ListScene scene;
  scene.build();
  CpuPainter p = start_painting_pool(3);
  Target t(kW, kH);
  report(cpu_paint_frame(p, scene.fx.frame(), t.pixels()));
  int moves = 0, recolours = 0;
  for (int step = 0; step < 80; ++step) {
    const uint32_t what = rng() % 6;
    bool images_changed = false;
    if (what <= 2) {  // scroll by whole pixels, up or down, inside the list
      float dy = float(int(rng() % 81) - 40);
      if (dy == 0) dy = 8;
      scene.scroll = std::clamp(scene.scroll + dy, 0.0f, 600.0f);
    } else if (what == 3) {
      scene.scroll = std::clamp(scene.scroll + 10.5f, 0.0f, 600.0f);
    } else if (what == 4) {  // recolour a few rows
      for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) {
        Vec4& f = scene.row_fills[rng() % scene.rows];
        const float a = f.w;
        f = {float(rng() % 100) / 100 * a, float(rng() % 100) / 100 * a, float(rng() % 100) / 100 * a, a};
      }
    } else {  // a picture's texels change (and with it, sometimes, a scroll)
      ImageAtlasPage& page = scene.fx.images[rng() % 2];
      page.pixels[(rng() % 16) * 4] = uint8_t(rng());
      images_changed = true;
      if (rng() % 2) scene.scroll = std::clamp(scene.scroll + 24, 0.0f, 600.0f);
    }
    scene.build();
    CpuFrame f = scene.fx.frame();
    std::vector<CpuImage> images(f.images.begin(), f.images.end());
    if (images_changed)
      for (CpuImage& im : images) im = {im.pixels, im.row_length, 1, 0, 4};
    f.images = images;
    const PaintReport r = report(cpu_paint_frame(p, f, t.pixels()));
    ASSERT_EQ(t.px, full_paint(f)) << "step " << step << " kind " << what;
    if (r.scrolled) {
      ++moves;
      EXPECT_LT(r.dirty_tiles, r.tiles) << "a move that repaints everything is dropped";
    }
    if (!p.changed_instances.empty()) {
      ++recolours;
      EXPECT_EQ(r.bin_ns, 0u);
    }
  }
  EXPECT_GT(moves, 10);
  EXPECT_GT(recolours, 5);
}

// Colour-only edits over the fixture of every kind: whatever the path, the picture is the
// full repaint's; edits of the colours a kind may change stay on the recolour path.
TEST(CpuScroll, RandomRecoloursOfEveryKindPaintLikeFullRepaints) {
  std::mt19937 rng(1989);
  test::TestFrame fx = test::every_kind_frame();
  CpuPainter p = start_painting_pool(2);
  Target t(fx.width, fx.height);
  report(cpu_paint_frame(p, fx.frame(), t.pixels()));
  int taken = 0;
  for (int step = 0; step < 50; ++step) {
    for (int k = 0, n = 1 + int(rng() % 5); k < n; ++k) {
      Instance& in = fx.stream[rng() % fx.stream.size()];
      const float a = in.fill.w;
      in.fill = {in.fill.x * 0.5f, float(rng() % 100) / 100 * a, in.fill.z, a};
      if (rng() % 3 == 0) in.border.x *= 0.5f;
      if (rng() % 4 == 0 && in.params.y == 2.0f) in.params.w = 1.2f;
    }
    const CpuFrame f = fx.frame();
    report(cpu_paint_frame(p, f, t.pixels()));
    ASSERT_EQ(t.px, full_paint(f)) << "step " << step;
    if (!p.changed_instances.empty()) ++taken;
  }
  EXPECT_GT(taken, 25);
}

// A list of `moving` boxes in the viewport over `still` unmoved ones, scrolled by dy.
struct Rows {
  std::vector<Instance> s;
  Rows(uint32_t moving, float dy, uint32_t still = 0) {
    s.push_back(box(0, 0, kW, kH, {1, 1, 1, 1}));
    // Rows of their own colours: identical records would match their neighbours' old places.
    for (uint32_t i = 0; i < moving; ++i)
      s.push_back(clipped(box(8, 40 + float(i) * 30 + dy, 200, 20, {0.1f, 0.05f * float(i), 0.3f, 1})));
    for (uint32_t i = 0; i < still; ++i)
      s.push_back(clipped(box(220, 40 + float(i) * 30, 30, 20, {0.8f, 0.05f * float(i), 0.1f, 1})));
  }
  CpuFrame frame() {
    CpuFrame f;
    f.instances = s;
    f.width = kW;
    f.height = kH;
    return f;
  }
};

struct ScrollCase {
  std::string name;
  uint32_t moving;
  float dy;
  uint32_t still;
  bool moved;
};

TEST(CpuScroll, WhichListsMove) {
  const std::vector<ScrollCase> cases = {
      {"eight boxes 40 px down", 8, 40, 0, true},
      {"eight boxes 40 px up", 8, -40, 0, true},
      {"seven boxes", 7, 40, 0, false},
      {"a shift of 10.5 px", 8, 10.5f, 0, false},
      {"as many boxes stay as move", 8, 40, 8, false},
      {"more move than stay", 8, 40, 7, true},
  };
  for (const ScrollCase& c : cases) {
    Rows before(c.moving, 0, c.still), after(c.moving, c.dy, c.still);
    CpuPainter p = start_painting_pool(2);
    Target t(kW, kH);
    report(cpu_paint_frame(p, before.frame(), t.pixels()));
    const PaintReport r = report(cpu_paint_frame(p, after.frame(), t.pixels()));
    EXPECT_EQ(r.scrolled.has_value(), c.moved) << c.name;
    EXPECT_EQ(t.px, full_paint(after.frame())) << c.name;
    if (r.scrolled) {
      EXPECT_EQ(r.scrolled->dy, int32_t(c.dy)) << c.name;
      EXPECT_EQ(r.scrolled->x0, 0u);
      EXPECT_EQ(r.scrolled->x1, kW);
      // The rows holding both the old and the moved content of the viewport (32 to 288).
      const uint32_t lo = c.dy > 0 ? 32 + uint32_t(c.dy) : 32, hi = c.dy > 0 ? 288 : 288 - uint32_t(-c.dy);
      EXPECT_EQ(r.scrolled->y0, lo) << c.name;
      EXPECT_EQ(r.scrolled->y1, hi) << c.name;
      EXPECT_LT(r.dirty_tiles, r.tiles);
      bool region_in_rects = false;
      for (const DamageRect& d : r.rects)
        region_in_rects |= d.x0 <= r.scrolled->x0 && d.y0 <= r.scrolled->y0 && d.x1 >= r.scrolled->x1 && d.y1 >= r.scrolled->y1;
      EXPECT_TRUE(region_in_rects) << c.name;
    }
  }
}

TEST(CpuScroll, FewDirtyTilesNeverTryAMove) {
  // Eight small boxes inside two tile columns of one tile row move by 2 px: fewer than 16 tiles change.
  std::vector<Instance> a = {box(0, 0, kW, kH, {1, 1, 1, 1})}, b = a;
  for (int i = 0; i < 8; ++i) {
    a.push_back(clipped(box(4 + 12 * float(i), 100, 8, 8, {0, 0, 1, 1})));
    b.push_back(clipped(box(4 + 12 * float(i), 102, 8, 8, {0, 0, 1, 1})));
  }
  CpuFrame fa, fb;
  fa.instances = a;
  fb.instances = b;
  fa.width = fb.width = kW;
  fa.height = fb.height = kH;
  CpuPainter p = start_painting_pool(1);
  Target t(kW, kH);
  report(cpu_paint_frame(p, fa, t.pixels()));
  const PaintReport r = report(cpu_paint_frame(p, fb, t.pixels()));
  EXPECT_FALSE(r.scrolled);
  EXPECT_LT(r.dirty_tiles, 16u);
  EXPECT_EQ(t.px, full_paint(fb));
}

// The proof of single tiles: what keeps a tile from being moved.
TEST(CpuScroll, TilesThatCannotBeMoved) {
  test::TestFrame fx = test::every_kind_frame();
  auto prove = [&](std::vector<Instance> last, std::vector<Instance> now, int32_t dy, uint32_t t,
                   std::vector<CpuImage> images = {}) {
    CpuFrame f;
    f.instances = now;
    f.width = kW;
    f.height = kH;
    f.images = images;
    const TileBins bins = bin_instances(now, kW, kH), last_bins = bin_instances(last, kW, kH);
    ScrollInputs in;
    in.frame = &f;
    in.bins = &bins;
    in.last = last;
    in.last_bins = &last_bins;
    return scroll_tile_movable(in, dy, t);
  };
  const Instance ground = box(0, 0, kW, kH, {1, 1, 1, 1});
  const Instance row = clipped(box(8, 100, 200, 20, {0, 0.5f, 0, 1}));
  Instance moved_row = row;
  moved_row.rect.y += 16;
  // Tile 4 × 4 = 16 (rows 128–160, columns 0–64) holds the moved row's lower part.
  const uint32_t tile = 4 * 4 + 0;
  EXPECT_TRUE(prove({ground, row}, {ground, moved_row}, 16, tile)) << "a box moved over a plain ground";
  EXPECT_FALSE(prove({ground, row}, {ground, moved_row}, 16, 0)) << "source rows above the frame";
  EXPECT_FALSE(prove({ground, row}, {ground, moved_row}, -16, 9 * 4)) << "source rows below the frame";

  Instance stroke = clipped(box(10, 120, 40, 4, {0, 0, 0, 1}, 5));
  Instance moved_stroke = stroke;
  moved_stroke.rect.y += 16;
  EXPECT_FALSE(prove({ground, row, stroke}, {ground, moved_row, moved_stroke}, 16, tile)) << "a stroke segment";

  // A tile that gains an instance does not pair up.
  EXPECT_FALSE(prove({ground, row}, {ground, moved_row, clipped(box(20, 140, 10, 10, {1, 0, 0, 1}))}, 16, tile));

  // A picture moved along whose rows were rewritten shows other pixels.
  Instance pic = clipped(picture(20, 110, 0));
  Instance moved_pic = pic;
  moved_pic.rect.y += 16;
  std::vector<CpuImage> still_images, rewritten;
  for (const ImageAtlasPage& page : fx.images) {
    still_images.push_back({page.pixels, page.width, 0, 0, 0});
    rewritten.push_back({page.pixels, page.width, 1, 1, 2});
  }
  EXPECT_TRUE(prove({ground, row, pic}, {ground, moved_row, moved_pic}, 16, tile, still_images));
  EXPECT_FALSE(prove({ground, row, pic}, {ground, moved_row, moved_pic}, 16, tile, rewritten));

  // An unmoved shadow: only where both proof rows lie 4 × 6 + 0 + 1 = 25 px inside it.
  Instance shade = box(0, 0, kW, 200, {0, 0, 0, 0.2f}, 1);
  shade.params.z = 4;
  const Instance row_in = clipped(box(8, 64, 200, 20, {0, 0.5f, 0, 1}));
  Instance row_in_moved = row_in;
  row_in_moved.rect.y += 8;
  // Tile row 2 (64–96) with dy 8 proves rows 56–96: inside 25..175.
  EXPECT_TRUE(prove({ground, shade, row_in}, {ground, shade, row_in_moved}, 8, 2 * 4));
  // Tile row 5 (160–192) proves rows 152–192, past 175.
  Instance low = clipped(box(8, 160, 200, 20, {0, 0.5f, 0, 1}));
  Instance low_moved = low;
  low_moved.rect.y += 8;
  EXPECT_FALSE(prove({ground, shade, low}, {ground, shade, low_moved}, 8, 5 * 4));
}

TEST(CpuRecolour, WhatStaysOnThePath) {
  const std::vector<uint8_t> atlas(size_t{2048} * test::kAtlasRows, 200);
  const std::vector<std::span<const uint8_t>> pages = {std::span<const uint8_t>(atlas)};
  struct Case {
    std::string name;
    std::function<void(std::vector<Instance>&)> edit;
    bool recoloured;
  };
  auto base = [] {
    std::vector<Instance> s = {box(0, 0, kW, kH, {1, 1, 1, 1})};
    for (int i = 0; i < 300; ++i) s.push_back(box(float(i % 16) * 16, 40 + float(i / 16) * 12, 12, 8, {0, 0, 0.5f, 0.5f}));
    s.push_back(box(100, 10, 60, 20, {0.2f, 0.2f, 0.8f, 1}));  // the button, opaque
    Instance g = box(20, 290, 16, 12, {0, 0, 0, 1}, 2);
    s.push_back(g);
    return s;
  };
  const std::vector<Case> cases = {
      {"one button's fill", [](auto& s) { s[301].fill = {0.8f, 0.2f, 0.2f, 1}; }, true},
      {"257 fills", [](auto& s) { for (int i = 1; i <= 257; ++i) s[i].fill.x = 0.25f; }, false},
      {"256 fills", [](auto& s) { for (int i = 1; i <= 256; ++i) s[i].fill.x = 0.25f; }, true},
      {"opaque to translucent", [](auto& s) { s[301].fill = {0.1f, 0.1f, 0.4f, 0.5f}; }, false},
      {"translucent 0.5 to 0.7", [](auto& s) { s[1].fill = {0, 0, 0.7f, 0.7f}; }, true},
      {"a glyph's colour and gamma", [](auto& s) { s[302].fill = {0.5f, 0, 0, 1}; s[302].params.w = 1.4f; }, true},
      {"a glyph moved by a pixel", [](auto& s) { s[302].rect.x += 1; }, false},
      {"a box's border colour", [](auto& s) { s[301].border = {0, 0, 0, 1}; }, true},
      {"a box's radius", [](auto& s) { s[301].radii.x = 3; }, false},
  };
  for (const Case& c : cases) {
    std::vector<Instance> before = base(), after = base();
    c.edit(after);
    CpuFrame fa, fb;
    fa.instances = before;
    fb.instances = after;
    fa.width = fb.width = kW;
    fa.height = fb.height = kH;
    fa.atlas_pages = fb.atlas_pages = pages;
    CpuPainter p = start_painting_pool(2);
    Target t(kW, kH);
    report(cpu_paint_frame(p, fa, t.pixels()));
    const PaintReport r = report(cpu_paint_frame(p, fb, t.pixels()));
    EXPECT_EQ(!p.changed_instances.empty(), c.recoloured) << c.name;
    EXPECT_EQ(t.px, full_paint(fb)) << c.name;
    if (c.recoloured) {
      EXPECT_EQ(r.bin_ns, 0u) << c.name;
      EXPECT_FALSE(r.scrolled);
    }
    if (c.name == "one button's fill") {
      // Columns 1 and 2 of tile row 0: the button lies at 100–160 × 10–30.
      EXPECT_EQ(r.dirty_tiles, 2u);
      ASSERT_EQ(r.rects.size(), 1u);
      EXPECT_EQ(r.rects[0], (DamageRect{64, 0, 192, 32}));
    }
  }
}

TEST(CpuRecolour, APictureRewrittenOutsideItsRowsAndAnEmptyChange) {
  test::TestFrame fx = test::every_kind_frame();
  CpuPainter p = start_painting_pool(1);
  Target t(fx.width, fx.height);
  report(cpu_paint_frame(p, fx.frame(), t.pixels()));
  // The fixture's pictures sample rows 0–4 of their 4-row pages; rows 6 to 8 lie outside.
  CpuFrame f = fx.frame();
  std::vector<CpuImage> images(f.images.begin(), f.images.end());
  for (CpuImage& im : images) im = {im.pixels, im.row_length, 1, 6, 8};
  f.images = images;
  const PaintReport r = report(cpu_paint_frame(p, f, t.pixels()));
  EXPECT_EQ(r.dirty_tiles, 0u);
  EXPECT_EQ(r.threads, 0u);
  EXPECT_TRUE(r.rects.empty());
  EXPECT_EQ(r.bin_ns, 0u);

  // The clear colour is part of the precondition: a new one takes the full path.
  test::TestFrame other = test::every_kind_frame();
  other.clear = {0.5f, 0.5f, 0.5f, 1};
  const CpuFrame g = other.frame();
  report(cpu_paint_frame(p, g, t.pixels()));
  EXPECT_TRUE(p.changed_instances.empty());
  EXPECT_EQ(t.px, full_paint(g));
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_scroll_test
