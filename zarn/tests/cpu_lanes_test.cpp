// The rasterizer works four and eight pixels at a time where it can; every such path must give
// the bytes of the one-pixel forms it stands for. Random inputs against the plain forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/over.h"
#include "zarn/src/render/cpu_boot/clip.h"
#include "zarn/src/render/cpu_boot/shade.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn::cpu_boot::cpu_lanes_test {
namespace {

using test::box;
using test::Canvas;

TEST(CpuLanes, ShadowRowsInLanes) {
  std::mt19937 rng(7);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int trial = 0; trial < 200; ++trial) {
    ShadowRow row;
    for (int k = 0; k < 4; ++k) {
      row.half_width[k] = uni(0, 120);
      row.weight[k] = uni(0, 0.2f);
    }
    row.erf_scale = uni(0.01f, 2);
    row.factor = uni(0.1f, 10);
    row.inside_half_width = uni(-20, 100);
    row.inside_value = uni(0, 1);
    // Some samples on the straight part, whose terms come from the edge profile.
    const float straight_half = uni(0, 120);
    row.straight = uint8_t(trial % 3 == 0 ? 0 : rng() % 16);
    for (int k = 0; k < 4; ++k)
      if ((row.straight >> k) & 1) row.half_width[k] = straight_half;
    std::vector<float> x(37), lanes(37), edge(37), plain(37);
    for (float& v : x) v = std::round(uni(-200, 200)) + 0.5f - uni(0, 1);
    shadow_edge_profile_n(row.erf_scale, straight_half, x.data(), edge.data(), x.size());
    shadow_row_eval_n(row, x.data(), lanes.data(), x.size(), edge.data());
    shadow_row_eval_n(row, x.data(), plain.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(edge[i]),
                std::bit_cast<uint32_t>(shadow_edge_profile(row.erf_scale, straight_half, x[i])));
      const uint32_t want = std::bit_cast<uint32_t>(shadow_row_eval(row, x[i]));
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes[i]), want) << "trial " << trial << " x " << x[i];
      ASSERT_EQ(std::bit_cast<uint32_t>(plain[i]), want) << "trial " << trial << " x " << x[i];
    }
  }
}

// The lanes work out phi only where it is not exactly 0 or 1: groups of columns that straddle
// the points where (x ± w)k reaches ±5.5, or where both ends are live (narrow shapes), must give
// the one-pixel bits in every lane.
TEST(CpuLanes, ShadowEdgeProfileAcrossSaturation) {
  struct Case {
    float k, w;
  };
  const Case cases[] = {{0.1178511f, 40.0f}, {0.1178511f, 3.0f}, {0.5f, 0.0f}, {1.7f, 11.25f}, {0.02f, 300.0f}};
  for (const Case& c : cases) {
    const float reach = 5.5f / c.k;
    for (const float centre : {c.w - reach, c.w + reach, -c.w - reach, -c.w + reach, 0.0f}) {
      std::vector<float> x;
      for (int i = -40; i < 40; ++i) x.push_back(centre + static_cast<float>(i) * 0.37f);
      // Exactly on the edges of the saturated ranges.
      x.push_back(5.5f / c.k - c.w);
      x.push_back(-5.5f / c.k + c.w);
      x.push_back(std::nextafter(5.5f / c.k - c.w, 0.0f));
      x.push_back(-0.0f);
      while (x.size() % 8 != 0) x.push_back(centre);
      std::vector<float> lanes(x.size());
      shadow_edge_profile_n(c.k, c.w, x.data(), lanes.data(), x.size());
      for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(lanes[i]), std::bit_cast<uint32_t>(shadow_edge_profile(c.k, c.w, x[i])))
            << "k " << c.k << " w " << c.w << " x " << x[i];
      }
    }
  }
}

// The lanes' phi over the whole float line, both signs, from the smallest steps past 0 to where
// r⁴ overflows: with w = 6 and k = 1 each term takes one phi of x ± 6 alone, as in the rows.
TEST(CpuLanes, ShadowEdgeProfileOverEveryMagnitude) {
  std::vector<float> x;
  for (uint32_t bits = 0; bits < 0x7f800000u; bits += 4099) {
    x.push_back(std::bit_cast<float>(bits));
    x.push_back(-std::bit_cast<float>(bits));
  }
  for (const float w : {6.0f, 0.0f, 1e30f}) {
    std::vector<float> lanes(x.size());
    shadow_edge_profile_n(1.0f, w, x.data(), lanes.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes[i]), std::bit_cast<uint32_t>(shadow_edge_profile(1.0f, w, x[i])))
          << "w " << w << " x " << x[i];
    }
  }
}

// A row's columns rise one by one, so the lanes take each sample's form (a constant, one phi or
// both) from the stretch's ends: stretches that end just short of, on and just past the points
// where (x ± w)k reaches ±5.5 must give the one-pixel bits in every lane, for any length.
TEST(CpuLanes, ShadowRowsOverRisingColumns) {
  struct Case {
    float k, w[4];
    uint8_t straight;
  };
  const Case cases[] = {{0.1178511f, {40.0f, 33.5f, 21.25f, 14.0f}, 0},
                        {0.1178511f, {120.0f, 120.0f, 96.0f, 60.5f}, 0x3},
                        {0.5f, {0.0f, 2.0f, 11.0f, 11.0f}, 0xc},
                        {1.7f, {11.25f, 3.0f, 0.5f, 7.75f}, 0}};
  for (const Case& c : cases) {
    ShadowRow row;
    for (int s = 0; s < 4; ++s) {
      row.half_width[s] = c.w[s];
      row.weight[s] = 0.03f + 0.01f * static_cast<float>(s);
    }
    row.erf_scale = c.k;
    row.factor = 2.25f;
    row.inside_half_width = c.w[3] - 5.5f / c.k;
    row.inside_value = 0.97f;
    row.straight = c.straight;
    // Straight samples share one half width, whose terms come from the edge profile.
    const float straight_half = c.w[c.straight == 0 ? 0 : std::countr_zero(c.straight)];
    const float reach = 5.5f / c.k;
    for (int s = 0; s < 4; ++s) {
      for (const float point : {c.w[s] - reach, c.w[s] + reach, -c.w[s] - reach, -c.w[s] + reach}) {
        for (const size_t n : {size_t{8}, size_t{16}, size_t{40}}) {
          for (const float shift : {-9.0f, -8.0f, -1.0f, 0.0f, 1.0f, 7.0f}) {
            std::vector<float> x(n), edge(n), lanes(n);
            for (size_t i = 0; i < n; ++i) x[i] = std::round(point) + shift + static_cast<float>(i) + 0.3125f;
            shadow_edge_profile_n(c.k, straight_half, x.data(), edge.data(), n);
            shadow_row_eval_n(row, x.data(), lanes.data(), n, edge.data(), true);
            for (size_t i = 0; i < n; ++i) {
              ASSERT_EQ(std::bit_cast<uint32_t>(lanes[i]), std::bit_cast<uint32_t>(shadow_row_eval(row, x[i])))
                  << "k " << c.k << " sample " << s << " x " << x[i];
            }
          }
        }
      }
    }
  }
}

TEST(CpuLanes, FrameBlendsInLanes) {
  std::mt19937 rng(11);
  auto channel = [&]() -> float {
    switch (rng() % 6) {
      case 0:
        return 0.0f;
      case 1:
        return 0.4f / 255.0f;  // too faint to show
      case 2:
        return 1.5f;  // beyond 1
      default:
        return std::uniform_real_distribution<float>(0, 1)(rng);
    }
  };
  for (int trial = 0; trial < 300; ++trial) {
    const uint32_t n = 1 + rng() % 40;
    const bool dark = trial % 3 == 0;
    std::vector<float> r(n), g(n), b(n), a(n);
    for (uint32_t i = 0; i < n; ++i) {
      a[i] = channel();
      r[i] = dark ? 0 : channel() * a[i];
      g[i] = dark ? 0 : channel() * a[i];
      b[i] = dark ? 0 : channel() * a[i];
    }
    if (trial % 7 == 0) a[rng() % n] = NAN;
    std::vector<uint8_t> lanes(n * 4), single;
    for (uint8_t& v : lanes) v = uint8_t(rng());
    single = lanes;
    blend_frame_run(lanes.data(), r.data(), g.data(), b.data(), a.data(), n, dark);
    for (uint32_t i = 0; i < n; ++i) blend_frame_pixel(&single[i * 4], {r[i], g[i], b[i], a[i]});
    ASSERT_EQ(lanes, single) << "trial " << trial;
  }
}

#if defined(__x86_64__) || defined(__i386__)
ZARN_AVX2 void over8_words(uint32_t* px, const uint32_t* src, uint32_t lanes) {
  over8_at(reinterpret_cast<uint8_t*>(px), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), lanes);
}
#endif

// One channel of the whole-number blend the lanes compute; inv is 255 − the source alpha.
uint8_t over_byte(uint8_t old, uint8_t src, uint8_t inv) {
  const uint32_t q = ((uint32_t{old} * inv + 127u) * 0x8081u) >> 23;
  const uint32_t r = q + src;
  return static_cast<uint8_t>(r > 255u ? 255u : r);
}

// The frame's blends run in whole numbers: for every alpha, source and old byte the result is
// the float blend's, and the four- and eight-pixel forms give each channel's bytes.
TEST(CpuLanes, WholeNumberBlendsAreTheFloatBlend) {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t s = 0; s < 256; ++s) {
      for (uint32_t o = 0; o < 256; ++o) {
        const float v = clampf(static_cast<float>(o) * kKeep[a] + static_cast<float>(s), 0.0f, 255.0f);
        const uint8_t want = static_cast<uint8_t>(round_even(v));
        const uint8_t got = over_byte(uint8_t(o), uint8_t(s), uint8_t(255 - a));
        if (got != want) FAIL() << "alpha " << a << " source " << s << " old " << o;
      }
    }
  }
  // Every old byte under every alpha through the lanes, a source byte beside each.
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t block = 0; block < 256; block += 32) {
      uint32_t old[8], src[8], want[8];
      for (uint32_t i = 0; i < 8; ++i) {
        uint8_t o[4], s[4], w[4];
        for (uint32_t c = 0; c < 4; ++c) o[c] = uint8_t(block + 4 * i + c), s[c] = uint8_t((o[c] * 7u + a) & 0xffu);
        s[3] = uint8_t(a);
        for (uint32_t c = 0; c < 4; ++c) w[c] = over_byte(o[c], s[c], uint8_t(255 - a));
        std::memcpy(&old[i], o, 4);
        std::memcpy(&src[i], s, 4);
        std::memcpy(&want[i], w, 4);
      }
#ifdef __SSE2__
      uint32_t four[8];
      for (int h = 0; h < 2; ++h) {
        const __m128i r = over4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(old + 4 * h)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * h)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(four + 4 * h), r);
      }
      ASSERT_EQ(std::memcmp(four, want, sizeof want), 0) << "alpha " << a << " old from " << block;
#endif
#if defined(__x86_64__) || defined(__i386__)
      if (kAvx2) {
        over8_words(old, src, 8);
        ASSERT_EQ(std::memcmp(old, want, sizeof want), 0) << "alpha " << a << " old from " << block;
      }
#endif
    }
  }
  std::mt19937 rng(17);
  for (int trial = 0; trial < 2000; ++trial) {
    uint32_t old[8], src[8], want[8];
    for (int i = 0; i < 8; ++i) {
      old[i] = uint32_t(rng());
      src[i] = uint32_t(rng());
      uint8_t o[4], s[4], w[4];
      std::memcpy(o, &old[i], 4);
      std::memcpy(s, &src[i], 4);
      for (int c = 0; c < 4; ++c) w[c] = over_byte(o[c], s[c], uint8_t(255 - s[3]));
      std::memcpy(&want[i], w, 4);
    }
    uint32_t four[8];
#ifdef __SSE2__
    for (int h = 0; h < 2; ++h) {
      const __m128i r = over4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(old + 4 * h)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * h)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(four + 4 * h), r);
    }
    ASSERT_EQ(std::memcmp(four, want, sizeof want), 0) << "trial " << trial;
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (kAvx2) {
      const uint32_t lanes = 1 + uint32_t(trial) % 8;
      uint32_t eight[8];
      std::memcpy(eight, old, sizeof old);
      over8_words(eight, src, lanes);
      for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(eight[i], i < lanes ? want[i] : old[i]) << "trial " << trial;
    }
#endif
  }
}

TEST(CpuLanes, RunsInLanes) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 300; ++trial) {
    const uint32_t n = 1 + rng() % 70;
    const float alpha = trial % 4 == 0 ? 1.0f : std::uniform_real_distribution<float>(0, 1)(rng);
    const Vec4 colour{alpha * (rng() % 256) / 255.0f, alpha * (rng() % 256) / 255.0f, alpha * (rng() % 256) / 255.0f,
                      alpha};
    Canvas run(80, 1, {}), single(80, 1, {});
    for (size_t i = 0; i < run.px.size(); ++i) run.px[i] = single.px[i] = uint8_t(rng());
    run.tile(0);
    single.tile(0);
    const uint32_t x0 = rng() % (80 - n + 1);
    fill_run(run.cx, x0, x0 + n, 0, colour);
    for (uint32_t x = x0; x < x0 + n; ++x) blend_frame_pixel(&single.px[x * 4], colour);
    ASSERT_EQ(run.px, single.px) << "trial " << trial;
  }
}

// The box painted in one 64 × 32 tile, and every pixel of its bounds shaded on its own.
void expect_box_as_its_pixels(const Instance& in, int trial) {
  Canvas bands(64, 32, {in}), pixels(64, 32, {in});
  for (size_t i = 3; i < pixels.px.size(); i += 4) pixels.px[i] = 255;  // the tile's clear: opaque black
  PaintThreads pool(1);
  const std::vector<uint32_t> tiles = all_tiles(bands.bins);
  ASSERT_TRUE(paint_dirty_tiles(pool, bands.frame, bands.bins, bands.target(), tiles).ok());
  pixels.tile(0);
  const IRect& b = pixels.bins.bounds[0];
  const UnpackedClip clip = unpack_clip(in);
  for (int32_t y = b.y0; y < b.y1; ++y) {
    for (int32_t x = b.x0; x < b.x1; ++x) cpu_shade_pixel(pixels.cx, in, 0, clip, x, y, INFINITY, -INFINITY);
  }
  ASSERT_EQ(bands.px, pixels.px) << "trial " << trial;
}

// Boxes: their edges are shaded four pixels at a time, their interiors filled as runs. Every
// pixel of the bounds shaded on its own gives the same bytes.
TEST(CpuLanes, BoxesAsTheirPixels) {
  std::mt19937 rng(17);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int trial = 0; trial < 120; ++trial) {
    Instance in = box(uni(-10, 40), uni(-10, 20), uni(1, 60), uni(1, 40), {0, 0, 0, 0});
    const float a = trial % 2 ? 1.0f : uni(0.1f, 1);
    in.fill = {uni(0, 1) * a, uni(0, 1) * a, uni(0, 1) * a, a};
    const float r = trial % 5 == 0 ? 0.0f : uni(0, 24);
    in.radii = {r, trial % 3 ? r : uni(0, 10), r, trial % 4 ? r : 0};
    in.params.z = trial % 6 == 0 ? uni(0, 4) : 0;
    if (trial % 3 == 0) {
      in.params.x = uni(0.5f, 4);
      in.border = {0.1f, 0.2f, 0.6f, trial % 2 ? 1.0f : 0.6f};
      if (trial % 9 == 0) in.uv = {1, 2, 3, 0.5f};  // per-side ring widths
    }
    if (trial % 4 == 0) in.clip = {uni(0, 20), uni(0, 10), uni(30, 64), uni(20, 32)};
    expect_box_as_its_pixels(in, trial);
  }
}

// Down a box's straight sides its edges repeat the words of their band's first straight row:
// the same bytes as each pixel shaded on its own, with equal and unequal corners, with and
// without a ring, for boxes taller than the tile, narrow ones whose edges meet and edges under
// a clip.
TEST(CpuLanes, StraightSidesAsTheirPixels) {
  struct Case {
    Vec4 rect;
    float top, bottom, ring;  // corner radii, ring width
    Vec4 clip;
  };
  const Vec4 open = kUnboundedClip;
  const Case cases[] = {
      {{3.3f, -20.0f, 40.6f, 90.0f}, 16, 16, 2, open},  // the box scene's box
      {{10.0f, 2.0f, 30.0f, 28.0f}, 6, 6, 0, open},     // whole-pixel sides, no ring
      {{5.7f, 1.2f, 50.1f, 29.5f}, 8, 4, 1.5f, open},   // top and bottom corners differ
      {{20.2f, -3.0f, 5.5f, 40.0f}, 2, 2, 1, open},     // narrow: the edges meet
      {{2.5f, -6.5f, 58.0f, 44.0f}, 8, 8, 2, {6.2f, 0, 52.6f, 32}},  // a clip across the edges
  };
  int trial = 0;
  for (const Case& c : cases) {
    Instance in = box(c.rect.x, c.rect.y, c.rect.z, c.rect.w, {0.3f, 0.5f, 0.1f, 0.9f});
    in.radii = {c.top, c.top, c.bottom, c.bottom};
    in.params.x = c.ring;
    in.border = {0.1f, 0.1f, 0.1f, 1.0f};
    in.clip = c.clip;
    expect_box_as_its_pixels(in, trial++);
  }
}

// Gray glyph masks: rows inside the clip's full-alpha columns are blended as runs, the rest a
// pixel at a time. Both give the bytes of each pixel blended on its own, over masks with empty
// texels, fractional and integer positions, coverage exponents and hard and soft clips.
TEST(CpuLanes, GlyphMasksAsTheirPixels) {
  std::mt19937 rng(19);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  std::vector<uint8_t> atlas(size_t{2048} * 48);
  for (uint8_t& t : atlas) t = rng() % 3 == 0 ? 0 : uint8_t(rng());
  const std::span<const uint8_t> pages[] = {atlas};
  for (int trial = 0; trial < 150; ++trial) {
    const float w = std::round(uni(1, 40)), h = std::round(uni(1, 24));
    const float x = trial % 2 ? std::round(uni(-8, 50)) : uni(-8, 50);
    const float y = trial % 3 ? std::round(uni(-4, 20)) : uni(-4, 20);
    Instance in = box(x, y, w, h, {}, 2);
    const float a = trial % 4 ? 1.0f : uni(0.1f, 1);
    in.fill = trial % 5 == 0 ? Vec4{0, 0, 0, a} : Vec4{uni(0, 1) * a, uni(0, 1) * a, uni(0, 1) * a, a};
    in.uv = {std::round(uni(0, 1990)), std::round(uni(0, 20)), 0, 0};
    in.params.w = trial % 3 == 0 ? 1.0f : uni(0.45f, 1.12f);
    if (trial % 2 == 0) {
      in.clip = {uni(-4, 30), uni(-4, 14), uni(30, 70), uni(14, 36)};
      if (trial % 4 == 0) in.fade = pack_clip_fade({uni(0, 6), uni(0, 6), uni(0, 6), uni(0, 6)}, in.clip, in.clip);
    }
    Canvas runs(64, 32, {in}), pixels(64, 32, {in});
    runs.frame.atlas_pages = pages;
    for (size_t i = 3; i < pixels.px.size(); i += 4) pixels.px[i] = 255;  // the tile's clear: opaque black
    PaintThreads pool(1);
    ASSERT_TRUE(paint_dirty_tiles(pool, runs.frame, runs.bins, runs.target(), all_tiles(runs.bins)).ok());
    const UnpackedClip clip = unpack_clip(in);
    const IRect& b = pixels.bins.bounds[0];
    for (int32_t py = std::max(b.y0, 0); py < std::min(b.y1, 32); ++py) {
      for (int32_t px = std::max(b.x0, 0); px < std::min(b.x1, 64); ++px) {
        const V2 p{float(px) + 0.5f, float(py) + 0.5f};
        const int32_t tx = int32_t(in.uv.x) + int32_t(std::floor(p.x - in.rect.x));
        const int32_t ty = int32_t(in.uv.y) + int32_t(std::floor(p.y - in.rect.y));
        if (tx < 0 || ty < 0 || tx >= 2048 || ty >= 48) continue;
        const uint8_t t = atlas[size_t(ty) * 2048 + size_t(tx)];
        if (t == 0) continue;
        const float c = float(t) / 255.0f, v = in.params.w == 1.0f ? c : std::pow(c, in.params.w);
        const float f = clip_alpha_cpu(clip, p);
        if (!(f > 0.0f)) continue;
        const Vec4 col{in.fill.x * v * f, in.fill.y * v * f, in.fill.z * v * f, in.fill.w * v * f};
        blend_frame_pixel(&pixels.px[(size_t(py) * 64 + size_t(px)) * 4], col);
      }
    }
    ASSERT_EQ(runs.px, pixels.px) << "trial " << trial;
  }
}

// Runs of glyphs of one ink, overlapping one another and the edge between two tiles, more of
// them than a run holds back at once: each pixel takes the glyphs over it in stream order.
TEST(CpuLanes, GlyphRunsAsTheirPixels) {
  std::mt19937 rng(23);
  auto whole = [&](int lo, int hi) { return float(std::uniform_int_distribution<int>(lo, hi)(rng)); };
  std::vector<uint8_t> atlas(size_t{2048} * 48);
  for (uint8_t& t : atlas) t = rng() % 3 == 0 ? 0 : uint8_t(rng());
  const std::span<const uint8_t> pages[] = {atlas};
  for (int trial = 0; trial < 40; ++trial) {
    const float a = trial % 3 ? 1.0f : 0.6f;
    const Vec4 ink = trial % 4 == 0 ? Vec4{0, 0, 0, a} : Vec4{0.3f * a, 0.5f * a, 0.8f * a, a};
    std::vector<Instance> ins;
    const int count = 1 + trial * 2;
    for (int g = 0; g < count; ++g) {
      // Mostly as narrow as text's glyphs; some wider than eight or sixteen.
      const float w = g % 5 == 0 ? whole(9, 24) : whole(1, 8), h = whole(1, 24);
      Instance in = box(whole(40, 84) - w / 2, whole(-4, 20), w, h, ink, 2);
      in.uv = {whole(0, 1990), whole(0, 20), 0, 0};
      in.params.w = trial % 2 ? 1.0f : 0.8f;
      ins.push_back(in);
    }
    Canvas runs(128, 32, ins), pixels(128, 32, ins);
    runs.frame.atlas_pages = pages;
    for (size_t i = 3; i < pixels.px.size(); i += 4) pixels.px[i] = 255;  // the tiles' clear: opaque black
    PaintThreads pool(1);
    ASSERT_TRUE(paint_dirty_tiles(pool, runs.frame, runs.bins, runs.target(), all_tiles(runs.bins)).ok());
    for (const Instance& in : ins) {
      for (int32_t py = std::max(int32_t(in.rect.y), 0); py < std::min(int32_t(in.rect.y + in.rect.w), 32); ++py) {
        for (int32_t px = std::max(int32_t(in.rect.x), 0); px < std::min(int32_t(in.rect.x + in.rect.z), 128); ++px) {
          const int32_t tx = int32_t(in.uv.x) + px - int32_t(in.rect.x), ty = int32_t(in.uv.y) + py - int32_t(in.rect.y);
          const uint8_t t = atlas[size_t(ty) * 2048 + size_t(tx)];
          if (t == 0) continue;
          const float c = float(t) / 255.0f, v = in.params.w == 1.0f ? c : std::pow(c, in.params.w);
          blend_frame_pixel(&pixels.px[(size_t(py) * 128 + size_t(px)) * 4],
                            {in.fill.x * v, in.fill.y * v, in.fill.z * v, in.fill.w * v});
        }
      }
    }
    ASSERT_EQ(runs.px, pixels.px) << "trial " << trial;
  }
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_lanes_test
