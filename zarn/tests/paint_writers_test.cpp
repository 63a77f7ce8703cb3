// The shared instance writers: fitting pictures into boxes, and glyph quads to their records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "zarn/src/image/pixels.h"
#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/runtime/paint/image_fit.h"

namespace zarn::paint_writers_test {
namespace {

// Prints the four lanes with %g, so expected values are compared to six significant digits: 100 *
// 30 / 82 style fractions such as 36.58536... match "36.5854". Text also lets a NaN lane be
// checked, since NaN compares unequal to itself.
std::string text(const Vec4& v) {
  char b[96];
  std::snprintf(b, sizeof b, "%g %g %g %g", v.x, v.y, v.z, v.w);
  return b;
}

// Contain takes the smaller of the two box-to-picture ratios and Cover the larger. For 200 x 200
// in 100 x 50 these are 0.25, giving a 50 x 50 picture centred at x 25, and 0.5, giving 100 x 100
// of which the box shows half the height, so source y runs from 0.25 to 0.75.
TEST(ImageFitRect, ModesAndAlignments) {
  const float nan = std::nanf("");
  const ImageFit centre{FitMode::Contain, false, FitAlign::Center, FitAlign::Center};
  const ImageFit start{FitMode::Contain, false, FitAlign::Start, FitAlign::Start};
  const ImageFit end{FitMode::Contain, false, FitAlign::End, FitAlign::End};
  const ImageFit unscaled_start{FitMode::Contain, true, FitAlign::Start, FitAlign::Start};
  const ImageFit unscaled_centre{FitMode::Contain, true, FitAlign::Center, FitAlign::Center};
  struct Case {
    const char* what;
    // This mode decides the result, not the one inside fit: the Cover and Fill rows pass fits
    // whose own mode is Contain. With the unscaled flag set even Cover leaves a 21 x 10 picture at
    // 21 x 10.
    FitMode mode;
    ImageFit fit;
    Vec4 dest;
    uint32_t iw, ih;
    // Blends between the exact place and the whole-pixel one: an x of 49.5 stays at 0, becomes 50
    // at 1 and 49.75 at 0.5. The width is rounded by itself, 36.5854 to 37; rounding both edges,
    // 32 and 68, would give 36.
    float snap;
    // The rect is x, y, width, height. Contain keeps a side at least one pixel long but no longer
    // than the box: in a 0.5 x 40 box a square picture comes to 0.5 x 0.5 and is expected as 0.5 x
    // 1.
    const char* rect;
    // The part of the picture shown, as left, top, right, bottom fractions, unlike rect, which
    // ends in a size. A picture or box with a zero side gives back the box and the whole source.
    const char* source;
  } cases[] = {
      {"contain, centred", FitMode::Contain, centre, {0, 0, 100, 50}, 200, 200, 1, "25 0 50 50", "0 0 1 1"},
      {"cover, centred", FitMode::Cover, centre, {0, 0, 100, 50}, 200, 200, 1, "0 0 100 50", "0 0.25 1 0.75"},
      {"cover, at the end", FitMode::Cover, end, {0, 0, 100, 50}, 200, 200, 1, "0 0 100 50", "0 0.5 1 1"},
      {"fill", FitMode::Fill, centre, {3, 4, 100, 50}, 200, 200, 1, "3 4 100 50", "0 0 1 1"},
      {"unscaled from the start", FitMode::Contain, unscaled_start, {0, 0, 100, 50}, 200, 200, 1, "0 0 100 50",
       "0 0 0.5 0.25"},
      {"unscaled and smaller than the box, centred", FitMode::Cover, unscaled_centre, {10, 10, 100, 50}, 21, 10, 1,
       "50 30 21 10", "0 0 1 1"},
      {"the same unsnapped", FitMode::Cover, unscaled_centre, {10, 10, 100, 50}, 21, 10, 0, "49.5 30 21 10", "0 0 1 1"},
      {"half snapped", FitMode::Cover, unscaled_centre, {10, 10, 100, 50}, 21, 10, 0.5f, "49.75 30 21 10", "0 0 1 1"},
      {"an unscaled box of NaN width takes the picture's", FitMode::Contain, unscaled_start, {0, 0, nan, 50}, 20, 20, 0,
       "nan 0 20 20", "0 0 1 1"},
      {"contain, snapped onto whole pixels", FitMode::Contain, centre, {0, 0, 100, 50}, 30, 41, 1, "32 0 37 50",
       "0 0 1 1"},
      {"contain, unsnapped", FitMode::Contain, centre, {0, 0, 100, 50}, 30, 41, 0, "31.7073 0 36.5854 50", "0 0 1 1"},
      {"contain at the start", FitMode::Contain, start, {5, 5, 100, 50}, 200, 200, 1, "5 5 50 50", "0 0 1 1"},
      {"contain at the end", FitMode::Contain, end, {5, 5, 100, 50}, 200, 200, 1, "55 5 50 50", "0 0 1 1"},
      {"a box of 100.3 px does not snap", FitMode::Contain, centre, {0, 0, 100.3f, 50}, 30, 41, 1,
       "31.8573 0 36.5854 50", "0 0 1 1"},
      {"a picture of no width", FitMode::Cover, centre, {1, 2, 30, 40}, 0, 10, 1, "1 2 30 40", "0 0 1 1"},
      {"a picture of no height", FitMode::Contain, unscaled_start, {1, 2, 30, 40}, 10, 0, 1, "1 2 30 40", "0 0 1 1"},
      {"an empty box", FitMode::Contain, centre, {1, 2, 0, 40}, 10, 10, 1, "1 2 0 40", "0 0 1 1"},
      {"contain in a box thinner than a pixel", FitMode::Contain, start, {0, 0, 0.5f, 40}, 10, 10, 0, "0 0 0.5 1",
       "0 0 1 1"},
  };
  for (const Case& c : cases) {
    const FittedImage f = image_fit_rect(c.mode, pack_image_fit(c.fit), c.dest, c.iw, c.ih, c.snap);
    EXPECT_EQ(text(f.rect), c.rect) << c.what;
    EXPECT_EQ(text(f.source), c.source) << c.what;
  }
}

// The cases above pack and unpack in one go, so a layout change made on both sides would pass
// there. These literal words pin the bits themselves.
TEST(ImageFitRect, PackedFitWord) {
  EXPECT_EQ(pack_image_fit({FitMode::Cover, true, FitAlign::End, FitAlign::Center}), 0x010201u);
  EXPECT_EQ(pack_image_fit({}), 0x010100u);
}

// Gives the quad whose place the tests expect back as rect "10 20 7 9"; fields not set here keep
// the record's defaults.
GlyphDrawRecord atlas_quad(float atlas_x, float atlas_y) {
  GlyphDrawRecord q;
  q.quad_x = 10, q.quad_y = 20, q.quad_w = 7, q.quad_h = 9;
  q.atlas_x = atlas_x;
  q.atlas_y = atlas_y;
  return q;
}

TEST(GlyphQuadInstance, AtlasAndOutlineGlyphs) {
  GlyphState glyphs;
  ImageAtlas images;
  const Vec4 clip{0, 0, 100, 100};
  const Vec4 ink{0, 0, 0, 1};
  struct Case {
    const char* what;
    GlyphDrawRecord quad;
    const char* radii;
    const char* border;
    const char* params;
    const char* uv;
  } cases[] = {
      {"page 0", atlas_quad(5, 6), "0 0 0 0", "0 0 0 0", "0 2 0 1", "5 6 0 0"},
      {"atlas y 4100.5 lies on page 2", atlas_quad(3.5f, 4100.5f), "0 0 0 0", "0 0 0 0", "0 2 2 1", "3.5 4.5 0 0"},
      {"atlas y 2048 starts page 1", atlas_quad(0, 2048), "0 0 0 0", "0 0 0 0", "0 2 1 1", "0 0 0 0"},
      {"atlas y 2047.5 is still page 0", atlas_quad(0, 2047.5f), "0 0 0 0", "0 0 0 0", "0 2 0 1", "0 2047.5 0 0"},
      {"a negative atlas y is page 0", atlas_quad(0, -3), "0 0 0 0", "0 0 0 0", "0 2 0 1", "0 -3 0 0"},
      {"a subpixel mask", [] {
         GlyphDrawRecord q = atlas_quad(1, 2);
         q.subpixel = 1;
         return q;
       }(),
       "1 0 0 0", "0 0 0 0", "0 2 0 1", "1 2 0 0"},
      {"an atlas y past every page saturates", atlas_quad(0, 1e20f), "0 0 0 0", "0 0 0 0", "0 2 2.09715e+06 1",
       "0 1e+20 0 0"},
      {"a glyph drawn from its outline", [] {
         // The atlas place is set to show that an outline ignores it: row 9000 would be page 4,
         // yet page 0 and a zero uv are expected. Radii and border carry the pen and outline
         // values instead.
         GlyphDrawRecord q = atlas_quad(300, 9000);
         q.kind = GlyphRecordKind::Outline;
         q.pen_x = 12.5f, q.pen_y = 30, q.scale = 0.01f, q.zoom = 2;
         q.outline_record = 4097, q.hint_record = 12, q.radius = 0.25f, q.coverage = 1;
         return q;
       }(),
       "12.5 30 0.01 2", "4097 12 0.25 1", "0 2 0 1", "0 0 0 0"},
      {"a mask made smaller than it is drawn", [] {
         GlyphDrawRecord q = atlas_quad(8, 16);
         q.atlas_w = 2.5f, q.atlas_h = 3;
         return q;
       }(),
       "0 0 0 0", "0 0 0 0", "0 2 0 1", "8 16 2.5 3"},
  };
  for (const Case& c : cases) {
    const std::optional<Instance> i = glyph_quad_instance(c.quad, glyphs, images, ink, clip, {1, 0, 0, 0}, 0);
    // Stops the test on an empty result, since the lines below dereference it.
    ASSERT_TRUE(i) << c.what;
    EXPECT_EQ(text(i->rect), "10 20 7 9") << c.what;
    EXPECT_EQ(text(i->radii), c.radii) << c.what;
    EXPECT_EQ(text(i->border), c.border) << c.what;
    EXPECT_EQ(text(i->params), c.params) << c.what;
    EXPECT_EQ(text(i->uv), c.uv) << c.what;
    EXPECT_EQ(i->fill, ink) << c.what;
    EXPECT_EQ(i->clip, clip) << c.what;
    // The expected fade comes from the same packing function, so this checks that the arguments
    // reach it, not how it packs them.
    EXPECT_EQ(i->fade, pack_clip_fade({1, 0, 0, 0}, clip, clip)) << c.what;
  }
}

TEST(GlyphQuadInstance, CoverageGammaByModeAndColour) {
  struct Case {
    uint8_t mode;
    Vec4 color;
    float gamma;
  } cases[] = {
      {0, {1, 1, 1, 1}, 1.0f},          {3, {1, 1, 1, 1}, 1.0f},
      {1, {0, 0, 0, 1}, 1.12f},         {1, {1, 1, 1, 1}, 0.45f},
      {9, {0.25f, 0.25f, 0.25f, 0.5f}, 0.785f},  // premultiplied: luminance 0.5
      {4, {1, 1, 1, 0}, 1.0f},          {8, {2, 2, 2, 1}, 0.45f},  // clamped at 1
      {10, {1, 1, 1, 1}, 1.0f},
  };
  for (const Case& c : cases) {
    GlyphState glyphs;
    glyphs.mode = c.mode;
    ImageAtlas images;
    const std::optional<Instance> i = glyph_quad_instance(atlas_quad(0, 0), glyphs, images, c.color, {}, {}, 0);
    ASSERT_TRUE(i);
    EXPECT_NEAR(i->params.w, c.gamma, 1e-6f) << int(c.mode);
  }
}

// The one kind-2 writer leaves nothing of what the record held before, and takes the page from the
// mask's corner, not from the margin grown around it.
TEST(GlyphInstanceWrite, EveryLaneWrittenAndThePageFromTheCorner) {
  const Vec4 rect{1, 2, 3, 4}, clip{0, 0, 50, 50};
  const GlyphLook look{{0.5f, 0.5f, 0.5f, 0.5f}, 0, 1};
  struct Case {
    const char* what;
    GlyphSource source;
    const char* uv;
    float page;
  } cases[] = {
      {"a mask on page 1", GlyphMask{4, 2048.5f}, "4 0.5 0 0", 1},
      {"a grown footprint at a page's first row stays on that page", GlyphMask{4, 2048, 10, 10, 1}, "3 -1 10 10", 1},
      {"an outline", GlyphOutline{1, 2, 3, 4, 5, 6, 7, 1}, "0 0 0 0", 0},
  };
  for (const Case& c : cases) {
    Instance fresh, used;
    // Filling the record with a byte pattern makes a lane the writer skips differ from the fresh
    // record in the memcmp below.
    std::memset(&used, 0x7f, sizeof used);
    glyph_instance_write(fresh, rect, c.source, look, clip, {});
    glyph_instance_write(used, rect, c.source, look, clip, {});
    EXPECT_EQ(std::memcmp(&fresh, &used, sizeof fresh), 0) << c.what;
    EXPECT_EQ(text(fresh.uv), c.uv) << c.what;
    // For the grown mask the margin of 1 moves the corner from row 2048 to 2047. Taking the page
    // from there would give page 0 and a uv y of 2047 instead of page 1 and -1.
    EXPECT_EQ(fresh.params.z, c.page) << c.what;
    EXPECT_EQ(fresh.params.y, 2) << c.what;
  }
}

std::shared_ptr<const Pixels> picture(uint32_t w, uint32_t h) {
  auto px = std::make_shared<Pixels>(pixels_new());
  // Widening w first keeps the byte count out of 32-bit arithmetic. With a zero side the pixels
  // stay as pixels_new made them, which gives the empty picture.
  if (w && h) pixels_set_rgba(*px, w, h, std::vector<uint8_t>(size_t{w} * h * 4, 200));
  return px;
}

// A colour glyph is a picture: params.x is the image-atlas page it was placed on, the texels its
// place there, its opacity the colour's alpha.
TEST(GlyphQuadInstance, ColourGlyphsArePictures) {
  GlyphState glyphs;
  ImageAtlas images;
  // A page-sized picture first, so that the glyph's lands on the next page.
  const FrameForDraw big = pixels_frame_for_draw(images, *picture(1024, 1024), 1024, 1024, false, 0);
  // The later params.x of 1 proves a move to the next page only if this picture took page 0.
  ASSERT_EQ(big.page, 0u);
  glyphs.color_images.images.push_back(picture(12, 10));
  glyphs.color_images.images.push_back(picture(0, 0));
  GlyphDrawRecord q = atlas_quad(0, 0);
  // The index counts from 1: 1 is the 12 x 10 picture, 2 the empty one, and 3 is past the end of
  // the two-entry list.
  q.image_index = 1;
  const Vec4 clip{0, 0, 50, 50};
  const std::optional<Instance> i = glyph_quad_instance(q, glyphs, images, {0.2f, 0.2f, 0.2f, 0.4f}, clip, {}, 0);
  ASSERT_TRUE(i);
  EXPECT_EQ(text(i->rect), "10 20 7 9");
  EXPECT_EQ(text(i->params), "1 7 0 1");
  EXPECT_EQ(text(i->uv), "0 0 12 10");
  // The picture brings its own colours, so the 0.2 lanes are dropped and just the alpha of 0.4 is
  // kept.
  EXPECT_EQ(text(i->fill), "0 0 0 0.4");
  EXPECT_EQ(i->radii, Vec4{});
  EXPECT_EQ(i->border, Vec4{});
  EXPECT_EQ(i->clip, clip);
  q.image_index = 2;  // an empty picture cannot be placed: nothing this frame
  EXPECT_FALSE(glyph_quad_instance(q, glyphs, images, {1, 1, 1, 1}, clip, {}, 0));
  q.image_index = 3;
  // The death test runs the call in a child process and matches the text against its error output,
  // so the abort doesn't end the test run.
  EXPECT_DEATH(glyph_quad_instance(q, glyphs, images, {1, 1, 1, 1}, clip, {}, 0), "not in the list");
}

}  // namespace
}  // namespace zarn::paint_writers_test
