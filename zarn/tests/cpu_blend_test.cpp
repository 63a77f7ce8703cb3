#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot::cpu_blend_test {
namespace {

using test::Canvas;

TEST(CpuBlend, QuantizeHalf) {
  struct Case {
    float in, nearest, zero;
  };
  const Case cases[] = {
      {0.7f, 0.7001953125f, 0.69970703125f},
      {1.0f / 3.0f, 0.333251953125f, 0.333251953125f},
      {1.00146484375f, 1.001953125f, 1.0009765625f},  // a tie goes to the even neighbour
      {0.5003662109375f, 0.50048828125f, 0.5f},
      {0.500244140625f, 0.5f, 0.5f},
      {std::ldexp(1.0f, -20), std::ldexp(1.0f, -20), std::ldexp(1.0f, -20)},  // a multiple of 2^-24
      {std::ldexp(3.0f, -26), std::ldexp(1.0f, -24), 0.0f},                   // 0.75 × 2^-24
      {-0.7f, -0.7001953125f, -0.69970703125f},
      {0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const Vec4 v{c.in, c.in, c.in, c.in};
    EXPECT_EQ(quantize_half_soft(v, 1).x, c.nearest) << c.in;
    EXPECT_EQ(quantize_half_soft(v, 0).y, c.zero) << c.in;
    EXPECT_EQ(quantize_half(v, 1).z, c.nearest) << c.in;
    EXPECT_EQ(quantize_half(v, 0).w, c.zero) << c.in;
  }
}

TEST(CpuBlend, HardwareAndSoftwareHalvesAgree) {
  if (!kHwHalf) GTEST_SKIP() << "no half-float instructions on this processor";
  // Dense sweeps over the magnitudes a colour reaches, both signs, subnormal halves included.
  uint64_t checked = 0;
  for (uint32_t bits = 0x30000000u; bits < 0x477fe000u; bits += 0x1f3u) {
    for (float sign : {1.0f, -1.0f}) {
      const float f = std::bit_cast<float>(bits) * sign;
      const Vec4 v{f, f, f, f};
      for (uint8_t flag : {0, 1}) {
        const Vec4 hw = quantize_half(v, flag), sw = quantize_half_soft(v, flag);
        ASSERT_EQ(std::bit_cast<uint32_t>(hw.x), std::bit_cast<uint32_t>(sw.x)) << f << " flag " << int(flag);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100000u);
}

TEST(CpuBlend, FramePixels) {
  Canvas c(64, 32, {}, 255);
  c.tile(0);
  blend_tile_pixel(c.cx, 1, 0, {0.5f, 0, 0, 0.5f});
  EXPECT_EQ(std::vector<uint8_t>(c.at(1, 0), c.at(1, 0) + 4), (std::vector<uint8_t>{127, 127, 255, 255}));
  // At most 0.5/255 in every channel leaves the pixel alone; slightly more blends.
  blend_tile_pixel(c.cx, 2, 0, {0, 0, 0, 0.5f / 255.0f});
  EXPECT_EQ(c.at(2, 0)[0], 255);
  blend_tile_pixel(c.cx, 3, 0, {0, 0, 0, 0.51f / 255.0f});
  EXPECT_EQ(c.at(3, 0)[0], 254);
  // A NaN channel is ignored by the visibility test and clamps to 0.
  blend_tile_pixel(c.cx, 4, 0, {NAN, 0, 0, 0});
  EXPECT_EQ(c.at(4, 0)[2], 255);
  // An opaque run writes exactly its bytes; a clear run writes nothing but counts.
  fill_run(c.cx, 8, 20, 1, {0.2f, 0.4f, 0.6f, 1});
  for (uint32_t x = 8; x < 20; ++x) {
    EXPECT_EQ(std::vector<uint8_t>(c.at(x, 1), c.at(x, 1) + 4), (std::vector<uint8_t>{153, 102, 51, 255}));
  }
  EXPECT_EQ(c.at(20, 1)[0], 255);
  fill_run(c.cx, 30, 40, 2, {0, 0, 0, 0});
  EXPECT_EQ(c.at(30, 2)[0], 255);
  EXPECT_EQ(c.cx.stats.run_px, 22u);
  fill_run(c.cx, 40, 41, 3, {0.5f, 0, 0, 0.5f});
  EXPECT_EQ(std::vector<uint8_t>(c.at(40, 3), c.at(40, 3) + 4), (std::vector<uint8_t>{127, 127, 255, 255}));
}

TEST(CpuBlend, LayerBuffers) {
  Canvas c(64, 32, {});
  c.tile(0);
  c.cx.layers.resize(1);
  c.cx.layers[0].px.assign(64 * 32, Vec4{0.25f, 0.25f, 0.25f, 0.5f});
  c.cx.depth = 1;
  c.cx.rounding = 1;
  blend_tile_pixel(c.cx, 0, 0, {0.5f, 0, 0, 0.5f});
  EXPECT_EQ(c.cx.layers[0].px[0], (Vec4{0.625f, 0.125f, 0.125f, 0.75f}));
  c.cx.layers[0].additive = true;
  fill_run(c.cx, 1, 3, 0, {0.5f, 0, 0, 0.5f});
  EXPECT_EQ(c.cx.layers[0].px[1], (Vec4{0.75f, 0.25f, 0.25f, 1.0f})) << "additive: nothing is attenuated";
  c.cx.layers[0].additive = false;
  fill_run(c.cx, 5, 6, 0, {0.7f, 0.7f, 0.7f, 1});
  EXPECT_EQ(c.cx.layers[0].px[5], (Vec4{0.7001953125f, 0.7001953125f, 0.7001953125f, 1.0f}));
  EXPECT_EQ(c.px[0], 0) << "the frame is untouched while a layer is open";
}

TEST(CpuBlend, LayerBlendsAreThePortableForm) {
  // Source rounded, then source + old × (1 − source alpha, or 1 where additive), rounded: on
  // every processor, a pixel at a time, along a run of one colour and along a run of many.
  Canvas c(64, 32, {});
  c.tile(0);
  c.cx.layers.resize(1);
  c.cx.depth = 1;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int round = 0; round < 400; ++round) {
    const uint8_t flag = round % 2;
    const bool additive = round % 3 == 0;
    const float a = next();
    const Vec4 colour{next() * a, next() * a, next() * a * 1.3f, a};
    const Vec4 old{next(), next(), next() * 0.7f, next()};
    c.cx.rounding = flag;
    c.cx.layers[0].additive = additive;
    c.cx.layers[0].px.assign(64 * 32, old);
    const Vec4 s = quantize_half_soft(colour, flag);
    const Vec4 want = quantize_half_soft(add4(s, mul4(old, additive ? 1.0f : 1.0f - s.w)), flag);
    blend_tile_pixel(c.cx, 7, 3, colour);
    fill_run(c.cx, 10, 40, 5, colour);
    // A run of channels, its third colour clear.
    const float rs[3] = {colour.x, colour.x, 0}, gs[3] = {colour.y, colour.y, 0}, bs[3] = {colour.z, colour.z, 0},
                as[3] = {colour.w, colour.w, 0};
    layer_colours(c.cx, 20, 9, rs, gs, bs, as, 3);
    EXPECT_EQ(c.cx.layers[0].px[7 + 64 * 3], want) << round;
    EXPECT_EQ(c.cx.layers[0].px[39 + 64 * 5], s.w == 1.0f && !additive ? s : want) << round;
    EXPECT_EQ(c.cx.layers[0].px[21 + 64 * 9], want) << round;
    EXPECT_EQ(c.cx.layers[0].px[22 + 64 * 9], old) << "a clear colour leaves its pixel";
  }
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_blend_test
