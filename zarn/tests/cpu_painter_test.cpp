#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cpu_frames.h"
#include "cpu_scene.h"
#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/painter.h"

namespace zarn::cpu_boot::cpu_painter_test {
namespace {

using test::box;

const std::string kData = std::string(TEST_SOURCE_DIR) + "/tests/data/cpu_raster/";

struct Target {
  uint32_t w, h;
  size_t stride;
  std::vector<uint8_t> px;
  Target(uint32_t width, uint32_t height, size_t stride_bytes = 0)
      : w(width), h(height), stride(stride_bytes ? stride_bytes : size_t{width} * 4), px(stride * height, 0) {}
  FramePixels pixels() { return {px.data(), px.size(), stride, w, h}; }
  // The frame's rows without the stride's padding, B, G, R, A.
  std::vector<uint8_t> rows() const {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y) out.insert(out.end(), px.begin() + y * stride, px.begin() + y * stride + w * 4);
    return out;
  }
};

CpuFrame frame_of(const std::vector<Instance>& s, uint32_t w, uint32_t h, Vec4 clear = {1, 1, 1, 1}) {
  CpuFrame f;
  f.instances = s;
  f.width = w;
  f.height = h;
  f.clear_colour = clear;
  return f;
}

const PaintReport& report(const PaintOutcome& o) {
  EXPECT_TRUE(std::holds_alternative<PaintReport>(o))
      << "refused: " << (std::holds_alternative<NeedsGpu>(o) ? needs_gpu_name(std::get<NeedsGpu>(o)) : "");
  static const PaintReport none;
  return std::holds_alternative<PaintReport>(o) ? std::get<PaintReport>(o) : none;
}

// A fresh painter's full paint of the frame.
std::vector<uint8_t> full_paint(const CpuFrame& f, size_t stride = 0) {
  CpuPainter p = start_painting_pool(1);
  Target t(f.width, f.height, stride);
  report(cpu_paint_frame(p, f, t.pixels()));
  return t.rows();
}

TEST(CpuPainter, EveryKindMatchesItsGoldenWithOneOrSixThreads) {
  test::TestFrame fx = test::every_kind_frame();
  const CpuFrame f = fx.frame();
  CpuPainter one = start_painting_pool(1), six = start_painting_pool(6);
  Target a(f.width, f.height), b(f.width, f.height);
  const PaintReport ra = report(cpu_paint_frame(one, f, a.pixels()));
  report(cpu_paint_frame(six, f, b.pixels()));
  ASSERT_EQ(a.px, b.px) << "1 and 6 painting threads differ";
  EXPECT_EQ(ra.dirty_tiles, ra.tiles);
  EXPECT_GT(ra.glyph_px, 0u);
  EXPECT_GT(ra.blur_ns, 0u);

  const Image img = bgra_to_image(a.px, f.width, f.height);
  ASSERT_TRUE(write_png(std::string(TEST_BINARY_DIR) + "/cpu_every_kind.png", img).ok());
  const std::string golden = kData + "every_kind.png";
  if (std::getenv("ZARN_UPDATE_GOLDENS") != nullptr) {
    ASSERT_TRUE(write_png(golden, img).ok());
  }
  Result<Image> want = read_png(golden);
  ASSERT_TRUE(want.ok()) << want.error();
  ASSERT_EQ(want->width, img.width);
  ASSERT_EQ(want->height, img.height);
  uint64_t off = 0;
  for (size_t i = 0; i < img.rgba.size(); ++i) off += std::abs(int(img.rgba[i]) - int(want->rgba[i])) > 1;
  EXPECT_EQ(off, 0u) << "channels off by more than 1 from the golden picture";

  auto rgba = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &img.rgba[(size_t{y} * img.width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // The half-opacity layer: its boxes' overlap is blue over white once, at half strength.
  const int blue_half = int(std::lround(0.88f * 255 * 0.5f + 255 * 0.5f));
  EXPECT_NEAR(rgba(40, 330)[2], blue_half, 1);
  EXPECT_EQ(rgba(110, 332), (std::array<int, 4>{255, 255, 255, 255})) << "inside the layer's hole";
  EXPECT_EQ(rgba(1, 380), (std::array<int, 4>{255, 255, 255, 255})) << "the clear colour";
}

TEST(CpuPainter, RefusalTable) {
  struct Case {
    const char* what;
    std::function<void(CpuFrame&, std::vector<Instance>&)> change;
    NeedsGpu want;
  };
  Instance begin = box(0, 0, 32, 32, {0, 0, 0, 0.5f}, 8);
  begin.params.w = 0;
  Instance end;
  end.params.y = 9;
  Instance outline = box(0, 0, 8, 8, {0, 0, 0, 1}, 2);
  outline.radii.w = 1;
  const Case cases[] = {
      {"blending in linear light", [](CpuFrame& f, auto&) { f.settings.linear_blend = false; }, NeedsGpu::LinearBlend},
      {"native surfaces", [](CpuFrame& f, auto&) { f.settings.native_surfaces = true; }, NeedsGpu::NativeSurface},
      {"ray-coverage text", [](CpuFrame& f, auto&) { f.settings.text_mode = 5; }, NeedsGpu::SlugText},
      {"a blurred layer",
       [&](CpuFrame&, auto& s) {
         Instance b = begin;
         b.params.z = 2;
         s = {b, end};
       },
       NeedsGpu::LayerBlur},
      {"a turned layer",
       [&](CpuFrame&, auto& s) {
         Instance b = begin;
         b.border.y = 0.3f;
         s = {b, end};
       },
       NeedsGpu::TurnedLayer},
      {"a backdrop inside a layer",
       [&](CpuFrame&, auto& s) { s = {begin, box(0, 0, 10, 10, {0, 0, 0, 1}, 13), end}; }, NeedsGpu::BackdropBlur},
      {"live effects",
       [](CpuFrame& f, auto& s) {
         f.settings.live_effects = true;
         s = {box(0, 0, 8, 8, {0, 0, 0, 1}, 12)};
       },
       NeedsGpu::Effect},
      {"an outline glyph without outline records", [&](CpuFrame&, auto& s) { s = {outline}; }, NeedsGpu::OutlineGlyph},
      {"an outline glyph in ray mode",
       [&](CpuFrame& f, auto& s) {
         static const OutlineSnapshot empty;
         f.outlines = &empty;
         Instance o = outline;
         o.border.w = 1;
         s = {o};
       },
       NeedsGpu::OutlineGlyph},
      {"kind 14", [](CpuFrame&, auto& s) { s = {box(0, 0, 8, 8, {0, 0, 0, 1}, 14)}; }, NeedsGpu::UnknownKind},
      {"kind 2.5", [](CpuFrame&, auto& s) { s = {box(0, 0, 8, 8, {0, 0, 0, 1}, 2.5f)}; }, NeedsGpu::UnknownKind},
      {"kind -1", [](CpuFrame&, auto& s) { s = {box(0, 0, 8, 8, {0, 0, 0, 1}, -1)}; }, NeedsGpu::UnknownKind},
      {"a NaN kind", [](CpuFrame&, auto& s) { s = {box(0, 0, 8, 8, {0, 0, 0, 1}, NAN)}; }, NeedsGpu::UnknownKind},
      // The first reason in the frame wins: the layer's blur comes before the unknown kind.
      {"two reasons",
       [&](CpuFrame&, auto& s) {
         Instance b = begin;
         b.params.z = 2;
         s = {b, box(0, 0, 8, 8, {0, 0, 0, 1}, 14), end};
       },
       NeedsGpu::LayerBlur},
  };
  const std::vector<Instance> base = {box(4, 4, 20, 20, {1, 0, 0, 1})};
  for (const Case& c : cases) {
    CpuPainter p = start_painting_pool(1);
    Target t(64, 32);
    const CpuFrame good = frame_of(base, 64, 32);
    report(cpu_paint_frame(p, good, t.pixels()));
    const std::vector<uint8_t> painted = t.px;
    std::vector<Instance> s = base;
    CpuFrame f = good;
    c.change(f, s);
    f.instances = s;
    const PaintOutcome o = cpu_paint_frame(p, f, t.pixels());
    ASSERT_TRUE(std::holds_alternative<NeedsGpu>(o)) << c.what;
    EXPECT_EQ(std::get<NeedsGpu>(o), c.want) << c.what;
    EXPECT_EQ(t.px, painted) << c.what << ": a refused frame writes nothing";
    // The painter still remembers the frame it painted: the same frame again is unchanged.
    const PaintReport again = report(cpu_paint_frame(p, good, t.pixels()));
    EXPECT_EQ(again.dirty_tiles, 0u) << c.what;
    EXPECT_TRUE(again.rects.empty()) << c.what;
  }
}

TEST(CpuPainter, TargetsThatCannotHoldTheFrame) {
  const std::vector<Instance> s = {box(4, 4, 20, 20, {1, 0, 0, 1})};
  const CpuFrame f = frame_of(s, 64, 32);
  CpuPainter p = start_painting_pool(1);
  std::vector<uint8_t> buf(64 * 32 * 4);
  struct Case {
    const char* what;
    FramePixels target;
  } cases[] = {
      {"another width", {buf.data(), buf.size(), 63 * 4, 63, 32}},
      {"another height", {buf.data(), buf.size(), 64 * 4, 64, 31}},
      {"a stride under a row", {buf.data(), buf.size(), 64 * 4 - 1, 64, 32}},
      {"one byte short", {buf.data(), buf.size() - 1, 64 * 4, 64, 32}},
      // 2^31 × 31 + 256 wraps to a small number in 32 bits: the check must not.
      {"a stride whose size wraps in 32 bits", {buf.data(), buf.size(), size_t{1} << 31, 64, 32}},
  };
  for (const Case& c : cases) {
    const PaintOutcome o = cpu_paint_frame(p, f, c.target);
    ASSERT_TRUE(std::holds_alternative<NeedsGpu>(o)) << c.what;
    EXPECT_EQ(std::get<NeedsGpu>(o), NeedsGpu::Target) << c.what;
  }
  // A frame of no pixels fits an empty target and paints nothing.
  const CpuFrame empty = frame_of(s, 0, 0);
  const PaintReport r = report(cpu_paint_frame(p, empty, {nullptr, 0, 0, 0, 0}));
  EXPECT_EQ(r.tiles, 0u);
  EXPECT_EQ(r.dirty_tiles, 0u);
  EXPECT_TRUE(r.rects.empty());
}

TEST(CpuPainter, UnchangedFramesAndTheClearColour) {
  const std::vector<Instance> s = {box(4, 4, 100, 50, {1, 0, 0, 1}), box(120, 10, 30, 30, {0, 0, 1, 0.5f})};
  CpuPainter p = start_painting_pool(1);
  Target t(160, 64);
  const PaintReport first = report(cpu_paint_frame(p, frame_of(s, 160, 64), t.pixels()));
  EXPECT_EQ(first.dirty_tiles, first.tiles);
  ASSERT_EQ(first.rects.size(), 1u);
  EXPECT_EQ(first.rects[0], (DamageRect{0, 0, 160, 64}));

  // The same frame again: nothing is painted, so a pixel changed behind the painter's back stays.
  t.px[0] = 7;
  const PaintReport same = report(cpu_paint_frame(p, frame_of(s, 160, 64), t.pixels()));
  EXPECT_EQ(same.dirty_tiles, 0u);
  EXPECT_TRUE(same.rects.empty());
  EXPECT_EQ(same.tiles, first.tiles);
  EXPECT_EQ(t.px[0], 7);

  // Only the clear colour changes: every uncovered pixel takes it.
  const CpuFrame grey = frame_of(s, 160, 64, {0.5f, 0.5f, 0.5f, 1});
  const PaintReport recoloured = report(cpu_paint_frame(p, grey, t.pixels()));
  EXPECT_GT(recoloured.dirty_tiles, 0u);
  EXPECT_EQ(t.rows(), full_paint(grey));
}

TEST(CpuPainter, SecondFrameDamageRectangles) {
  // 256 × 128: 4 × 4 tiles. A small box moves from tile 5 to tile 6; a box under tile 15 changes
  // colour; the large background box grows by 10 rows under tiles whose keys are its colour.
  std::vector<Instance> s = {box(0, 0, 256, 100, {0.9f, 0.9f, 0.9f, 1}), box(70, 36, 20, 20, {1, 0, 0, 1}),
                             box(200, 100, 40, 20, {0, 1, 0, 1})};
  CpuPainter p = start_painting_pool(1);
  Target t(256, 128);
  report(cpu_paint_frame(p, frame_of(s, 256, 128), t.pixels()));
  s[1].rect.x = 140;
  s[2].fill = {0, 0, 1, 1};
  s[0].rect.w = 110;
  const CpuFrame next = frame_of(s, 256, 128);
  const PaintReport r = report(cpu_paint_frame(p, next, t.pixels()));
  // Tiles 5 and 6 (row 1, columns 1 and 2) join into one run; tiles 12 to 15 hold the
  // background's moving bottom edge (rows 100 to 110) and the recoloured box.
  const std::vector<DamageRect> want = {{64, 32, 192, 64}, {0, 96, 256, 128}};
  EXPECT_EQ(r.rects, want);
  EXPECT_EQ(r.dirty_tiles, 6u);
  EXPECT_EQ(t.rows(), full_paint(next));
}

TEST(CpuPainter, BandWindowEdgesNeverLeaveStalePixels) {
  // A large band box paints only its window; moving the window's edge inside a tile that stays
  // inside the box must repaint that tile.
  Instance band = box(0, 0, 256, 128, {0.2f, 0.4f, 0.8f, 1});
  band.uv = {0, 0, -100, 128};
  std::vector<Instance> s = {band};
  CpuPainter p = start_painting_pool(1);
  Target t(256, 128);
  report(cpu_paint_frame(p, frame_of(s, 256, 128), t.pixels()));
  for (float right : {140.0f, 180.0f, 90.0f, 250.0f}) {
    s[0].uv.z = -right;
    const CpuFrame f = frame_of(s, 256, 128);
    report(cpu_paint_frame(p, f, t.pixels()));
    ASSERT_EQ(t.rows(), full_paint(f)) << "window right edge " << right;
  }
}

TEST(CpuPainter, SizeAndStrideChanges) {
  const std::vector<Instance> s = {box(5, 5, 300, 60, {0.3f, 0.6f, 0.2f, 1}), box(20, 20, 10, 10, {1, 0, 0, 1})};
  CpuPainter p = start_painting_pool(1);
  Target small(100, 64), wide(130, 64);
  report(cpu_paint_frame(p, frame_of(s, 100, 64), small.pixels()));
  // Widening: the painter is told the buffer changed and paints every tile.
  forget_painted_frame(p);
  const PaintReport grown = report(cpu_paint_frame(p, frame_of(s, 130, 64), wide.pixels()));
  EXPECT_EQ(grown.dirty_tiles, grown.tiles);
  EXPECT_EQ(wide.rows(), full_paint(frame_of(s, 130, 64)));

  // The same buffer at another width (its stride kept): tile column 0 is whole in both frames
  // and keeps its pixels; columns 1 and 2 are partial in one of them and repaint.
  CpuPainter q = start_painting_pool(1);
  Target shared(130, 64, 130 * 4);
  FramePixels narrow{shared.px.data(), shared.px.size(), 130 * 4, 100, 64};
  report(cpu_paint_frame(q, frame_of(s, 100, 64), narrow));
  const PaintReport widened = report(cpu_paint_frame(q, frame_of(s, 130, 64), shared.pixels()));
  EXPECT_EQ(widened.dirty_tiles, 4u);  // columns 1 and 2 of both tile rows
  EXPECT_EQ(shared.rows(), full_paint(frame_of(s, 130, 64)));

  // Another stride forgets every tile.
  Target strided(130, 64, 130 * 4 + 16);
  const PaintReport restrided = report(cpu_paint_frame(q, frame_of(s, 130, 64), strided.pixels()));
  EXPECT_EQ(restrided.dirty_tiles, restrided.tiles);
}

// The painter's incremental frames against full repaints, over a random walk of changes:
// moves, colour changes, resizes, picture changes and kind changes among boxes, shadows,
// glyphs, pictures, layers and a backdrop.
TEST(CpuPainter, RandomChangesPaintLikeFullRepaints) {
  std::mt19937 rng(20240521);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  test::TestFrame fx = test::every_kind_frame();
  const uint32_t w = 320, h = 384;
  std::vector<Instance> base = fx.stream;
  CpuPainter p = start_painting_pool(3);
  Target t(w, h);
  for (int step = 0; step < 60; ++step) {
    std::vector<Instance>& s = fx.stream;
    const int changes = 1 + int(rng() % 4);
    for (int c = 0; c < changes; ++c) {
      Instance& in = s[rng() % s.size()];
      const float kind = in.params.y;
      if (kind == 8.0f || kind == 9.0f) continue;  // keep the scopes balanced
      switch (rng() % 5) {
        case 0:  // move
          in.rect.x += std::round(uni(-24, 24));
          in.rect.y += std::round(uni(-24, 24)) + (rng() % 2 ? 0.5f : 0.0f);
          break;
        case 1:  // recolour
          in.fill = {uni(0, 0.5f), uni(0, 0.5f), uni(0, 0.5f), 0.5f + uni(0, 0.5f)};
          in.fill.x *= in.fill.w;
          break;
        case 2:  // resize
          in.rect.z = std::max(1.0f, in.rect.z + uni(-12, 12));
          in.rect.w = std::max(1.0f, in.rect.w + uni(-12, 12));
          break;
        case 3: {  // a picture's texels change, rows and all
          ImageAtlasPage& page = fx.images[rng() % fx.images.size()];
          const size_t at = (rng() % (page.pixels.size() / 4)) * 4;
          page.pixels[at] = uint8_t(rng());
          page.pixels[at + 3] = uint8_t(128 + rng() % 128);
          break;
        }
        default:  // the clear colour
          fx.clear = {uni(0.5f, 1), uni(0.5f, 1), uni(0.5f, 1), 1};
          break;
      }
    }
    CpuFrame f = fx.frame();
    // Pictures report their rewritten rows; a frame without changes reports none.
    std::vector<CpuImage> images(f.images.begin(), f.images.end());
    for (CpuImage& im : images) im = {im.pixels, im.row_length, 1, 0, 4};
    f.images = images;
    const PaintOutcome o = cpu_paint_frame(p, f, t.pixels());
    ASSERT_TRUE(std::holds_alternative<PaintReport>(o)) << "step " << step;
    ASSERT_EQ(t.rows(), full_paint(f)) << "step " << step;
  }
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_painter_test
