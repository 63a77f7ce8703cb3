/*
 * Checks the mip chain built from straight RGBA bytes against a second computation of the same
 * colour math in doubles. decode_ref and encode_ref turn 8-bit codes into linear light and back,
 * and they supply the expected bytes for the premultiplied level 0, for the alpha-weighted average
 * and for the box filter. Level 1 is expected from the caller's straight bytes and deeper levels
 * from the stored bytes above them, so rounding at one level carries into the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "zarn/src/image/mips.h"

namespace zarn::image_mips_test {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::pair<uint32_t, uint32_t>> sizes(const DecodedImage& d) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const MipLevel& l : d.mips) out.emplace_back(l.width, l.height);
  return out;
}

// Independent double-precision reference of the encoding: the nearest code in encoded terms.
double decode_ref(int k) {
  // The sRGB curve is linear up to 0.04045: code 10 (0.0392) is the last one divided by 12.92, and
  // code 11 (0.0431) takes the power branch.
  const double x = k / 255.0;
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}
int encode_ref(double v) {
  const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  // Clamping comes before scaling, so the result stays within 0 to 255. For v = 0.5, e is about
  // 0.7354, times 255 is 187.5, which rounds to 188.
  return int(std::lround(std::clamp(e, 0.0, 1.0) * 255));
}

// Each side is halved rounding down and held at 1 until both sides are 1: 9 goes 4, 2, 1, and 8 x
// 2 keeps its height of 1 while the width shrinks.
TEST(MipChain, LevelSizesHalveDownToOnePixel) {
  const struct {
    uint32_t w, h;
    std::vector<std::pair<uint32_t, uint32_t>> levels;
  } cases[] = {
      {1, 1, {{1, 1}}},
      {8, 2, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {3, 3, {{3, 3}, {1, 1}}},
      {5, 1, {{5, 1}, {2, 1}, {1, 1}}},
      {1, 9, {{1, 9}, {1, 4}, {1, 2}, {1, 1}}},
  };
  for (const auto& c : cases) {
    Result<DecodedImage> d = mip_chain_build(c.w, c.h, Bytes(size_t(c.w) * c.h * 4, 200));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(sizes(*d), c.levels) << c.w << "x" << c.h;
    EXPECT_FALSE(d->animation);
  }
}

TEST(MipChain, InvalidInputsFail) {
  // In the first three cases the byte count matches the sides, so only the side can be refused; 4
  // x 4 needs 64 bytes and gets one too few, then one too many.
  const struct {
    uint32_t w, h;
    size_t bytes;
  } cases[] = {{0, 1, 0}, {8193, 1, 8193 * 4}, {1, 8193, 8193 * 4}, {4, 4, 63}, {4, 4, 65}};
  for (const auto& c : cases) {
    Result<DecodedImage> d = mip_chain_build(c.w, c.h, Bytes(c.bytes));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "RGBA image dimensions or byte length are invalid");
  }
}

TEST(MipChain, EncodingGivesEveryCodeBackAndIsNearest) {
  const MipSrgbTables& t = mip_srgb_tables();
  for (int k = 0; k < 256; ++k) EXPECT_EQ(mip_srgb_encode(t.decode[k]), k) << k;
  for (int i = 0; i <= 20000; ++i) {
    const double v = i / 20000.0;
    // A tolerance of 0 demands the exact code. The step of 0.00005 puts about six samples in each
    // of the darkest codes, which are about 0.0003 wide.
    EXPECT_NEAR(mip_srgb_encode(float(v)), encode_ref(v), 0) << v;
  }
}

TEST(MipChain, LevelZeroPremultipliesInLinearLight) {
  // Opaque pixels stay; transparent ones become zeros; others are premultiplied.
  const Bytes in = {10, 200, 30, 255, 255, 0, 255, 0, 255, 255, 255, 128, 200, 100, 50, 64};
  Result<DecodedImage> d = mip_chain_build(2, 2, in);
  ASSERT_TRUE(d);
  const Bytes& l0 = d->mips[0].rgba;
  EXPECT_EQ(Bytes(l0.begin(), l0.begin() + 8), (Bytes{10, 200, 30, 255, 0, 0, 0, 0}));
  for (int p = 2; p < 4; ++p) {
    const double a = in[p * 4 + 3] / 255.0;
    // Colour is scaled by alpha after decoding, so white at alpha 128 is stored as code 188, while
    // alpha itself is kept unchanged.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(l0[p * 4 + c], encode_ref(decode_ref(in[p * 4 + c]) * a)) << p << c;
    EXPECT_EQ(l0[p * 4 + 3], in[p * 4 + 3]);
  }
}

TEST(MipChain, AveragesInLinearLight) {
  // Two black and two white pixels average to linear 0.5, code 188, not 128.
  const Bytes bw = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  Result<DecodedImage> d = mip_chain_build(2, 2, bw);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->mips[1].rgba, (Bytes{188, 188, 188, 255}));

  // 3 x 3 to 1 x 1 is the alpha-weighted average of all nine.
  Bytes nine;
  double sr = 0, sa = 0;
  for (int i = 0; i < 9; ++i) {
    // Alpha falls from 255 to 95 as red rises from 0 to 240; the alphas add up to 1575, so their
    // mean is 175.
    const uint8_t r = uint8_t(i * 30), a = uint8_t(255 - i * 20);
    nine.insert(nine.end(), {r, 0, 0, a});
    sr += decode_ref(r) * a / 255.0;
    sa += a / 255.0;
  }
  Result<DecodedImage> n = mip_chain_build(3, 3, nine);
  ASSERT_TRUE(n);
  const Bytes& px = n->mips[1].rgba;
  const int alpha = int(std::lround(sa / 9 * 255));
  EXPECT_EQ(px[3], alpha);
  // Dividing by nine, not by the summed alpha, keeps the colour premultiplied. It is capped at the
  // stored alpha, which rounding may have put just below the true mean.
  EXPECT_EQ(px[0], encode_ref(std::min(alpha / 255.0, sr / 9)));
  EXPECT_EQ(px[1], 0);
}

// Every level of random pictures against a plain double-precision box filter: level 1 from
// the straight input, deeper levels from the previous level's bytes.
TEST(MipChain, MatchesAReferenceBoxFilter) {
  // The fixed seed gives the same pictures on each run.
  std::mt19937 rng(7);
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{8, 8}, {7, 5}, {6, 3}, {1, 5}}) {
    Bytes in(size_t(w) * h * 4);
    for (uint8_t& b : in) b = uint8_t(rng());
    Result<DecodedImage> d = mip_chain_build(w, h, in);
    ASSERT_TRUE(d);
    for (size_t lv = 1; lv < d->mips.size(); ++lv) {
      const MipLevel& dst = d->mips[lv];
      const bool straight = lv == 1;
      const Bytes& src = straight ? in : d->mips[lv - 1].rgba;
      const uint32_t sw = d->mips[lv - 1].width, sh = d->mips[lv - 1].height;
      for (uint32_t y = 0; y < dst.height; ++y) {
        for (uint32_t x = 0; x < dst.width; ++x) {
          // The source span of one output pixel may have fractional ends. From 7 columns to 3,
          // output column 1 covers 2.33 to 4.67, so source columns 2, 3 and 4 weigh 0.67, 1 and
          // 0.67.
          const double x0 = double(x) * sw / dst.width, x1 = double(x + 1) * sw / dst.width;
          const double y0 = double(y) * sh / dst.height, y1 = double(y + 1) * sh / dst.height;
          double s[4] = {0, 0, 0, 0};
          for (uint32_t j = uint32_t(y0); j < std::min<double>(sh, std::ceil(y1)); ++j) {
            for (uint32_t i = uint32_t(x0); i < std::min<double>(sw, std::ceil(x1)); ++i) {
              const double wgt = (std::min(x1, i + 1.0) - std::max(x0, double(i))) *
                                 (std::min(y1, j + 1.0) - std::max(y0, double(j)));
              const uint8_t* p = &src[(size_t(j) * sw + i) * 4];
              const double a = p[3] / 255.0;
              // Only the straight input still needs its colour multiplied by alpha; doing it again
              // for deeper levels would darken them.
              for (int c = 0; c < 3; ++c) s[c] += wgt * decode_ref(p[c]) * (straight ? a : 1.0);
              s[3] += wgt * a;
            }
          }
          const double area = (x1 - x0) * (y1 - y0);
          const uint8_t* got = &dst.rgba[(size_t(y) * dst.width + x) * 4];
          const long alpha = std::lround(std::clamp(s[3] / area, 0.0, 1.0) * 255);
          EXPECT_NEAR(got[3], alpha, 1) << w << "x" << h << " level " << lv;
          for (int c = 0; c < 3; ++c) {
            // The cap uses the alpha actually produced, because that may differ by one from the
            // reference.
            EXPECT_NEAR(got[c], encode_ref(std::min(got[3] / 255.0, s[c] / area)), 1)
                << w << "x" << h << " level " << lv << " channel " << c;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zarn::image_mips_test
