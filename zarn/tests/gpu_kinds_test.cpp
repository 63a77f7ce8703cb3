// The uber shader's edge cases, one kind at a time, read back from lavapipe: the antialiasing
// ramp, continuous corners, hard clip edges, stroke dots and hairlines, dash counts around a
// ring, hard gradient stops, sRGB image values and layer composites.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "zarn/src/render/image_upload.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"

namespace zarn::render::gpu_kinds_test {
namespace {

using testing::record;
using testing::Rendered;

const Vec4 kWhite{1, 1, 1, 1};

void save(const Rendered& img, const char* name) {
  EXPECT_TRUE(zarn::testing::write_png(std::string(TEST_BINARY_DIR) + "/" + name + ".png", img.px, img.w, img.h));
}

// An edge at x + f covers the pixel it cuts by 1 − f, over exactly one pixel at softness 0.5
// and over 2 × softness pixels beyond it.
TEST(GpuKindEdges, AntialiasingRamp) {
  ZARN_NEED_GPU(ctx);
  struct Case {
    float left, soft;
    std::vector<int> alpha;  // pixels 8 to 13
  } cases[] = {
      {10.0f, 0.5f, {0, 0, 255, 255, 255, 255}},
      {10.25f, 0.5f, {0, 0, 191, 255, 255, 255}},
      {10.5f, 0.5f, {0, 0, 128, 255, 255, 255}},
      {10.75f, 0.5f, {0, 0, 64, 255, 255, 255}},
      // Softness 2: coverage 0.5 − d / 4 over four pixels around the edge.
      {10.0f, 2.0f, {32, 96, 159, 223, 255, 255}},
  };
  std::vector<Instance> s;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Tall boxes cut to one row each, so that only the left edge is near.
    Instance b = record(InstanceKind::Box, {cases[i].left, -40, 40, 100}, kWhite);
    b.params.z = cases[i].soft;
    b.clip = {0, float(i * 2), 64, float(i * 2 + 2)};
    s.push_back(b);
  }
  const Rendered img = testing::render_frame(*ctx, s, 64, 16);
  for (size_t i = 0; i < std::size(cases); ++i)
    for (uint32_t x = 8; x < 14; ++x)
      EXPECT_NEAR(img.at(x, uint32_t(i * 2))[3], cases[i].alpha[x - 8], 1) << "edge at " << cases[i].left
                                                                             << " soft " << cases[i].soft << " x " << x;
}

// A continuous corner leaves the edge 1.52866483 × |r| from the corner, where a round corner
// of the same radius has long been straight: along the top row of a 40 px box with radius 10.
TEST(GpuKindEdges, ContinuousCornerStartsFurtherOut) {
  ZARN_NEED_GPU(ctx);
  const std::vector<Instance> s = {
      [] {
        Instance b = record(InstanceKind::Box, {0, 0, 40, 40}, kWhite);
        b.radii = {-10, -10, -10, -10};
        return b;
      }(),
      [] {
        Instance b = record(InstanceKind::Box, {48, 0, 40, 40}, kWhite);
        b.radii = {10, 10, 10, 10};
        return b;
      }()};
  const Rendered img = testing::render_frame(*ctx, s, 96, 40);
  save(img, "gpu_corners");
  struct Probe {
    uint32_t x;
    int continuous, round;
  } probes[] = {{5, 0, 0}, {6, 73, 96}, {8, 194, 225}, {10, 245, 255}, {12, 253, 255}, {13, 253, 255}, {15, 255, 255},
                {20, 255, 255}};
  for (const Probe& p : probes) {
    EXPECT_NEAR(img.at(p.x, 0)[3], p.continuous, 1) << "continuous at " << p.x;
    EXPECT_NEAR(img.at(48 + p.x, 0)[3], p.round, 1) << "round at " << p.x;
  }
  EXPECT_LT(img.at(13, 0)[3], 255) << "still curving 13.5 px from the corner";
}

// The clip's soft edges: a fade ramps in from the clip edge, an offset cuts the ramp short,
// and an offset byte of 255 makes the edge hard whatever its fade. Rounded clip words: 0 for
// none, a float for one radius, the packed form for four.
TEST(GpuKindEdges, ClipEdgesAndRoundedClips) {
  ZARN_NEED_GPU(ctx);
  struct Edge {
    float fade;
    uint32_t offset_byte;
    int at7, at8, at11, at16;
  } edges[] = {
      {0, 0, 0, 255, 255, 255},      // hard, antialiased at the pixel edge
      {8, 0, 0, 3, 104, 255},        // smoothstep over 8 px
      {-8, 0, 0, 16, 112, 255},      // linear over 8 px
      {8, 128, 0, 152, 252, 255},    // the ramp's origin half its width outside the clip
      {8, 255, 0, 255, 255, 255},    // cut at once: hard
      {-8, 255, 0, 255, 255, 255},
  };
  std::vector<Instance> s;
  for (size_t i = 0; i < std::size(edges); ++i) {
    Instance b = record(InstanceKind::Box, {0, float(i * 2), 32, 2}, kWhite);
    b.clip = {8, float(i * 2), 64, float(i * 2 + 2)};
    b.fade = pack_clip_fade({edges[i].fade, 0, 0, 0}, b.clip, b.clip);
    b.fade.z = edges[i].offset_byte;
    s.push_back(b);
  }
  struct Rounded {
    uint32_t word;
    int top_left, top_right;  // alpha at the two top corner pixels
  } rounded[] = {
      {0, 255, 255},
      {std::bit_cast<uint32_t>(6.0f), 0, 0},
      {pack_clip_radii({0, 0, 16, 16}, {6, 0, 0, 0}), 0, 255},
      {pack_clip_radii({0, 0, 16, 16}, {0, -6, 0, 0}), 255, 0},
  };
  for (size_t i = 0; i < std::size(rounded); ++i) {
    Instance b = record(InstanceKind::Box, {40 + float(i) * 20, 0, 16, 16}, kWhite);
    b.clip = {b.rect.x, 0, b.rect.x + 16, 16};
    b.fade.w = rounded[i].word;
    s.push_back(b);
  }
  const Rendered img = testing::render_frame(*ctx, s, 120, 16);
  save(img, "gpu_clip_edges");
  for (size_t i = 0; i < std::size(edges); ++i) {
    const Edge& e = edges[i];
    const uint32_t y = uint32_t(i * 2);
    EXPECT_EQ(img.at(7, y)[3], e.at7) << i;
    EXPECT_NEAR(img.at(8, y)[3], e.at8, 1) << i;
    EXPECT_NEAR(img.at(11, y)[3], e.at11, 1) << i;
    EXPECT_EQ(img.at(16, y)[3], e.at16) << i;
  }
  for (size_t i = 0; i < std::size(rounded); ++i) {
    const uint32_t x = 40 + uint32_t(i) * 20;
    EXPECT_EQ(img.at(x, 0)[3], rounded[i].top_left) << i;
    EXPECT_EQ(img.at(x + 15, 0)[3], rounded[i].top_right) << i;
    EXPECT_EQ(img.at(x + 8, 8)[3], 255) << i;
  }
}

Instance segment(Vec4 ab, float half_width, bool round) {
  Instance i = record(InstanceKind::StrokeSegment, {0, 0, 32, 16}, kWhite);
  i.radii = ab;
  i.params.x = half_width;
  i.params.z = round ? 1 : 0;
  return i;
}

// A segment of no length is a dot with round caps and nothing with butt caps; a stroke of half
// width 0.25 is one pixel wide at half coverage.
TEST(GpuKindEdges, StrokeDotsAndHairlines) {
  ZARN_NEED_GPU(ctx);
  const Rendered dot = testing::render_frame(*ctx, {segment({8.5f, 8.5f, 8.5f, 8.5f}, 3, true)}, 32, 16);
  EXPECT_EQ(dot.at(8, 8)[3], 255);
  EXPECT_EQ(dot.at(8, 10)[3], 255);
  EXPECT_NEAR(dot.at(8, 11)[3], 128, 1);  // the cap's edge runs through this pixel's centre
  EXPECT_EQ(dot.at(8, 12)[3], 0);
  EXPECT_NEAR(dot.at(10, 10)[3], dot.at(6, 6)[3], 1) << "round";
  const Rendered none = testing::render_frame(*ctx, {segment({8.5f, 8.5f, 8.5f, 8.5f}, 3, false)}, 32, 16);
  EXPECT_EQ(none.px, std::vector<uint8_t>(none.px.size(), 0));

  const Rendered hair = testing::render_frame(*ctx, {segment({2, 4.5f, 12, 4.5f}, 0.25f, false)}, 32, 16);
  for (uint32_t x = 3; x < 12; ++x) {
    EXPECT_NEAR(hair.at(x, 4)[3], 128, 1) << x;
    EXPECT_EQ(hair.at(x, 3)[3], 0) << x;
    EXPECT_EQ(hair.at(x, 5)[3], 0) << x;
  }
}

// A ring 10.4 nominal dash periods long draws exactly 10 periods, stretched to meet at the
// seam: ten dashes of one length all the way round, none doubled across the start.
TEST(GpuKindEdges, DashesFillTheRingInWholePeriods) {
  ZARN_NEED_GPU(ctx);
  const float side = 64, bw = 2;
  const float total = 4 * (side - bw);  // the centre line of a square ring
  Instance ring = record(InstanceKind::DashedBorder, {0, 0, side, side}, kWhite);
  ring.border = kWhite;
  ring.params.x = bw;
  ring.uv = {12, total / 10.4f - 12, 0, 0};
  const Rendered img = testing::render_frame(*ctx, {ring}, 64, 64);
  save(img, "gpu_dashes");
  // The outer row of pixels, clockwise from the top-left corner.
  std::vector<bool> on;
  auto visit = [&](uint32_t x, uint32_t y) { on.push_back(img.at(x, y)[3] >= 128); };
  for (uint32_t x = 0; x < 64; ++x) visit(x, 0);
  for (uint32_t y = 1; y < 64; ++y) visit(63, y);
  for (uint32_t x = 63; x-- > 0;) visit(x, 63);
  for (uint32_t y = 63; --y > 0;) visit(0, y);
  size_t start = 0;
  while (start < on.size() && on[start]) ++start;
  ASSERT_LT(start, on.size());
  std::vector<int> dashes;
  int run = 0;
  for (size_t k = 1; k <= on.size(); ++k) {
    if (on[(start + k) % on.size()]) {
      ++run;
    } else if (run) {
      dashes.push_back(run);
      run = 0;
    }
  }
  ASSERT_EQ(dashes.size(), 10u);
  for (int d : dashes) EXPECT_NEAR(d, 12.5, 1.5);
  EXPECT_EQ(img.at(32, 32)[3], 0);
}

// Stops at one place switch colour there without a blend, for linear and radial segments.
TEST(GpuKindEdges, HardGradientStop) {
  ZARN_NEED_GPU(ctx);
  Instance linear = record(InstanceKind::GradientStopSegment, {0, 0, 16, 4}, {1, 0, 0, 1});
  linear.border = {0, 0, 1, 1};
  linear.params.x = 0.5f;
  linear.params.w = 0.5f;
  linear.uv = {1.0f / 16, 0, 0, 0};
  Instance radial = linear;
  radial.rect = {0, 4, 16, 16};
  radial.uv = {8, 8, 8, 8};  // t = 0.5 on the circle of radius 4 around (8, 12)
  const Rendered img = testing::render_frame(*ctx, {linear, radial}, 16, 20);
  for (uint32_t x = 0; x < 16; ++x) {
    const uint8_t* p = img.at(x, 1);
    EXPECT_EQ(p[0], x < 8 ? 255 : 0) << x;
    EXPECT_EQ(p[2], x < 8 ? 0 : 255) << x;
  }
  EXPECT_EQ(img.at(8, 12)[0], 255);  // inside the circle: t < 0.5
  EXPECT_EQ(img.at(8, 18)[2], 255);
  EXPECT_EQ(img.at(8, 18)[0], 0);
}

ImageAtlasPage page_of(uint32_t w, uint32_t h, const std::vector<std::array<uint8_t, 4>>& texels) {
  ImageAtlasPage p;
  p.width = w;
  p.height = h;
  for (const auto& t : texels) p.pixels.insert(p.pixels.end(), t.begin(), t.end());
  return p;
}

Instance image(Vec4 rect, Vec4 uv, bool premultiplied) {
  Instance i = record(InstanceKind::Image, rect, {0, 0, 0, 1});
  i.uv = uv;
  i.params.z = premultiplied ? 1 : 0;
  return i;
}

// Image texels are read linear from their sRGB texture; under linear_blend the shader encodes
// them again, straight first: a texel of byte 188 (linear 0.503) is written as 188, and as 128
// into a target that blends in linear light.
TEST(GpuKindEdges, SrgbImageValues) {
  ZARN_NEED_GPU(ctx);
  ImageAtlas images;
  images.pages.push_back(page_of(2, 1, {{188, 188, 188, 255}, {188, 188, 188, 128}}));
  const std::vector<Instance> s = {image({0, 0, 1, 1}, {0, 0, 1, 1}, false), image({1, 0, 1, 1}, {1, 0, 1, 1}, false),
                                   image({2, 0, 1, 1}, {1, 0, 1, 1}, true)};
  struct Case {
    bool linear_blend;
    int opaque, straight, premultiplied;  // red bytes
  } cases[] = {{true, 188, 95, 128}, {false, 128, 64, 128}};
  for (const Case& c : cases) {
    const Rendered img = testing::render_frame(*ctx, s, 3, 1, [&](Renderer& r) {
      r.linear_blend = c.linear_blend;
      upload_image_atlas(r, *ctx, images);
    });
    images.pages[0].dirty = false;
    EXPECT_NEAR(img.at(0, 0)[0], c.opaque, 1) << c.linear_blend;
    EXPECT_EQ(img.at(0, 0)[3], 255) << c.linear_blend;
    EXPECT_NEAR(img.at(1, 0)[0], c.straight, 1) << c.linear_blend;
    EXPECT_NEAR(img.at(1, 0)[3], 128, 1) << c.linear_blend;
    EXPECT_NEAR(img.at(2, 0)[0], c.premultiplied, 1) << c.linear_blend;
  }
}

// An 8 x 8 picture in quarters: red and blue at the top left, blue at the top right, red at the
// bottom left, black at the bottom right.
ImageAtlas quarters() {
  std::vector<std::array<uint8_t, 4>> texels;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) texels.push_back({uint8_t(x < 4 ? 255 : 0), 0, uint8_t(y < 4 ? 255 : 0), 255});
  ImageAtlas images;
  images.pages.push_back(page_of(8, 8, texels));
  return images;
}

void expect_texel(const Rendered& img, uint32_t x, uint32_t y, std::array<int, 4> want, const char* what) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(img.at(x, y)[k], want[k], 1) << what << " channel " << k;
}

// A scope's composite draws its target texel for texel inside its rect and nothing in the margin
// its quad grows by; it takes its opacity, cuts its round hole and, turned, samples the target
// turned back. Each scope holds one 8 x 8 picture drawn at its own size.
TEST(GpuKindEdges, LayerComposites) {
  ZARN_NEED_GPU(ctx);
  ImageAtlas images = quarters();
  std::vector<Instance> stream;
  auto scope = [&](float x, float opacity, Vec4 hole = {}, Vec4 turn = {}) {
    Instance c = record(InstanceKind::LayerBegin, {x, 4, 8, 8}, {0, 0, 0, opacity});
    c.params.w = 0;
    c.radii = hole;
    c.border = turn;
    stream.push_back(c);
    stream.push_back(image({x, 4, 8, 8}, {0, 0, 8, 8}, true));
    Instance end;
    end.params.y = 9;
    stream.push_back(end);
  };
  scope(4, 1);
  scope(16, 0.5f);
  scope(28, 1, {32, 8, 1, 2});  // clear within 1 px of (32, 8), whole from 2 px
  scope(40, 1, {}, {0, std::numbers::pi_v<float>, 44, 8});
  const Rendered img = testing::render_frame(*ctx, stream, 52, 16,
                                             [&](Renderer& r) { upload_image_atlas(r, *ctx, images); });
  save(img, "gpu_composites");
  expect_texel(img, 3, 6, {0, 0, 0, 0}, "the grown margin left of the rect");
  expect_texel(img, 12, 6, {0, 0, 0, 0}, "the grown margin right of it");
  expect_texel(img, 4, 4, {255, 0, 255, 255}, "texel (0, 0)");
  expect_texel(img, 11, 11, {0, 0, 0, 255}, "texel (7, 7)");
  expect_texel(img, 7, 8, {255, 0, 0, 255}, "texel (3, 4)");
  expect_texel(img, 16, 4, {128, 0, 128, 128}, "at half opacity");
  expect_texel(img, 31, 7, {0, 0, 0, 0}, "inside the hole");
  expect_texel(img, 28, 4, {255, 0, 255, 255}, "away from the hole");
  expect_texel(img, 40, 4, {0, 0, 0, 255}, "turned half round: texel (7, 7) at the top left");
  expect_texel(img, 47, 11, {255, 0, 255, 255}, "and texel (0, 0) at the bottom right");
}

// A kept picture claimed over a rect of another size is stretched over it, bilinear between
// texel centres: its target is larger than the picture, and a plain copy would show the
// target's empty texels past the picture's own 8 x 8.
TEST(GpuKindEdges, AKeptPictureClaimedAtAnotherSizeIsStretched) {
  ZARN_NEED_GPU(ctx);
  ImageAtlas images = quarters();
  auto stream = [](float side) {
    Instance c = record(InstanceKind::LayerBegin, {0, 0, side, side}, {0, 0, 0, 1});
    c.params.w = 1;  // a cache layer, kept by the key in its radii and uv
    c.radii = {1, 2, 3, 4};
    Instance end;
    end.params.y = 9;
    return std::vector<Instance>{c, image({0, 0, 8, 8}, {0, 0, 8, 8}, true), end};
  };
  Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm);
  r.linear_blend = false;
  upload_image_atlas(r, *ctx, images);
  OffscreenTarget target = offscreen_target_new(*ctx, 16, 16, gpu::TextureFormat::Rgba8Unorm);
  GlyphState glyphs;
  const float clear[4] = {0, 0, 0, 0};
  (void)testing::draw_into(r, *ctx, glyphs, stream(8), target, clear);
  ASSERT_EQ(r.layers.cache_renders, 1u);
  const Rendered img{testing::draw_into(r, *ctx, glyphs, stream(16), target, clear), 16, 16};
  save(img, "gpu_composite_stretched");
  EXPECT_EQ(r.layers.cache_reuses, 1u) << "the second frame composites the kept picture";
  const struct {
    uint32_t x, y;
    std::array<int, 4> want;
    const char* what;
  } texels[] = {{0, 0, {255, 0, 255, 255}, "texel (0, 0) at the top left"},
                {15, 15, {0, 0, 0, 255}, "texel (7, 7) at the bottom right"},
                {7, 0, {191, 0, 255, 255}, "a quarter of the way from texel 3 to texel 4"},
                {15, 0, {0, 0, 255, 255}, "texel (7, 0) at the top right"}};
  for (const auto& t : texels) expect_texel(img, t.x, t.y, t.want, t.what);
}

}  // namespace
}  // namespace zarn::render::gpu_kinds_test
