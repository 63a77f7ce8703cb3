#include <gtest/gtest.h>

#include <cmath>

#include "text_engine/tests/font_fixture.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/outline/hint.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::text_hint_test {
namespace {

using namespace zarn::testing;

TEST(VerticalMetrics, FromTheFace) {
  FontScalerPtr scaler = font_scaler_new();
  auto sans = font_file(kDejaVuSans);
  auto m = font_vertical_metrics(*scaler, ScalerFace{sans, 0, {}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->units_per_em, 2048);
  EXPECT_EQ(m->x_height, 1147);  // 'o' with its overshoot
  EXPECT_EQ(m->cap_height, 1493);
  EXPECT_EQ(m->ascender_top, 2524);
  EXPECT_EQ(m->stem_override, 0);
  // CFF outlines (no 'glyf') and data without the glyphs give none.
  auto cjk = font_file(kNotoCjk);
  EXPECT_FALSE(font_vertical_metrics(*scaler, ScalerFace{cjk, 0, {}}));
  const auto bare_bytes = text_engine::testing::font_with_chars("Bare", {'o', 'X'});
  auto bare = text_engine::blob_from_static(bare_bytes);
  EXPECT_FALSE(font_vertical_metrics(*scaler, ScalerFace{bare, 0, {}}));
}

void expect_transform_holds(const HintTransform& t, const FontVMetrics& m, double size, double d, const char* what) {
  const double e = size / m.units_per_em;
  // The dilated x height lands on a whole pixel less d, and so does the cap height; the
  // ascender top does not move; nothing below lo moves.
  EXPECT_NEAR(t.apply(t.x), t.xt, 1e-9) << what;
  EXPECT_NEAR(t.apply(t.cap), t.ct, 1e-9) << what;
  EXPECT_NEAR(t.xt + d, std::round(t.xt + d), 1e-9) << what;
  EXPECT_NEAR(t.apply(m.ascender_top * e + d), m.ascender_top * e + d, 1e-9) << what;
  EXPECT_EQ(t.apply(t.lo - 0.01), t.lo - 0.01) << what;
  // Continuous and increasing from below the baseline to above the ascender.
  double prev = t.apply(-5.0);
  for (double y = -5.0; y <= size * 1.5; y += 1.0 / 64) {
    const double v = t.apply(y);
    EXPECT_GE(v, prev - 1e-9) << what << " at " << y;
    EXPECT_LT(v - prev, 0.1) << what << " at " << y;
    prev = v;
  }
}

TEST(HintTransform, DejaVuSansFrom7To18Pixels) {
  FontScalerPtr scaler = font_scaler_new();
  auto sans = font_file(kDejaVuSans);
  auto m = font_vertical_metrics(*scaler, ScalerFace{sans, 0, {}});
  ASSERT_TRUE(m);
  struct Case {
    int size;
    double x_target;    // whole pixels, dilation 0
    double cap_target;  // 0: the cap height is left where it is (snapping would squash the band)
  };
  const Case cases[] = {{7, 4, 0},   {8, 5, 0},   {9, 5, 0},   {10, 6, 8},   {11, 6, 8},  {12, 7, 9},
                        {13, 8, 10}, {14, 8, 0}, {15, 9, 0}, {16, 9, 12}, {17, 10, 13}, {18, 10, 13}};
  for (const Case& c : cases) {
    auto t = hint_transform_for_size(*m, c.size, 0);
    ASSERT_TRUE(t) << c.size;
    EXPECT_EQ(t->xt, c.x_target) << c.size;
    EXPECT_EQ(t->ct, c.cap_target ? c.cap_target : m->cap_height * c.size / 2048) << c.size;
    expect_transform_holds(*t, *m, c.size, 0, "d 0");
    auto dark = hint_transform_for_size(*m, c.size, 0.25);
    ASSERT_TRUE(dark) << c.size;
    expect_transform_holds(*dark, *m, c.size, 0.25, "d 0.25");
  }
  for (double s : {6.0, 12.5, 19.0}) EXPECT_FALSE(hint_transform_for_size(*m, s, 0)) << s;
}

TEST(HintTransform, RefusedCases) {
  FontVMetrics same{1000, 700, 700, 900, 0};
  EXPECT_FALSE(hint_transform_for_size(same, 12, 0));
  // x height 0.9 of the cap height: the band between them would be squashed.
  FontVMetrics tall_x{1000, 630, 700, 900, 0};
  auto t = hint_transform_for_size(tall_x, 12, 0);
  EXPECT_FALSE(t);
  // The same ratio with room for the band is kept.
  FontVMetrics ok{1000, 500, 700, 900, 0};
  EXPECT_TRUE(hint_transform_for_size(ok, 12, 0));
}

TEST(HintTransform, EqualXTargetsTakeTheAllowanceWithoutScoring) {
  // At 10 px the x height is 5.1: rounding with and without 2k (0.3025) gives 5 both ways, so
  // the cap target is the one with the allowance: round(10.3 + 0.3025) = 11, not 10.
  FontVMetrics m{1000, 510, 1030, 1200, 0};
  auto t = hint_transform_for_size(m, 10, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->xt, 5);
  EXPECT_EQ(t->ct, 11);
}

TEST(HintRecords, SharedPerFaceSizeAndDilation) {
  GlyphState g;
  auto sans = font_file(kDejaVuSans);
  GlyphRunFont run = run_font(sans);
  const uint32_t a = hint_record_index(g, run, {}, 12, 0);
  ASSERT_NE(a, 0u);
  const uint64_t used = g.atlas.outlines.used;
  EXPECT_EQ(hint_record_index(g, run, {}, 12, 0), a);  // another glyph of the face, same size
  EXPECT_EQ(g.atlas.outlines.used, used);
  EXPECT_NE(hint_record_index(g, run, {}, 13, 0), a);
  EXPECT_EQ(g.atlas.outlines.used, used + 3);
  EXPECT_EQ(hint_record_index(g, run, {}, 12.5f, 0), 0u);
  EXPECT_EQ(hint_record_index(g, run, {}, 19, 0), 0u);
  EXPECT_NE(hint_record_index(g, run, {}, 7, 0), 0u);
  EXPECT_NE(hint_record_index(g, run, {}, 18, 0), 0u);
  // The record's texels are the transform's values as 32-bit floats.
  auto t = hint_transform_for_size(*font_vertical_metrics(*g.scaler, ScalerFace{sans, 0, {}}), 12, 0);
  const Texel t0 = outline_store_texel(g.atlas.outlines, a);
  const Texel t2 = outline_store_texel(g.atlas.outlines, a + 2);
  EXPECT_EQ(std::bit_cast<float>(t0.w), float(t->xt));
  EXPECT_EQ(std::bit_cast<float>(t2.z), float(t->s3));
  EXPECT_EQ(t2.w, 0u);
}

TEST(HintRecords, TheMetricsCacheEmptiesWhenFull) {
  GlyphState g;
  auto sans = font_file(kDejaVuSans);
  for (uint64_t i = 0; i < kFontMetricsCacheLimit; ++i) g.font_metrics[FontMetricsKey{1000 + i, 0, 0}] = std::nullopt;
  GlyphRunFont run = run_font(sans);
  EXPECT_NE(hint_record_index(g, run, {}, 12, 0), 0u);
  EXPECT_EQ(g.font_metrics.size(), 1u);
  EXPECT_NE(hint_record_index(g, run, {}, 12, 0), 0u);  // a hit adds nothing
  EXPECT_EQ(g.font_metrics.size(), 1u);
}

}  // namespace
}  // namespace zarn::text_hint_test
