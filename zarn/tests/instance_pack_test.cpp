/*
 * Checks the packing of clip data into 32-bit words: fade widths as half floats, fade offsets as
 * bytes, corner radii as one tagged word, and 64-bit ids as four floats. Most tests walk a table
 * of cases and compare exact bits, since a reader of these words depends on the layout as well as
 * the values. The packers are paired with their readers, so a change to one side has to be matched
 * on the other. One test also holds two half float conversions to the same result.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "zarn/src/instance/half.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn::instance_pack_test {
namespace {

// Left, top, right and bottom edges, not a position and a size.
const Vec4 kClip{10, 20, 110, 220};

TEST(InstancePack, FadeWidthsAreHalfFloats) {
  struct Case {
    float fade;
    uint16_t half;
    float back;
  };
  // Widths past the largest half, 65504, saturate instead of becoming infinite, and the sign is
  // kept. 0.1 has no exact half, so it reads back as the nearest one.
  const Case cases[] = {
      {70000.0f, 0x7bff, 65504.0f}, {-70000.0f, 0xfbff, -65504.0f}, {0.1f, 0x2e66, 0.0999755859375f},
      {-8.0f, 0xc800, -8.0f},       {0.0f, 0x0000, 0.0f},            {4.0f, 0x4400, 4.0f},
  };
  for (const Case& c : cases) {
    // The same fade on every edge: each half lands in its own 16 bits.
    const UVec4 w = pack_clip_fade({c.fade, c.fade, c.fade, c.fade}, kClip, kClip);
    EXPECT_EQ(w.x, uint32_t{c.half} | (uint32_t{c.half} << 16)) << c.fade;
    EXPECT_EQ(w.y, w.x);
    EXPECT_EQ(w.z, 0u) << "origin equal to the clip gives offset 0";
    EXPECT_EQ(w.w, 0u);
    for (float f : fade_widths(w)) EXPECT_EQ(f, c.back) << c.fade;
  }
  // Four different widths show which edge goes where: x is 0x42003c00 (right 3, left 1) and y is
  // 0x44004000 (bottom 4, top 2).
  const UVec4 w = pack_clip_fade({1, 2, 3, 4}, kClip, kClip);
  const EdgeFades back = fade_widths(w);
  EXPECT_EQ(back, (EdgeFades{1, 2, 3, 4})) << "left, top low halves; right, bottom high";
  EXPECT_EQ(w.x & 0xffffu, 0x3c00u);
  EXPECT_EQ(w.y >> 16, 0x4400u);
}

// The processor's conversion and the plain one agree bit for bit: on every half, the floats
// next to it, the ties between neighbours and just off them (subnormal halves included), NaNs,
// values past the largest half, and a spread of other bit patterns.
TEST(InstancePack, HardwareAndPortableHalvesAgree) {
  if (!f16c_available()) GTEST_SKIP() << "no F16C on this processor";
  // 65520 lies midway between 65504 and 65536, where ordinary rounding to a half starts to give
  // infinity, so it is probed together with a value just below.
  std::vector<float> probes = {70000.0f, -70000.0f, 65520.0f, 65519.99f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
  // The loop stops before 0x7c00, the half for infinity, which is still reached as the upper
  // neighbour of 0x7bff.
  for (uint32_t h = 0; h < 0x7c00u; ++h) {
    for (uint32_t sign : {0u, 0x8000u}) {
      const float f = f16_to_f32(static_cast<uint16_t>(h | sign));
      const float next = f16_to_f32(static_cast<uint16_t>((h + 1) | sign));
      // The midpoint needs just one bit more than a half has, so the cast back to float is exact
      // and the probe is a true tie.
      const float tie = static_cast<float>((double(f) + double(next)) / 2);
      for (float v : {f, std::nextafter(f, 0.0f), std::nextafter(f, next), tie, std::nextafter(tie, 0.0f),
                      std::nextafter(tie, next)})
        probes.push_back(v);
    }
  }
  // A non-zero mantissa under a full exponent makes a NaN. 0x400000 sets only the quiet bit and
  // 0x000001 leaves it clear, so both sorts are probed, with either sign.
  for (uint32_t payload : {0x400000u, 0x000001u, 0x7fffffu, 0x2a0000u}) {
    probes.push_back(std::bit_cast<float>(0x7f800000u | payload));
    probes.push_back(std::bit_cast<float>(0xff800000u | payload));
  }
  // The fixed seed gives the same probes on each run. It must not be 0, because the xorshift steps
  // below would then yield 0 forever.
  uint32_t x = 0x9e3779b9u;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    probes.push_back(std::bit_cast<float>(x));
  }
  size_t differ = 0;
  for (float v : probes) {
    const uint16_t hw = f32_to_f16(v), sw = f32_to_f16_portable(v);
    // The count goes up only on a mismatch, and goes on past the eight that are printed, so the
    // total below stays right.
    if (hw != sw && differ++ < 8) ADD_FAILURE() << std::hex << std::bit_cast<uint32_t>(v) << ": " << hw << " " << sw;
  }
  EXPECT_EQ(differ, 0u);
}

TEST(InstancePack, NanFadeStaysNanWithItsSign) {
  const uint16_t h = f32_to_f16(-std::nanf(""));
  EXPECT_EQ(h & 0x8000u, 0x8000u);
  EXPECT_TRUE(std::isnan(f16_to_f32(h)));
  // The origin lies 5 outside the left clip edge, so an ordinary positive width there would give a
  // non-zero offset.
  const UVec4 w = pack_clip_fade({std::nanf(""), 0, 0, 0}, {0, 0, 100, 100}, {5, 0, 100, 100});
  EXPECT_EQ(w.z, 0u) << "a NaN fade gets offset 0";
}

TEST(InstancePack, OffsetsFromTheFadeOrigin) {
  struct Case {
    float fade;
    float outside;  // how far the fade origin lies outside each clip edge
    uint32_t byte;
  };
  const Case cases[] = {
      {4, 2, 128},   // 2/4 × 255 + 0.5 = 128.0
      {4, 10, 255},  // clamped to 1
      {-4, 1, 64},   // a linear fade uses its magnitude: 63.75 + 0.5
      {0, 3, 0},     // a hard edge has no offset
      {4, -2, 0},    // an origin inside the clip is clamped to 0
  };
  for (const Case& c : cases) {
    // Outside means smaller for left and top but larger for right and bottom: with 2 the origin is
    // {8, 18, 112, 222}.
    const Vec4 origin{kClip.x - c.outside, kClip.y - c.outside, kClip.z + c.outside, kClip.w + c.outside};
    const UVec4 w = pack_clip_fade({c.fade, c.fade, c.fade, c.fade}, origin, kClip);
    // The multiplication repeats the byte for the four edges, so 128 becomes 0x80808080.
    EXPECT_EQ(w.z, c.byte * 0x01010101u) << c.fade << " " << c.outside;
    EXPECT_FLOAT_EQ(fade_offsets(w)[2], static_cast<float>(c.byte) / 255.0f);
  }
  // Each edge has its own byte, left lowest.
  const Vec4 origin{kClip.x - 4, kClip.y, kClip.z, kClip.w + 2};
  // Left is 4/4, giving 255 in the lowest byte; bottom is 2/4, giving 128 in the highest; top and
  // right lie on the clip and give 0.
  EXPECT_EQ(pack_clip_fade({4, 4, 4, 4}, origin, kClip).z, 255u | (128u << 24));
}

TEST(InstancePack, ClipRadiusWordDecodes) {
  struct Case {
    uint32_t word;
    CornerRadii radii;
  };
  // With both bits of 0x60000000 set, the word holds four 7-bit radii, lowest first; bit
  // 0x10000000 selects steps of 2 instead of 0.5, and the top bit negates them. So 20 reads as 10,
  // or 16 as 32 in the coarse form. Any other word is the float bits of one radius for all
  // corners.
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {std::bit_cast<uint32_t>(6.0f), {6, 6, 6, 6}},
      {std::bit_cast<uint32_t>(-6.0f), {-6, -6, -6, -6}},
      {0x60000000u | 20u, {10, 0, 0, 0}},
      {0x70000000u | 16u, {32, 0, 0, 0}},
      {0xe0000000u | 20u, {-10, -0.0f, -0.0f, -0.0f}},
      {0x60000000u | 1u | (2u << 7) | (3u << 14) | (127u << 21), {0.5f, 1.0f, 1.5f, 63.5f}},
  };
  for (const Case& c : cases) EXPECT_EQ(unpack_clip_radii(c.word), c.radii) << std::hex << c.word;
}

TEST(InstancePack, ClipRadiusWordEncodes) {
  const float inf = INFINITY;
  struct Case {
    Vec4 clip;
    CornerRadii radii;
    uint32_t word;
  };
  // One step size serves all four corners. 100 is more than 127 half steps can hold, so its
  // neighbour 2 is also stored in steps of 2, as 1. The cap in the last case matters because the
  // float 2^65 has the bits 0x60000000 and would be read as four packed radii.
  const Case cases[] = {
      {{0, 0, 100, 100}, {0, 0, 0, 0}, 0},
      {{0, 0, 100, 100}, {6, 6, 6, 6}, std::bit_cast<uint32_t>(6.0f)},
      {{0, 0, 100, 100}, {-6, -6, -6, -6}, std::bit_cast<uint32_t>(-6.0f)},
      {{0, 0, 100, 20}, {30, 30, 30, 30}, std::bit_cast<uint32_t>(10.0f)},  // half the shorter side
      {{0, 0, 100, 100}, {10, 0, 0, 0}, 0x60000000u | 20u},
      {{0, 0, 100, 100}, {-10, 0, 0, 0}, 0xe0000000u | 20u},
      {{0, 0, 400, 400}, {100, 2, 0, 0}, 0x70000000u | 50u | (1u << 7)},
      {{0, 0, 100, 100}, {1.25f, 0, 0, 0}, 0x60000000u | 3u},  // 2.5 rounds away from zero
      {{0, 0, 200, 200}, {63.5f, 0, 0, 0}, 0x60000000u | 127u},  // the largest in half steps
      {{0, 0, 200, 200}, {64, 0, 0, 0}, 0x70000000u | 32u},      // past it: steps of 2
      {{0, 0, 200, 200}, {80, 0, 0, 0}, 0x70000000u | 40u},
      {{0, 0, 1e30f, 1e30f}, {inf, inf, inf, inf}, 0x5fffffffu},  // capped below 2^65
  };
  for (const Case& c : cases) {
    const uint32_t w = pack_clip_radii(c.clip, c.radii);
    EXPECT_EQ(w, c.word) << c.radii[0];
    // Both tag bits must be set for the packed form. 6.0f is 0x40c00000 and has one of them, so it
    // still counts as uniform.
    if (w != 0 && (w & 0x60000000u) != 0x60000000u) {
      EXPECT_EQ(unpack_clip_radii(w)[0], std::bit_cast<float>(w)) << "a uniform word reads back as its float";
    }
  }
}

TEST(InstancePack, CacheClaimIdSplitsIntoSixteenBitPieces) {
  // Pieces of sixteen bits fit a float's 24-bit precision exactly, which is why the id survives
  // the trip. The lowest piece comes first.
  const uint64_t id = (uint64_t{1} << 48) | (uint64_t{2} << 32) | (uint64_t{3} << 16) | 4u;
  const Vec4 pieces = split_id_u64(id);
  EXPECT_EQ(pieces, (Vec4{4, 3, 2, 1}));
  EXPECT_EQ(join_id_u64(pieces), id);
  EXPECT_EQ(join_id_u64(split_id_u64(~uint64_t{0})), ~uint64_t{0});
  // Pieces out of range are clamped when joined: -3 and NaN become 0, and 1e9 becomes 65535.
  EXPECT_EQ(join_id_u64({-3, std::nanf(""), 1e9f, 7}), uint64_t{7} << 48 | uint64_t{65535} << 32);
}

}  // namespace
}  // namespace zarn::instance_pack_test
