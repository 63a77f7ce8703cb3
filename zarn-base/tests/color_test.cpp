/*
 * Pins down the conversions between linear Color, encoded SrgbColor and arrays of four floats
 * holding Oklab values premultiplied by alpha. Each lane writer is checked on known colours, then
 * paired with its reader for round trips. Alpha outside 0 to 1, clamping, remembered results and
 * arrays that are too short get their own cases, since a plain round trip would miss them.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

#include "zarn-base/src/color.h"

namespace zarn::color_test {
namespace {

TEST(Color, WhiteAndHalfRed) {
  std::array<float, 4> white{}, red{}, half{};
  color_to_oklab_lanes({1, 1, 1, 1}, white);
  EXPECT_NEAR(white[0], 1.0f, 1e-4f);
  EXPECT_NEAR(white[1], 0.0f, 1e-4f);
  EXPECT_NEAR(white[2], 0.0f, 1e-4f);
  color_to_oklab_lanes({1, 0, 0, 1}, red);
  // Alpha 0.5 must halve the three colour lanes of opaque red, while the alpha lane itself stays
  // 0.5.
  color_to_oklab_lanes({1, 0, 0, 0.5f}, half);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(half[i], red[i] * 0.5f);
  EXPECT_EQ(half[3], 0.5f);
}

TEST(Color, TransparentAndNegativeAlphaReadAsNothing) {
  const std::array<std::array<float, 4>, 4> cases = {{
      {0, 0, 0, 0},
      {0.5f, 0.1f, 0.1f, 1e-6f},
      {0.5f, 0.1f, 0.1f, -0.5f},
      {0.5f, 0.1f, 0.1f, std::numeric_limits<float>::quiet_NaN()},
  }};
  // Dividing the third case's 0.5 by its alpha of 1e-6 would give a lightness of 500000. NaN
  // compares false with everything, so a reader's alpha test must send it to the empty result too.
  for (const auto& lanes : cases) {
    EXPECT_EQ(oklab_lanes_to_color(lanes), (SrgbColor{}));
    EXPECT_EQ(color_from_mix_space(lanes), (Color{}));
  }
}

TEST(Color, OvershootingAlphaReadsBackDifferently) {
  std::array<float, 4> lanes{};
  color_to_oklab_lanes({0.2f, 0.4f, 0.6f, 1}, lanes);
  std::array<float, 4> over = {lanes[0] * 1.2f, lanes[1] * 1.2f, lanes[2] * 1.2f, 1.2f};
  // This reader divides by the raw 1.2 first, which cancels the scaling, and limits alpha to 1
  // afterwards.
  SrgbColor a = oklab_lanes_to_color(over);
  EXPECT_EQ(a.a, 1.0f);
  EXPECT_NEAR(a.r, 0.2f, 1e-4f);
  EXPECT_NEAR(a.b, 0.6f, 1e-4f);
  Color b = color_from_mix_space(over);
  EXPECT_EQ(b.a, 1.0f);
  // Un-premultiplied by 1, so L is 1.2 times too bright before the clamp.
  Color plain = color_from_mix_space(std::array<float, 4>{lanes[0] * 1.2f, lanes[1] * 1.2f, lanes[2] * 1.2f, 1});
  EXPECT_EQ(b, plain);
}

TEST(Color, OutOfGamutIsClamped) {
  SrgbColor c = oklab_to_srgb(1.2f, 0.3f, -0.3f, 1);
  // A NaN channel fails here too, as both comparisons would be false.
  for (float ch : {c.r, c.g, c.b}) {
    EXPECT_GE(ch, 0.0f);
    EXPECT_LE(ch, 1.0f);
  }
}

TEST(Color, TransferBranches) {
  // 0.04045 itself still belongs to the straight segment. Just above it the curve takes over:
  // unequal shows the switch, near shows there is no visible jump.
  EXPECT_EQ(srgb_decode(0.04045f), 0.04045f / 12.92f);
  EXPECT_NE(srgb_decode(0.0405f), 0.0405f / 12.92f);
  EXPECT_NEAR(srgb_decode(0.0405f), 0.0405f / 12.92f, 1e-5f);
}

TEST(Color, RoundTrips) {
  for (float r : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) {
    for (float g : {0.0f, 0.3f, 1.0f}) {
      // Alpha 0 is left out because a transparent colour reads back empty.
      for (float a : {0.25f, 1.0f}) {
        Color c{r, g, 0.7f, a};
        auto lanes = color_to_mix_space(c);
        Color back = color_from_mix_space(lanes);
        EXPECT_NEAR(back.r, c.r, 1e-4f);
        EXPECT_NEAR(back.g, c.g, 1e-4f);
        EXPECT_NEAR(back.b, c.b, 1e-4f);
        EXPECT_NEAR(back.a, c.a, 1e-6f);

        SrgbColor s{r, g, 0.7f, a};
        std::array<float, 4> sl{};
        color_to_oklab_lanes(s, sl);
        SrgbColor sb = oklab_lanes_to_color(sl);
        EXPECT_NEAR(sb.r, s.r, 1e-4f);
        EXPECT_NEAR(sb.g, s.g, 1e-4f);
        EXPECT_NEAR(sb.b, s.b, 1e-4f);
        EXPECT_NEAR(sb.a, s.a, 1e-6f);
      }
    }
  }
}

// The conversion keeps its last answer: a repeat, and a value after any other, must read as
// the value did on its own, down to the bits (0 and -0 included).
TEST(Color, RepeatedConversionsAnswerAlike) {
  // The first two differ only in alpha, the next two only in the sign of zero, and the last
  // differs from the first by 0.01 in blue.
  const std::array<Color, 5> colours = {Color{0.2f, 0.4f, 0.6f, 1}, Color{0.2f, 0.4f, 0.6f, 0.5f},
                                        Color{0, 0, 0, 1}, Color{-0.0f, 0, 0, 1}, Color{0.2f, 0.4f, 0.61f, 1}};
  // Float equality would treat 0 and -0 as the same answer, so the raw bits are compared.
  auto bits = [](const std::array<float, 4>& v) {
    return std::array<uint32_t, 4>{std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                   std::bit_cast<uint32_t>(v[2]), std::bit_cast<uint32_t>(v[3])};
  };
  for (const Color& a : colours) {
    for (const Color& b : colours) {
      const auto first = bits(color_to_mix_space(a));
      EXPECT_EQ(bits(color_to_mix_space(a)), first);
      // Puts another colour in between, so the next call can't rely on the answer just kept.
      color_to_mix_space(b);
      EXPECT_EQ(bits(color_to_mix_space(a)), first);
    }
  }
  EXPECT_NE(bits(color_to_mix_space(colours[0])), bits(color_to_mix_space(colours[4])));
}

TEST(Color, ByteTables) {
  const SrgbByteTables& t = srgb_byte_tables();
  EXPECT_EQ(&t, &srgb_byte_tables());
  EXPECT_EQ(t.decode[0], 0.0f);
  EXPECT_NEAR(t.decode[255], 1.0f, 1e-6f);
  // Entry 51, for example, must lie within 1e-5 of 0.2.
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(t.encode[i], i / 255.0f, 1e-5f);
}

TEST(ColorDeath, ShortLaneSlices) {
  std::array<float, 3> three{};
  EXPECT_DEATH(oklab_lanes_to_color(three), "colour lanes need four values");
  EXPECT_DEATH(color_to_oklab_lanes({1, 1, 1, 1}, three), "colour lanes need four values");
}

}  // namespace
}  // namespace zarn::color_test
