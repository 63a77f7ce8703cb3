#include <gtest/gtest.h>

#include <cmath>

#include "zarn/src/render/cpu_boot/clip.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/opaque.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn::cpu_boot::cpu_coverage_test {
namespace {

TEST(CpuCoverage, RoundedDistance) {
  // A radius beyond half the shorter side is clamped: a 20 × 20 box with radius 50 is a circle.
  EXPECT_FLOAT_EQ(sd_rounded({0, 0}, {10, 10}, {50, 50, 50, 50}), -10.0f);
  EXPECT_NEAR(sd_rounded({10, 10}, {10, 10}, {50, 50, 50, 50}), std::sqrt(200.0f) - 10.0f, 1e-5);
  // The quadrant picks the corner: only the bottom-right one is rounded here.
  EXPECT_FLOAT_EQ(sd_rounded({-10, -10}, {10, 10}, {0, 0, 5, 0}), 0.0f);
  EXPECT_GT(sd_rounded({10, 10}, {10, 10}, {0, 0, 5, 0}), 1.0f);
  // A continuous corner of radius 10 leaves the top edge 1.52866483 × 10 from the corner.
  const float leave = 50.0f - kContinuousK * 10.0f;
  EXPECT_FLOAT_EQ(sd_rounded({leave - 0.01f, -50}, {50, 50}, {-10, -10, -10, -10}), 0.0f);
  EXPECT_GT(sd_rounded({leave + 1.0f, -50}, {50, 50}, {-10, -10, -10, -10}), 0.0f);
  EXPECT_LT(sd_rounded({leave + 1.0f, -48}, {50, 50}, {-10, -10, -10, -10}), 0.0f);
}

TEST(CpuCoverage, BoxCoverageIsExactForSquareCorners) {
  // The box's right edge crosses the pixel at 0.3 of its width.
  EXPECT_NEAR(box_cov({10.2f, 0}, {10, 10}, {0, 0, 0, 0}), 0.3f, 1e-6);
  EXPECT_NEAR(box_cov({10.2f, 10.0f}, {10, 10}, {0, 0, 0, 0}), 0.15f, 1e-6);
  EXPECT_EQ(box_cov({0, 0}, {10, 10}, {0, 0, 0, 0}), 1.0f);
  EXPECT_EQ(box_cov({11, 0}, {10, 10}, {-0.0f, 0, 0, 0}), 0.0f);
}

TEST(CpuCoverage, BorderOverPullsTheBackgroundUnderAnOpaqueRing) {
  const Vec4 fill{0, 0, 1, 1};
  const Vec4 edge{1, 0, 0, 1};
  // Well inside: the background alone.
  EXPECT_EQ(border_over(fill, edge, -10, -8, 0.5f, 2, 1, true), fill);
  // On the outer edge of a rounded box with an opaque ring: no background fringe.
  const Vec4 c = border_over(fill, edge, 0, 2, 0.5f, 2, 1, true);
  EXPECT_FLOAT_EQ(c.x, 0.5f);
  EXPECT_FLOAT_EQ(c.z, 0.0f);
  // Without the pull the background shows through the outer ramp.
  EXPECT_GT(border_over(fill, edge, 0, 2, 0.5f, 2, 1, false).z, 0.0f);
}

TEST(CpuCoverage, ErfAndShadow) {
  EXPECT_EQ(erf2(5.5f), 1.0f);
  EXPECT_EQ(erf2(-7.0f), -1.0f);
  EXPECT_EQ(erf2(0.0f), 0.0f);
  for (float x : {0.1f, 0.5f, 1.0f, 2.0f, -1.5f}) EXPECT_NEAR(erf2(x), std::erf(x), 5e-4) << x;
  // Deep inside a large box: the four samples' sum, not 1.
  EXPECT_EQ(shadow({0, 0}, {100, 100}, 4, 8), kShadowInside);
  // At a straight edge about half the shadow is left.
  EXPECT_NEAR(shadow({100, 0}, {100, 100}, 4, 8), 0.5f, 0.01);
  EXPECT_NEAR(shadow({140, 0}, {100, 100}, 4, 8), 0.0f, 1e-6);
  // The per-row form gives the same values as the direct one.
  ShadowRow row;
  const float sigma = 4, corner = 8;
  const V2 half{100, 100};
  const float py = 0.0f;
  const float start = clampf(-3 * sigma, py - half.y, py + half.y), end = clampf(3 * sigma, py - half.y, py + half.y);
  const float step = (end - start) * 0.25f;
  for (int i = 0; i < 4; ++i) {
    const float s = start + step * (static_cast<float>(i) + 0.5f);
    const float d = std::min(half.y - corner - std::fabs(py - s), 0.0f);
    row.half_width[i] = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - d * d));
    row.weight[i] = std::exp(-(s * s) / (2 * sigma * sigma)) / (2.50662827f * sigma);
  }
  row.factor = step;
  row.erf_scale = 0.70710677f / sigma;
  row.inside_half_width = -1;
  for (float x : {90.0f, 99.5f, 103.0f}) EXPECT_NEAR(shadow_row_eval(row, x), shadow({x, 0}, half, sigma, corner), 1e-6);
}

TEST(CpuCoverage, Segments) {
  // Shorter than 1e-4: nothing with butt caps, a dot of radius max(hw, 0.5) with round caps.
  EXPECT_EQ(segment({5, 5}, {5, 5}, {5, 5.00001f}, 2, false), 0.0f);
  EXPECT_FLOAT_EQ(segment({5, 6}, {5, 5}, {5, 5}, 2, true), 1.0f);
  EXPECT_FLOAT_EQ(segment({5, 7.5f}, {5, 5}, {5, 5}, 2, true), 0.0f);
  EXPECT_FLOAT_EQ(segment({5.2f, 5}, {5, 5}, {5, 5}, 0.25f, true), 0.4f);
  // A hairline draws at most at weight 0.5.
  EXPECT_FLOAT_EQ(segment({5, 5}, {0, 5}, {10, 5}, 0.25f, false), 0.5f);
  // Butt caps end at the end points, round caps reach past them.
  EXPECT_FLOAT_EQ(segment({11, 5}, {0, 5}, {10, 5}, 2, false), 0.0f);
  EXPECT_FLOAT_EQ(segment({11, 5}, {0, 5}, {10, 5}, 2, true), 1.0f);
}

TEST(CpuCoverage, SharedTriangleEdgesAreOwnedOnce) {
  // A square split along both diagonals' kind of edges: every centre is owned by
  // exactly one of the two triangles, including the centres on the shared edge.
  struct Split {
    V2 a, b, c, d;  // triangles (a, b, c) and (a, c, d) share a→c
  };
  const Split splits[] = {
      {{0, 0}, {8, 0}, {8, 8}, {0, 8}},
      {{8, 0}, {8, 8}, {0, 8}, {0, 0}},
      {{0.5f, 0.5f}, {7.5f, 0.5f}, {7.5f, 7.5f}, {0.5f, 7.5f}},
      {{4, 0}, {8, 4}, {4, 8}, {0, 4}},
  };
  for (const Split& s : splits) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const V2 p{x + 0.5f, y + 0.5f};
        const float c1 = triangle(p, s.a, s.b, s.c, 0);
        const float c2 = triangle(p, s.a, s.c, s.d, 0);
        const float e = tri_edge(p, s.a, s.c, s.b);
        // Centres on the outer edges belong to the square's own neighbours.
        const bool inner = tri_edge(p, s.a, s.b, s.c) > 1e-4f && tri_edge(p, s.b, s.c, s.a) > 1e-4f &&
                           tri_edge(p, s.c, s.d, s.a) > 1e-4f && tri_edge(p, s.d, s.a, s.c) > 1e-4f;
        if (inner && std::fabs(e) < 1e-4f) {
          EXPECT_EQ(c1 + c2, 1.0f) << x << "," << y;
        }
        EXPECT_LE(c1 + c2, 1.0f) << x << "," << y;
      }
    }
  }
  // An anti-aliased edge ramps over one pixel.
  EXPECT_FLOAT_EQ(triangle({4, 0.25f}, {0, 0}, {8, 0}, {4, 8}, 1), 0.75f);
}

TEST(CpuCoverage, DashesAlongTheRing) {
  // A 100 × 100 ring 2 wide without corners: its centre line is 4 × 98 long.
  EXPECT_FLOAT_EQ(ring_arc({50, 1}, {100, 100}, {0, 0, 0, 0}, 2).total, 392.0f);
  EXPECT_FLOAT_EQ(ring_arc({50, 1}, {100, 100}, {0, 0, 0, 0}, 2).s, 49.0f);
  EXPECT_FLOAT_EQ(ring_arc({99, 50}, {100, 100}, {0, 0, 0, 0}, 2).s, 98.0f + 49.0f);
  // A line shorter than one period still draws one stretched dash.
  const float k = 5.0f / 12.0f;
  EXPECT_FLOAT_EQ(dash_cov(8 * k / 2, 5, 8, 4, 0), 1.0f);
  EXPECT_FLOAT_EQ(dash_cov(8 * k / 2 + 12 * k / 2, 5, 8, 4, 0), 0.0f);
}

UnpackedClip edge_clip(float x0, float fade, float offset) {
  UnpackedClip c;
  c.rect = {x0, -1e6f, 1e6f, 1e6f};
  c.fade = {fade, 0, 0, 0};
  c.offset = {offset, 0, 0, 0};
  return c;
}

TEST(CpuClip, EdgeRamps) {
  auto smooth = [](float x) { return x * x * (3 - 2 * x); };
  struct Case {
    float x0, fade, offset, px, alpha;
  };
  const Case cases[] = {
      {10, 0, 0, 10.5f, 1},     {10, 0, 0, 9.5f, 0},    {10.25f, 0, 0, 10.5f, 0.75f},
      {10, 8, 0, 14, 0.5f},     {10, 8, 0, 18, 1},      {10, 8, 0, 30, 1},
      {10, -8, 0, 12, 0.25f},   {10, 8, 0.5f, 7, 0},    {10, 8, 0.5f, 10.25f, std::min(0.75f, smooth(4.25f / 8))},
      {10, 8, 1, 10.25f, 0.75f}, {10, 8, 1, 12, 1},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(clip_alpha_cpu(edge_clip(c.x0, c.fade, c.offset), {c.px, 0}), c.alpha)
        << c.x0 << " " << c.fade << " " << c.offset << " " << c.px;
  }
  // The clip-free range starts 8 pixels inside a smoothstep edge, half a pixel inside a hard one.
  EXPECT_FLOAT_EQ(clip_row_span(edge_clip(10, 8, 0), 0).left, 18.0f);
  EXPECT_FLOAT_EQ(clip_row_span(edge_clip(10, 8, 1), 0).left, 10.5f);
  // The unbounded clip is 1 wherever a frame reaches.
  Instance in;
  in.clip = kUnboundedClip;
  EXPECT_EQ(clip_alpha_cpu(unpack_clip(in), {0.5f, 16383.5f}), 1.0f);
}

TEST(CpuClip, UnpacksTheFadeWords) {
  Instance in;
  in.clip = {10, 20, 110, 220};
  in.fade = pack_clip_fade({8, -4, 0, 2}, {6, 20, 110, 221}, in.clip);
  in.fade.w = pack_clip_radii(in.clip, {20, 4, 20, -10});
  const UnpackedClip c = unpack_clip(in);
  EXPECT_EQ(c.fade, (std::array<float, 4>{8, -4, 0, 2}));
  EXPECT_FLOAT_EQ(c.offset[0], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.offset[3], 128.0f / 255.0f);
  EXPECT_TRUE(c.rounded);
  // One sign bit for all four corners: a continuous corner makes them all continuous.
  EXPECT_EQ(c.radii, (Vec4{-20, -4, -20, -10}));
  // The rounded corner cuts coverage at the clip's top-left.
  EXPECT_EQ(clip_alpha_cpu(c, {11, 21}), 0.0f);
}

TEST(CpuOpaque, CornerExtentsAndSpans) {
  EXPECT_FLOAT_EQ(corner_extent(-10, 50, 50), 15.2866483f);
  EXPECT_FLOAT_EQ(corner_extent(80, 50, 20), 20.0f);
  const Vec4 rect{0, 0, 100, 100};
  // Closer than the inset to the top: empty.
  const RowSpan none = rounded_rect_row_span(rect, {}, 1.0f, 0.5f);
  EXPECT_TRUE(none.left > none.right);
  EXPECT_EQ(none.left, INFINITY);
  // Inside a corner's vertical reach the whole corner width is excluded.
  const RowSpan corner = rounded_rect_row_span(rect, {10, 0, 0, 0}, 0.5f, 5.5f);
  EXPECT_FLOAT_EQ(corner.left, 10.0f);
  EXPECT_FLOAT_EQ(corner.right, 99.5f);
  const RowSpan middle = rounded_rect_row_span(rect, {10, 0, 0, 0}, 0.5f, 50.5f);
  EXPECT_FLOAT_EQ(middle.left, 0.5f);
}

TEST(CpuOpaque, InteriorOfBorderedBoxes) {
  Instance in;
  in.rect = {0, 0, 100, 50};
  in.params = {2, 0, 0, 1};
  OpaqueInterior o = opaque_interior(in);
  EXPECT_FLOAT_EQ(o.inset, 2.5f);
  EXPECT_EQ(o.rect, (Vec4{0, 0, 100, 50}));
  in.uv = {1, 0, 3, 0};
  in.radii = {4, 4, -4, 2};
  o = opaque_interior(in);
  EXPECT_FLOAT_EQ(o.inset, 0.5f);
  EXPECT_EQ(o.rect, (Vec4{0, 1, 100, 47}));
  EXPECT_EQ(o.radii, (Vec4{3, 3, -1, 0}));
  in.uv = {0, 0, -5, 0};  // a band window counts as all round
  EXPECT_FLOAT_EQ(opaque_interior(in).inset, 2.5f);
}

TEST(CpuOpaque, ClipInsetsAndBreaks) {
  UnpackedClip c;
  c.rect = {0, 10, 100, 90};
  c.fade = {8, 8, 0, 0};
  c.offset = {1, 0, 0, 0};
  EXPECT_FLOAT_EQ(clip_edge_inset(c, kLeft), 0.5f) << "offset 1 is a hard edge";
  EXPECT_FLOAT_EQ(clip_edge_inset(c, kTop), 8.0f);
  std::vector<uint32_t> breaks;
  clip_row_breaks(c, breaks);
  EXPECT_EQ(breaks, (std::vector<uint32_t>{18, 90}));
  c.rounded = true;
  c.radii = {12, 0, 0, 20};
  breaks.clear();
  clip_row_breaks(c, breaks);
  EXPECT_EQ(breaks, (std::vector<uint32_t>{18, 90, 22, 70}));
  EXPECT_TRUE(clip_rows_opaque(c, 23, 68));
  EXPECT_FALSE(clip_rows_opaque(c, 20, 68));
  EXPECT_FALSE(clip_rows_opaque(c, 23, 70));
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_coverage_test
