/*
 * Decodes images built in memory and compares the pixels, sizes, frame times and error texts with
 * values worked out by hand. Raster formats go through decode, which finds the format from the
 * bytes; SVG also goes through svg_rasterize, which draws in this process, and
 * svg_rasterize_bounded, which draws in a separate renderer process under a budget of time and
 * memory. Animations come back as the first frame in mips and the later ones in animation, with
 * end times added up in seconds. Later tests look at the renderer process itself through /proc,
 * signals and fork, then at size limits and damaged files.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zarn/src/image/animated.h"
#include "zarn/src/image/background_spawn.h"
#include "zarn/src/image/decode.h"
#include "zarn/src/image/svg.h"
#include "zarn/src/image/svg_bounded.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::image_decode_test {
namespace {

using namespace zarn::testing;

Result<DecodedImage> decode(const Bytes& b) { return image_decode_raster(b); }

// Full-size pixels of all frames in showing order. The first comes from the image's own mips,
// because the animation holds only the frames after it.
std::vector<Bytes> frames_level0(const DecodedImage& d) {
  std::vector<Bytes> out = {d.mips[0].rgba};
  if (d.animation) {
    for (const MipChain& f : d.animation->frames) out.push_back(f[0].rgba);
  }
  return out;
}

// The times are running sums, not single delays. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void expect_end_times(const DecodedImage& d, const std::vector<double>& want) {
  ASSERT_TRUE(d.animation);
  ASSERT_EQ(d.animation->end_times.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(d.animation->end_times[i], want[i], 1e-9) << "frame " << i;
}

// Takes the image by value, so the caller's copy is unchanged and calls can be nested to set
// several pixels.
Bytes with_pixel(Bytes img, uint32_t w, uint32_t x, uint32_t y, std::array<uint8_t, 4> px) {
  std::memcpy(&img[(size_t(y) * w + x) * 4], px.data(), 4);
  return img;
}

// A 5 x 3 picture with opaque, transparent and half-transparent pixels.
Bytes sample_picture() {
  Bytes b;
  for (uint32_t i = 0; i < 15; ++i) {
    // The picture is 5 wide, so i % 5 is the column: column 0 is transparent, column 1 has alpha
    // 128 and the rest are opaque.
    const uint8_t a = i % 5 == 0 ? 0 : i % 5 == 1 ? 128 : 255;
    b.insert(b.end(), {uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t(i * 7), a});
  }
  return b;
}

// Each kind is held to what it can store: RGB drops the alpha, so it must come back opaque, while
// the palette keeps alpha through tRNS.
TEST(ImageDecode, PngOfEveryKindGivesItsPixels) {
  const Bytes pic = sample_picture();
  Bytes opaque = pic;
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  Bytes gray = opaque;
  for (size_t i = 0; i < gray.size(); i += 4) gray[i + 1] = gray[i + 2] = gray[i];
  const struct {
    const char* name;
    PngOptions options;
    Bytes expect;
  } cases[] = {
      {"rgba8", {PNG_COLOR_TYPE_RGBA, 8, false, {}}, pic},
      {"rgba16", {PNG_COLOR_TYPE_RGBA, 16, false, {}}, pic},
      {"rgb8 interlaced", {PNG_COLOR_TYPE_RGB, 8, true, {}}, opaque},
      {"palette with tRNS", {PNG_COLOR_TYPE_PALETTE, 8, false, {}}, pic},
      {"gray", {PNG_COLOR_TYPE_GRAY, 8, false, {}}, gray},
      {"gray16", {PNG_COLOR_TYPE_GRAY, 16, false, {}}, gray},
  };
  for (const auto& c : cases) {
    // The gray kinds are given a picture that is gray already, so no rule for turning colour into
    // gray affects the result.
    Result<DecodedImage> d = decode(png_encode(c.name == std::string("gray") || c.name == std::string("gray16") ? gray : pic,
                                               5, 3, c.options));
    ASSERT_TRUE(d) << c.name << ": " << d.error();
    EXPECT_FALSE(d->animation) << c.name;
    // Decoded levels hold premultiplied colour, so the straight expectation is converted before it
    // is compared.
    EXPECT_EQ(d->mips[0].rgba, premultiplied(c.expect, 5, 3)) << c.name;
  }
}

TEST(ImageDecode, ApngFramesAreCompositedWithTheirRules) {
  const Bytes red = solid(4, 4, 255, 0, 0);
  // The last four numbers of a frame are the delay's two parts, the dispose rule and the blend
  // rule. Blend 1 draws over what is there, while blend 0 replaces it, alpha included.
  const std::vector<ApngFrame> frames = {
      {red, 4, 4, 0, 0, 1, 4, 0, 0},
      // Blue at half alpha over red; put back afterwards (dispose previous). 5/0 s is 5/100.
      {solid(2, 2, 0, 0, 255, 128), 2, 2, 1, 1, 5, 0, 2, 1},
      // Green replaces one pixel and is cleared afterwards (dispose background).
      {solid(1, 1, 0, 255, 0), 1, 1, 0, 0, 3, 100, 1, 0},
      {solid(1, 1, 0, 0, 0, 0), 1, 1, 3, 3, 0, 0, 0, 0},
  };
  // Blue at alpha 128 over opaque red gives 128 of blue and 255 - 128 = 127 of red, in the 2 x 2
  // square at 1, 1.
  Bytes c1 = red;
  for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) c1 = with_pixel(c1, 4, x, y, {127, 0, 128, 255});
  const Bytes c2 = with_pixel(red, 4, 0, 0, {0, 255, 0, 255});
  // The third frame's green pixel was cleared to transparent, and the fourth frame replaces its
  // own pixel with a transparent one. Blended over instead, that pixel would have stayed red.
  const Bytes c3 = with_pixel(with_pixel(red, 4, 0, 0, {0, 0, 0, 0}), 4, 3, 3, {0, 0, 0, 0});
  const std::vector<Bytes> want = {premultiplied(red, 4, 4), premultiplied(c1, 4, 4), premultiplied(c2, 4, 4),
                                   premultiplied(c3, 4, 4)};
  const Bytes yellow = solid(4, 4, 255, 255, 0);
  // A default image outside the animation must not show up as a frame, so both runs expect the
  // same four frames and times.
  for (const Bytes* default_image : {static_cast<const Bytes*>(nullptr), &yellow}) {
    Result<DecodedImage> d = decode(apng_encode(4, 4, frames, 2, default_image));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(frames_level0(*d), want);
    // Delays are seconds: 1/4, 5/100, 3/100, and 0 shown as 0.1.
    expect_end_times(*d, {0.25, 0.30, 0.33, 0.43});
    EXPECT_TRUE(d->animation->loop_limited);
    EXPECT_EQ(d->animation->play_count, 2u);
    dump(default_image ? "apng_default_frame1" : "apng_frame1", d->animation->frames[0][0]);
  }
  // A play count of 0 in the file means without end.
  Result<DecodedImage> forever = decode(apng_encode(4, 4, frames, 0));
  ASSERT_TRUE(forever);
  EXPECT_FALSE(forever->animation->loop_limited);
  // One frame is a still picture.
  Result<DecodedImage> one = decode(apng_encode(4, 4, {frames[0]}, 0));
  ASSERT_TRUE(one);
  EXPECT_FALSE(one->animation);
  EXPECT_EQ(one->mips[0].rgba, premultiplied(red, 4, 4));
}

TEST(ImageDecode, JpegTurnsUprightByEveryOrientation) {
  // Quadrants red, green / blue, white, in solid 8 x 8 blocks.
  Bytes src(32 * 16 * 4);
  const std::array<std::array<uint8_t, 3>, 4> colours = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // Numbers the quadrants row by row: x 20, y 3 gives 0 * 2 + 1, the green one.
      const auto& c = colours[(y >= 8) * 2 + (x >= 16)];
      src[(y * 32 + x) * 4] = c[0], src[(y * 32 + x) * 4 + 1] = c[1], src[(y * 32 + x) * 4 + 2] = c[2];
      src[(y * 32 + x) * 4 + 3] = 255;
    }
  }
  // Same order as colours, so that a letter is an index into it.
  enum { R, G, B, W };
  const struct {
    int orientation;
    uint32_t w, h;
    std::array<int, 4> quadrants;  // top left, top right, bottom left, bottom right
  } cases[] = {
      {0, 32, 16, {R, G, B, W}}, {1, 32, 16, {R, G, B, W}}, {2, 32, 16, {G, R, W, B}},
      {3, 32, 16, {W, B, G, R}}, {4, 32, 16, {B, W, R, G}}, {5, 16, 32, {R, B, G, W}},
      {6, 16, 32, {B, R, W, G}}, {7, 16, 32, {W, G, B, R}}, {8, 16, 32, {G, W, R, B}},
  };
  // Orientations 5 to 8 swap the sides, 32 x 16 becoming 16 x 32. For 6, a quarter turn clockwise,
  // the bottom left blue comes to the top left and the red moves to the top right.
  for (const auto& c : cases) {
    Result<DecodedImage> d = decode(jpeg_encode(src, 32, 16, 100, c.orientation));
    ASSERT_TRUE(d) << d.error();
    const MipLevel& l = d->mips[0];
    ASSERT_EQ(l.width, c.w) << c.orientation;
    ASSERT_EQ(l.height, c.h) << c.orientation;
    // Samples the middle of each quadrant, away from the colour edges that JPEG blurs; a
    // difference of 3 allows for its rounding.
    const std::array<std::pair<uint32_t, uint32_t>, 4> centres = {
        {{c.w / 4, c.h / 4}, {3 * c.w / 4, c.h / 4}, {c.w / 4, 3 * c.h / 4}, {3 * c.w / 4, 3 * c.h / 4}}};
    for (int q = 0; q < 4; ++q) {
      const uint8_t* p = &l.rgba[(size_t(centres[q].second) * l.width + centres[q].first) * 4];
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], colours[c.quadrants[q]][k], 3) << "orientation " << c.orientation << " quadrant " << q;
    }
    dump("jpeg_orientation_" + std::to_string(c.orientation), l);
  }
}

TEST(ImageDecode, PngAndWebpCarryTheirOrientationToo) {
  const Bytes pic = with_pixel(solid(2, 1, 0, 0, 255), 2, 0, 0, {255, 0, 0, 255});
  const uint8_t exif6[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  Result<DecodedImage> d = decode(png_encode(pic, 2, 1, {PNG_COLOR_TYPE_RGBA, 8, false, Bytes(exif6, exif6 + sizeof exif6)}));
  ASSERT_TRUE(d) << d.error();
  // Turned a quarter clockwise: red (the left pixel) ends on top.
  ASSERT_EQ(d->mips[0].width, 1u);
  EXPECT_EQ(d->mips[0].rgba, (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
}

// The delay is in hundredths of a second, and -1 means that no index is transparent. Frames start
// out not interlaced; a test that needs it sets the flag afterwards.
GifFrame gif_frame(uint32_t w, uint32_t h, uint32_t x, uint32_t y, std::vector<uint8_t> idx, int delay, int disposal,
                   int transparent = -1) {
  return GifFrame{std::move(idx), w, h, x, y, delay, disposal, transparent, false};
}

TEST(ImageDecode, GifFramesFollowTransparencyAndDisposal) {
  // Five colours, indices 0 to 4: black, red, green, blue, white.
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const std::vector<GifFrame> frames = {
      gif_frame(4, 2, 0, 0, std::vector<uint8_t>(8, 1), 0, 1),
      gif_frame(2, 1, 1, 0, {2, 4}, 1, 3, 4),
      gif_frame(1, 1, 3, 1, {3}, 2, 2),
      gif_frame(1, 1, 0, 0, {4}, 5, 0),
  };
  const Bytes red = solid(4, 2, 255, 0, 0);
  // In frame 2 index 4 is transparent, so of its two pixels only the green one shows, and disposal
  // 3 takes it away again. Frame 3's blue pixel has disposal 2, so it is transparent by the time
  // frame 4 draws its white one.
  const std::vector<Bytes> want = {
      red,
      with_pixel(red, 4, 1, 0, {0, 255, 0, 255}),
      with_pixel(red, 4, 3, 1, {0, 0, 255, 255}),
      with_pixel(with_pixel(red, 4, 3, 1, {0, 0, 0, 0}), 4, 0, 0, {255, 255, 255, 255}),
  };
  // A GIF counts repeats after the first showing, so 2 repeats are 3 plays. Both -1 and 0 come out
  // as unlimited.
  const struct {
    int repeat;
    bool limited;
    uint32_t plays;
  } loops[] = {{-1, false, 0}, {0, false, 0}, {2, true, 3}};
  for (const auto& l : loops) {
    Result<DecodedImage> d = decode(gif_encode(4, 2, palette, frames, l.repeat));
    ASSERT_TRUE(d) << d.error();
    const std::vector<Bytes> got = frames_level0(*d);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], premultiplied(want[i], 4, 2)) << "frame " << i;
    // Hundredths 0, 1, 2, 5: 10 ms or less shows for 0.1 s.
    expect_end_times(*d, {0.1, 0.2, 0.22, 0.27});
    EXPECT_EQ(d->animation->loop_limited, l.limited) << l.repeat;
    dump("gif_frame3", d->animation->frames[2][0]);
    if (l.limited) {
      EXPECT_EQ(d->animation->play_count, l.plays);
    }
  }
}

// An interlaced GIF stores rows 0 and 8 first, then 4, then 2 and 6, then the odd ones. Nine rows
// give the first pass two rows, and the result must be back in picture order.
TEST(ImageDecode, GifInterlacedRowsAndOneFrameStills) {
  std::vector<uint8_t> rows;
  for (uint8_t y = 0; y < 9; ++y) rows.push_back(y % 4);
  std::vector<uint8_t> palette = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
  GifFrame f = gif_frame(1, 9, 0, 0, rows, 7, 0);
  f.interlace = true;
  Result<DecodedImage> d = decode(gif_encode(1, 9, palette, {f}, -1));
  ASSERT_TRUE(d) << d.error();
  // A single frame makes a still picture, even though it carries a delay.
  EXPECT_FALSE(d->animation);
  for (uint32_t y = 0; y < 9; ++y) EXPECT_EQ(d->mips[0].rgba[y * 4], palette[(y % 4) * 3]) << y;
}

TEST(ImageDecode, AGifFrameClaimingHugeSidesIsReadRowByRow) {
  Bytes gif = gif_encode(4, 4, {0, 0, 0, 255, 0, 0}, {gif_frame(4, 4, 0, 0, std::vector<uint8_t>(16, 1), 0, 0)}, -1);
  // The image descriptor (',' then left, top, width, height) now says 60000 x 60000.
  size_t at = 0;
  while (gif[at] != 0x2c) ++at;
  // Sizes are little-endian: 60000 is 0xea60, so 0x60 comes first. Width sits 5 bytes after the
  // start of the descriptor and height 7.
  for (size_t k : {at + 5, at + 7}) gif[k] = 0x60, gif[k + 1] = 0xea;
  // The data still holds only 16 pixels of the 3.6 billion claimed, so the decoder has to fail
  // when the rows run out.
  Result<DecodedImage> d = decode(gif);
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().starts_with("GIF: ")) << d.error();
}

TEST(ImageDecode, AnimatedWebpGivesCanvasFramesAndDurations) {
  std::vector<WebpFrame> frames;
  Bytes a = solid(4, 4, 255, 0, 0), b = with_pixel(a, 4, 2, 2, {0, 255, 0, 128}), c = solid(4, 4, 0, 0, 255, 200);
  // Durations are in milliseconds. The last one, 5, is at or below 10 and shows for 0.1 s, so the
  // end times are 0.1, 0.14 and 0.24.
  frames = {{a, 100}, {b, 40}, {c, 5}};
  for (int loop : {0, 3}) {
    Result<DecodedImage> d = decode(webp_anim_encode(4, 4, frames, loop));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(frames_level0(*d), (std::vector<Bytes>{premultiplied(a, 4, 4), premultiplied(b, 4, 4), premultiplied(c, 4, 4)}));
    expect_end_times(*d, {0.1, 0.14, 0.24});
    dump("webp_frame2", d->animation->frames[0][0]);
    EXPECT_EQ(d->animation->loop_limited, loop != 0);
    // WebP's loop number is the number of plays itself, with nothing added as for a GIF; 0 means
    // no limit.
    EXPECT_EQ(d->animation->play_count, uint32_t(loop));
  }
  Result<DecodedImage> still = decode(webp_still_encode(sample_picture(), 5, 3));
  ASSERT_TRUE(still) << still.error();
  EXPECT_FALSE(still->animation);
  EXPECT_EQ(still->mips[0].rgba, premultiplied(sample_picture(), 5, 3));
}

// Sizes are strings so that a test can pass percentages. The red rectangle fills the whole
// drawing, which makes its first pixel predictable at any size.
std::string svg_doc(const std::string& w, const std::string& h, const std::string& extra = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" " + extra +
         "><rect width=\"100%\" height=\"100%\" fill=\"#ff0000\"/></svg>";
}

TEST(ImageDecode, SvgSizesFollowTheRasterRule) {
  // Raster 0 draws at twice the natural size: 24 x 12 gives 48 x 24. A given raster sets the
  // longer side, so 300 gives 300 x 150. 5000 x 10 is held to 4096 wide, and 10 * 4096 / 5000 =
  // 8.19 gives 8 rows. Percentages take the viewBox as the natural size, and a side never falls
  // below 1.
  const struct {
    std::string doc;
    uint32_t raster;
    uint32_t w, h;
  } cases[] = {
      {svg_doc("24", "12"), 0, 48, 24},
      {svg_doc("24", "12"), 300, 300, 150},
      {svg_doc("5000", "10"), 0, 4096, 8},
      {svg_doc("100%", "100%", "viewBox=\"0 0 10 20\""), 0, 20, 40},
      {svg_doc("0.2", "0.2"), 0, 1, 1},
  };
  for (const auto& c : cases) {
    // A gzipped document must give the same picture as the plain one.
    for (bool compressed : {false, true}) {
      const Bytes doc = compressed ? gzip(text_bytes(c.doc)) : text_bytes(c.doc);
      Result<DecodedImage> d = image_decode_source(SvgSource{c.raster, shared_bytes(doc)});
      ASSERT_TRUE(d) << c.doc << ": " << d.error();
      EXPECT_EQ(d->mips[0].width, c.w) << c.doc;
      EXPECT_EQ(d->mips[0].height, c.h) << c.doc;
      EXPECT_EQ(Bytes(d->mips[0].rgba.begin(), d->mips[0].rgba.begin() + 4), (Bytes{255, 0, 0, 255})) << c.doc;
    }
  }
  // Encoded bytes that look like a document are one, at the natural size.
  Result<DecodedImage> sniffed = decode(text_bytes("  \n" + svg_doc("24", "12")));
  ASSERT_TRUE(sniffed) << sniffed.error();
  EXPECT_EQ(sniffed->mips[0].width, 48u);
}

TEST(ImageDecode, SvgDrawsAntialiasedShapes) {
  const std::string doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
      "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f80\"/><stop offset=\"1\" stop-color=\"#08f\"/>"
      "</linearGradient></defs><circle cx=\"12\" cy=\"12\" r=\"9\" fill=\"url(#g)\" stroke=\"#222\" stroke-width=\"2\"/>"
      "<path d=\"M7 12l3 3 7-7\" fill=\"none\" stroke=\"#fff\" stroke-width=\"2\" stroke-linecap=\"round\"/></svg>";
  // 96 pixels for 24 units is 4 pixels per unit, which turns the drawing's coordinates into the
  // sample points below.
  Result<DecodedImage> d = image_decode_source(SvgSource{96, shared_bytes(text_bytes(doc))});
  ASSERT_TRUE(d) << d.error();
  const MipLevel& l = d->mips[0];
  ASSERT_EQ(l.width, 96u);
  auto at = [&](uint32_t x, uint32_t y) { return &l.rgba[(size_t(y) * 96 + x) * 4]; };
  EXPECT_EQ(at(0, 0)[3], 0);
  // This is unit 12, 4, on the circle's upper edge, where stroke and fill meet; it must be fully
  // covered.
  EXPECT_EQ(at(48, 16)[3], 255);
  // The gradient runs from orange on the left to blue on the right.
  EXPECT_GT(at(20, 48)[0], at(76, 48)[0]);
  EXPECT_LT(at(20, 48)[2], at(76, 48)[2]);
  // The stroke's edge is antialiased: partly covered pixels exist around the circle.
  int partial = 0;
  for (size_t i = 3; i < l.rgba.size(); i += 4) partial += l.rgba[i] > 0 && l.rgba[i] < 255;
  EXPECT_GT(partial, 50);
  dump("svg_icon", l);
}

TEST(ImageDecode, SvgRefusals) {
  // Compresses to very little but unpacks to one byte over the limit, so the limit has to hold for
  // the unpacked size as well.
  Bytes bomb = gzip(Bytes(kSvgMaxBytes + 1, ' '));
  const struct {
    Bytes doc;
    uint32_t raster;
    std::string error;
  } cases[] = {
      {text_bytes(svg_doc("24", "12")), 8193, "SVG is too large"},
      {text_bytes(svg_doc("0", "0")), 0, "empty SVG"},
      {text_bytes(svg_doc("0", "0")), 300, "empty SVG"},
      {bomb, 0, "SVG is too large"},
      {gzip(gzip(text_bytes(svg_doc("4", "4")))), 0, "SVG: the document is compressed twice"},
      {Bytes(kSvgMaxBytes + 1, ' '), 0, "SVG is too large"},
  };
  for (const auto& c : cases) {
    Result<RgbaPicture> r = svg_rasterize(c.doc, c.raster);
    // svg_rasterize is called directly, so these texts come from the renderer and not from the
    // process around it.
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  Result<RgbaPicture> bad = svg_rasterize(text_bytes("<svg"), 0);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("SVG: ")) << bad.error();
  const Bytes gz = gzip(text_bytes(svg_doc("4", "4")));
  // Only the first 20 bytes are kept, so the failure must come from unpacking and not from reading
  // the document.
  Result<RgbaPicture> cut = svg_rasterize(Bytes(gz.begin(), gz.begin() + 20), 0);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("SVG: invalid gzip data")) << cut.error();
}

// A 141-byte drawing whose round-capped stroke is 9e12 units wide takes the renderer seconds
// and most of a gigabyte: from outside it renders under a budget of time and memory, and what
// passes either ends with a failure soon after.
TEST(ImageDecode, SvgFromOutsideRendersUnderABudget) {
  const std::string heavy =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><path d=\"M0 0h9\" stroke=\"red\" "
      "stroke-width=\"9e12\" stroke-linecap=\"round\"/></svg>";
  ASSERT_EQ(heavy.size(), 141u);
  const auto start = std::chrono::steady_clock::now();
  // An SvgSource takes the bounded path with the default budget; no budget is passed in here.
  Result<DecodedImage> d = image_decode_source(SvgSource{24, shared_bytes(text_bytes(heavy))});
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(d);
  // Either bound may be reached first, depending on the machine, so only the shared start of the
  // two texts is checked.
  EXPECT_TRUE(d.error().starts_with("SVG: the drawing ")) << d.error();
  EXPECT_LT(took, SvgBudget{}.seconds + 3);

  // Each bound on its own.
  Result<RgbaPicture> memory = svg_rasterize_bounded(text_bytes(heavy), 24, SvgBudget{600, uint64_t{64} << 20});
  ASSERT_FALSE(memory);
  // 64 MiB is 67,108,864 bytes; the limit named in the text is 4608 bytes above that, so a change
  // in how the limit is made up shows here.
  EXPECT_EQ(memory.error(), "SVG: the drawing needs more than 67113472 bytes to render");
  // 64 GiB leaves only the time to run out, just as 600 s above left only the memory.
  Result<RgbaPicture> time = svg_rasterize_bounded(text_bytes(heavy), 24, SvgBudget{0.5, uint64_t{64} << 30});
  ASSERT_FALSE(time);
  EXPECT_EQ(time.error(), "SVG: the drawing takes more than 0.5 s to render");

  // Within the budget the picture and the refusals are the renderer's own, unchanged.
  const Bytes doc = text_bytes(svg_doc("24", "12"));
  Result<RgbaPicture> inside = svg_rasterize(doc, 30), bounded = svg_rasterize_bounded(doc, 30);
  ASSERT_TRUE(inside) << inside.error();
  ASSERT_TRUE(bounded) << bounded.error();
  EXPECT_EQ(bounded->width, 30u);
  EXPECT_EQ(bounded->height, 15u);
  // Compares the bytes, so passing the picture between the processes must not change it.
  EXPECT_EQ(bounded->rgba, inside->rgba);
  EXPECT_EQ(svg_rasterize_bounded(text_bytes(svg_doc("0", "0")), 0).error(), "empty SVG");
  EXPECT_TRUE(svg_rasterize_bounded(text_bytes("<svg"), 0).error().starts_with("SVG: "));
  EXPECT_EQ(svg_rasterize_bounded(doc, 8193).error(), "SVG is too large");

  // Renders asked for at once each get their own renderer and their own pixels.
  std::vector<Result<RgbaPicture>> many(4, Result<RgbaPicture>(error("not run")));
  std::vector<std::thread> askers;
  // Rasters of 10, 20, 30 and 40 make a mixed-up answer visible by its size. The vector is already
  // at full length, so each thread writes only its own element.
  for (size_t i = 0; i < many.size(); ++i)
    askers.emplace_back([&, i] { many[i] = svg_rasterize_bounded(doc, uint32_t(10 + 10 * i)); });
  // All results are read after the joins, when no thread writes any more.
  for (std::thread& t : askers) t.join();
  for (size_t i = 0; i < many.size(); ++i) {
    ASSERT_TRUE(many[i]) << i << ": " << many[i].error();
    Result<RgbaPicture> want = svg_rasterize(doc, uint32_t(10 + 10 * i));
    ASSERT_TRUE(want);
    EXPECT_EQ(many[i]->width, want->width) << i;
    EXPECT_EQ(many[i]->rgba, want->rgba) << i;
  }
}

// The renderers this process has started and not yet reaped: copies of the program started
// under the renderer's name.
std::vector<pid_t> renderers_running() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    // A task's children file names just the processes that this thread started, so all threads of
    // the program are walked.
    std::ifstream children(task.path() / "children");
    pid_t pid = 0;
    while (children >> pid) {
      std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
      std::string name;
      // Arguments in cmdline are separated by zero bytes; the first is the name the process was
      // started under. A process that has gone meanwhile gives an empty name and is passed over.
      std::getline(cmdline, name, '\0');
      if (name == "zarn-svg-renderer") out.push_back(pid);
    }
  }
  return out;
}

// The nice value of a task, from its stat line (the 19th field, counted past the name's parenthesis).
int nice_of(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string line;
  std::getline(in, line);
  // The program's name may itself contain spaces or parentheses, so counting starts after the last
  // closing one. Two characters on is field 3.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  // Reads away fields 3 to 18, which leaves the stream in front of field 19.
  for (int i = 3; i < 19 && rest >> field;) ++i;
  // Outside the valid range of -20 to 19, so a line that ends too soon cannot pass for a real
  // value.
  int nice = -100;
  rest >> nice;
  return nice;
}

// A render is background work: its renderer, the renderer program beside this one, runs below
// the program's priority, and the thread that asked for it keeps its own.
TEST(ImageDecode, AnSvgRendererRunsBelowTheProgramsPriority) {
  const std::string heavy =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><path d=\"M0 0h9\" stroke=\"red\" "
      "stroke-width=\"9e12\" stroke-linecap=\"round\"/></svg>";
  // Linux keeps a nice value per thread, so this is the test thread's own, read before any render.
  const int own = nice_of("/proc/thread-self/stat");
  // The second round would show a priority that the first render had changed and not put back.
  for (int round = 0; round < 2; ++round) {
    std::optional<Result<RgbaPicture>> got;
    int asker_nice = -100;
    std::thread asker([&] {
      // Ten minutes and 64 GiB keep the budget from ending the render while it is being looked at;
      // the kill below ends it.
      got = svg_rasterize_bounded(text_bytes(heavy), 24, SvgBudget{600, uint64_t{64} << 30});
      // Read on the asking thread after its render, since thread-self means whichever thread opens
      // the file.
      asker_nice = nice_of("/proc/thread-self/stat");
    });
    std::vector<pid_t> found;
    // Polls for up to 20 s, because the renderer appears some time after the thread has started.
    for (int i = 0; i < 2000 && found.empty(); ++i) {
      found = renderers_running();
      if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(found.size(), 1u) << round;
    // The kernel holds nice values to 19 at most, so the sum is cut there when the tests
    // themselves run at a low priority.
    EXPECT_EQ(nice_of("/proc/" + std::to_string(found[0]) + "/stat"), std::min(own + kBackgroundNice, 19)) << round;
    // The renderer's own program, beside this one, not a copy of this one.
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(found[0]) + "/exe", ec),
              std::filesystem::path(ZARN_SVG_RENDERER_PROGRAM))
        << round;
    // Without this the asking thread would wait on its long render and the join would not return.
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    asker.join();
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_EQ(asker_nice, own) << round;
  }
  EXPECT_EQ(nice_of("/proc/thread-self/stat"), own);
}

// A renderer that dies mid-render, as one that crashes would, fails the render with the
// failure's own text, at once, not at the end of the budget.
TEST(ImageDecode, AnSvgRendererThatDiesFailsTheRender) {
  const std::string heavy =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><path d=\"M0 0h9\" stroke=\"red\" "
      "stroke-width=\"9e12\" stroke-linecap=\"round\"/></svg>";
  std::optional<Result<RgbaPicture>> got;
  // The budget is far longer than the test allows, so a quick answer can only come from noticing
  // the renderer's death.
  std::thread asker([&] { got = svg_rasterize_bounded(text_bytes(heavy), 24, SvgBudget{600, uint64_t{64} << 30}); });
  std::vector<pid_t> found;
  for (int i = 0; i < 2000 && found.empty(); ++i) {
    found = renderers_running();
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The clock starts at the kill, leaving out the time spent waiting for the renderer to appear.
  const auto killed = std::chrono::steady_clock::now();
  for (pid_t pid : found) ::kill(pid, SIGKILL);
  // Joins before the first ASSERT: a return with the thread still joinable would end the whole
  // test program.
  asker.join();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error(), "SVG: the renderer failed");
  // Generous for a slow machine, yet far from the 600 s budget.
  EXPECT_LT(took, 30);
}

// A program that ends while an outside SVG renders takes the render with it. A reaper of the
// test's own adopts what its child leaves behind: the child starts a render that would run for
// minutes and ends; the render must then end by a kill, soon, not run on or stay.
TEST(ImageDecode, AnSvgRenderEndsWithTheProgramThatAskedForIt) {
  // Three generations: this test, the reaper it forks, and the program the reaper forks, which
  // asks for the render. The children report only through exit codes, because a failed check
  // inside a fork would not reach this process.
  const pid_t reaper = ::fork();
  ASSERT_GE(reaper, 0);
  if (reaper == 0) {
    // Makes orphaned descendants children of the reaper instead of init, so that waitpid can see
    // how the renderer ended.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) _exit(3);
    const pid_t program = ::fork();
    if (program < 0) _exit(3);
    if (program == 0) {
      // Detached, since the program is meant to end while this call is still waiting.
      std::thread([] {
        const std::string heavy =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><path d=\"M0 0h9\" stroke=\"red\" "
            "stroke-width=\"9e12\" stroke-linecap=\"round\"/></svg>";
        (void)svg_rasterize_bounded(text_bytes(heavy), 24, SvgBudget{3600, uint64_t{64} << 30});
      }).detach();
      // Leaves once a renderer is seen, or after 20 s without one; the second case reaches the
      // reaper as code 4.
      for (int i = 0; i < 2000 && renderers_running().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Ends at once, without running the destructors and exit handlers copied from the test
      // program.
      _exit(0);
    }
    // Waits for the program by its id and tries again when a signal interrupts. After this only
    // the render can be left for the loop below.
    while (::waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The render, adopted now, must end by the kill within a generous while.
    for (int i = 0; i < 6000; ++i) {
      int status = 0;
      // WNOHANG gives 0 while the render still runs and -1 when there is no child at all.
      const pid_t w = ::waitpid(-1, &status, WNOHANG);
      // Killed mid-render, or, when the program was gone before the renderer looked, refused.
      if (w > 0) _exit((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 1) ? 0 : 1);
      if (w < 0) _exit(4);  // no render was left: it never started
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A minute has passed and the render is still there.
    _exit(2);
  }
  int status = 0;
  pid_t w = 0;
  // Up to two minutes, more than the 20 s and 60 s the children may take, so the reaper's own code
  // arrives before this gives up.
  for (int i = 0; i < 12000 && w == 0; ++i) {
    w = ::waitpid(reaper, &status, WNOHANG);
    if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (w == 0) {
    ::kill(reaper, SIGKILL);
    ::waitpid(reaper, &status, 0);
    FAIL() << "the reaper did not end";
  }
  // Also catches a waitpid that failed, which leaves the loop with -1.
  ASSERT_EQ(w, reaper);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the render ended by itself, 2: it ran on, 4: none was started";
}

TEST(ImageDecode, SvgPixelsComeOutStraight) {
  const std::string doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"1\">"
      "<rect width=\"1\" height=\"1\" fill=\"#336699\" fill-opacity=\"0.5\"/></svg>";
  // Raster 2 equals the drawing's width, so one unit is one pixel and the rectangle covers exactly
  // the first.
  Result<RgbaPicture> r = svg_rasterize(text_bytes(doc), 2);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->width, 2u);
  // Cairo keeps 8-bit premultiplied values; straightened they come back within a code or two.
  EXPECT_NEAR(r->rgba[0], 0x33, 2);
  EXPECT_NEAR(r->rgba[1], 0x66, 2);
  EXPECT_NEAR(r->rgba[2], 0x99, 2);
  EXPECT_NEAR(r->rgba[3], 128, 1);
  // The second pixel is uncovered, and with alpha 0 its colour must be zero as well.
  EXPECT_EQ(Bytes(r->rgba.begin() + 4, r->rgba.end()), (Bytes{0, 0, 0, 0}));
}

// The choice goes by picture size and not by order: the 128 wide one stands between smaller ones.
// Elements that are not PNG are passed over without failing the file.
TEST(ImageDecode, IcnsChoosesItsLargestPng) {
  const Bytes small = png_encode(solid(32, 32, 255, 0, 0), 32, 32);
  const Bytes large = png_encode(solid(128, 128, 0, 0, 255), 128, 128);
  Result<DecodedImage> d =
      decode(icns_encode({{"TOC ", Bytes(16, 0)}, {"ic05", small}, {"is32", Bytes(40, 9)}, {"ic07", large}, {"ic06", small}}));
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->mips[0].width, 128u);
  EXPECT_EQ(Bytes(d->mips[0].rgba.begin(), d->mips[0].rgba.begin() + 4), (Bytes{0, 0, 255, 255}));

  Bytes wrong_length = icns_encode({{"ic07", large}});
  // Byte 7 is the lowest byte of the container's big-endian length, which now differs from the
  // real size by one.
  wrong_length[7] ^= 1;
  Bytes short_element = icns_encode({{"ic07", large}});
  short_element[12] = short_element[13] = short_element[14] = 0;
  // An element length of 4 is less than the 8 bytes of the element's own header. A reader that
  // stepped by it would land inside that header.
  short_element[15] = 4;
  Bytes past_end = icns_encode({{"ic07", large}});
  // Sets the top byte of the element's length, so it claims to reach far beyond the data.
  past_end[12] = 0x7f;
  // The first has a header and no elements, and the last holds only an element that is not PNG.
  // All five give the same text.
  const std::vector<Bytes> bad = {Bytes{'i', 'c', 'n', 's', 0, 0, 0, 8}, wrong_length, short_element, past_end,
                                  icns_encode({{"is32", Bytes(40, 9)}})};
  for (const Bytes& b : bad) {
    Result<DecodedImage> r = decode(b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid ICNS container or no supported PNG representation");
  }
}

// A format that is recognised but not decoded is named in the error, as with BMP and AVIF. The
// heic brand uses the same container as avif but counts as unknown, like plain text and empty
// input.
TEST(ImageDecode, RefusedAndUnknownFormats) {
  const struct {
    Bytes data;
    std::string error;
  } cases[] = {
      {isobmff_header("avif"), "AVIF images need zarn's `avif` feature"},
      {isobmff_header("avis"), "AVIF images need zarn's `avif` feature"},
      {isobmff_header("heic"), "the image format could not be determined"},
      {{}, "the image format could not be determined"},
      {{'B', 'M', 0, 0}, "the image format BMP is not supported"},
      {text_bytes("plain words"), "the image format could not be determined"},
  };
  for (const auto& c : cases) {
    Result<DecodedImage> r = decode(c.data);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(ImageDecode, LimitsApplyBeforePixelsAreAllocated) {
  Result<DecodedImage> wide = decode(png_encode(solid(9000, 2, 1, 2, 3), 9000, 2));
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error(), "PNG: the image's size 9000 x 2 passes the decoder's limit of 8192 x 8192");
  // A 16-bit RGBA header of 8192 x 8192 would need 512 MiB: refused from its header alone.
  Bytes png = png_encode(solid(1, 1, 0, 0, 0), 1, 1, {PNG_COLOR_TYPE_RGBA, 16, false, {}});
  // Width and height are big-endian at bytes 16 and 20 of a PNG; 0x2000 is 8192, the largest side
  // allowed, so the side check passes and the byte limit has to refuse it.
  png[16] = 0, png[17] = 0, png[18] = 0x20, png[19] = 0;
  png[20] = 0, png[21] = 0, png[22] = 0x20, png[23] = 0;
  // The checksum covers the chunk's type and its 13 data bytes, 17 in all from byte 12. It is
  // written anew so that the file is refused for its size and not as damaged.
  const uint32_t crc = uint32_t(crc32(0, &png[12], 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  Result<DecodedImage> deep = decode(png);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "PNG: the image needs more than 268435456 bytes to decode");
}

// An animated WebP whose header declares a 13,236,224 × 113 canvas around a 4 × 4 frame: the
// canvas is refused from the header before the decoder allocates it (about 6 GB).
TEST(ImageDecode, AnAnimatedWebpCanvasIsCheckedBeforeTheDecoderAllocatesIt) {
  Bytes webp = webp_anim_encode(4, 4, {{solid(4, 4, 255, 0, 0), 50}, {solid(4, 4, 0, 255, 0), 50}}, 0);
  // Confirms that the extended header comes first, on which the fixed offsets 24 and 27 below
  // depend.
  ASSERT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8X");
  // Writes a 24-bit little-endian number. The header stores canvas sides less one, hence the
  // subtraction in the calls.
  auto put24 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 3; ++i) webp[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put24(24, 13'236'224 - 1);
  put24(27, 113 - 1);
  Result<DecodedImage> d = decode(webp);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "animation is too large");
  put24(24, 8192 - 1);  // the largest canvas allowed is decoded
  put24(27, 4 - 1);
  Result<DecodedImage> wide = decode(webp);
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(wide->mips[0].width, 8192u);
}

// Frames of any size from a scripted reader.
AnimationReader scripted(uint32_t w, uint32_t h, size_t frames, std::optional<size_t> fail_at = {}) {
  // The counter sits behind a shared pointer because the lambda's copies are const; copies of the
  // reader also advance together.
  auto n = std::make_shared<size_t>(0);
  return {{w, h, false, 0}, [=]() -> Result<std::optional<AnimationFrame>> {
            // Counts from zero: 0 fails the first read, and 2 fails after two good frames.
            if (fail_at && *n == *fail_at) return error("broken frame");
            if (*n == frames) return std::optional<AnimationFrame>();
            // Raised before use, so frames are gray 10, 20, 30 and so on. An empty optional,
            // returned above, marks the end.
            const uint8_t v = uint8_t(++*n * 10);
            return std::optional<AnimationFrame>(AnimationFrame{solid(w, h, v, v, v), 20, 1});
          }};
}

TEST(ImageDecode, FrameCollectionKeepsItsMemoryCap) {
  // A 4096-square frame's chain costs 89,478,485 bytes: three fit in 256 MiB, four do not.
  EXPECT_EQ(animation_frame_cost(4096, 4096), 89478485u);
  // Three frames come to 268,435,455 bytes, one less than 256 MiB, so even a slightly larger cost
  // per frame would lose the third.
  EXPECT_LE(3 * animation_frame_cost(4096, 4096), kAnimationBudget);
  EXPECT_GT(4 * animation_frame_cost(4096, 4096), kAnimationBudget);
  // The same rule on a small canvas and a cap of three frames' cost.
  const uint64_t cap = 3 * animation_frame_cost(8, 8);
  AnimationReader five = scripted(8, 8, 5);
  ::testing::internal::CaptureStderr();
  Result<std::optional<DecodedImage>> d = collect_frames(five, cap);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(d && d->has_value());
  ASSERT_TRUE((*d)->animation);
  // Three frames are kept: the first as the image itself and two here, with an end time for all
  // three.
  EXPECT_EQ((*d)->animation->frames.size(), 2u);
  EXPECT_EQ((*d)->animation->end_times.size(), 3u);
  // The text goes to stderr and names the canvas, the number of frames kept and the cap, so the
  // cut does not go unnoticed.
  EXPECT_EQ(said, "zarn: animation of 8 x 8 keeps its first 3 frames: more would pass the animation memory cap of " +
                      std::to_string(cap) + " bytes\n");
  // Within the cap nothing is said.
  AnimationReader three = scripted(8, 8, 3);
  ::testing::internal::CaptureStderr();
  Result<std::optional<DecodedImage>> all = collect_frames(three, cap);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(all && all->has_value());
  EXPECT_EQ((**all).animation->frames.size(), 2u);
}

TEST(ImageDecode, FrameCollectionErrorsAndCanvas) {
  // Without a first frame there is nothing to show, so the reader's own error is passed on.
  AnimationReader first_fails = scripted(8, 8, 5, 0);
  Result<std::optional<DecodedImage>> r = collect_frames(first_fails);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "broken frame");
  // A later failure keeps what came before.
  AnimationReader later = scripted(8, 8, 5, 2);
  Result<std::optional<DecodedImage>> kept = collect_frames(later);
  ASSERT_TRUE(kept && kept->has_value());
  EXPECT_EQ((**kept).animation->end_times.size(), 2u);
  AnimationReader none = scripted(8, 8, 0);
  Result<std::optional<DecodedImage>> nothing = collect_frames(none);
  ASSERT_TRUE(nothing);
  // No frames at all is not an error: the result succeeds with an empty optional, which callers
  // must check separately.
  EXPECT_FALSE(nothing->has_value());
  // An empty side and a side just past 8192 are refused alike, with one text.
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {8193, 4}, {4, 8193}}) {
    AnimationReader big = scripted(w, h, 1);
    Result<std::optional<DecodedImage>> e = collect_frames(big);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "animation is too large");
  }
  // The two numbers are a fraction of milliseconds. 0 and 10 ms become 0.1 s, while 21 / 2 = 10.5
  // ms is just above the threshold and stays. A zero divisor counts as 1, so 50 / 0 is 50 ms.
  EXPECT_EQ(frame_delay_seconds(0, 0), 0.1);
  EXPECT_EQ(frame_delay_seconds(10, 1), 0.1);
  EXPECT_EQ(frame_delay_seconds(21, 2), 0.0105);
  EXPECT_EQ(frame_delay_seconds(50, 0), 0.05);
}

// Cut short or damaged, every format fails with a text (or, for animations cut after a frame,
// keeps what it read); none may crash. The sanitizer build runs these too.
TEST(ImageDecode, TruncatedAndCorruptFilesNeverCrash) {
  // The pictures are small so that several hundred decodes per file stay quick.
  const Bytes red = solid(16, 16, 255, 0, 0);
  const std::vector<ApngFrame> apng = {{red, 16, 16, 0, 0, 1, 10, 0, 0}, {solid(8, 8, 0, 0, 255), 8, 8, 4, 4, 1, 10, 0, 1}};
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0};
  const struct {
    const char* name;
    Bytes data;
  } files[] = {
      {"png", png_encode(sample_picture(), 5, 3)},
      {"interlaced png", png_encode(red, 16, 16, {PNG_COLOR_TYPE_RGB, 8, true, {}})},
      {"apng", apng_encode(16, 16, apng, 0)},
      {"jpeg", jpeg_encode(red, 16, 16, 90, 6)},
      {"gif", gif_encode(16, 16, palette, {gif_frame(16, 16, 0, 0, std::vector<uint8_t>(256, 1), 3, 1),
                                           gif_frame(4, 4, 2, 2, std::vector<uint8_t>(16, 0), 3, 2)}, 1)},
      {"webp", webp_anim_encode(16, 16, {{red, 50}, {solid(16, 16, 0, 255, 0), 50}}, 0)},
      {"webp still", webp_still_encode(red, 16, 16)},
      {"svgz", gzip(text_bytes(svg_doc("4", "4")))},
      {"icns", icns_encode({{"ic07", png_encode(red, 16, 16)}})},
  };
  for (const auto& f : files) {
    // The whole file must decode first; otherwise the failures below would say nothing about the
    // cuts.
    ASSERT_TRUE(decode(f.data)) << f.name;
    // Cut inside the header and inside the first picture's data: always an error.
    for (size_t cut : {size_t(0), size_t(3), size_t(9), f.data.size() / 3}) {
      EXPECT_FALSE(decode(Bytes(f.data.begin(), f.data.begin() + cut))) << f.name << " cut at " << cut;
    }
    // About 97 cuts spread over the file, or one at every length when it is shorter than that. The
    // result is ignored, since a cut after a whole frame may still give a picture.
    for (size_t cut = 1; cut < f.data.size(); cut += std::max<size_t>(1, f.data.size() / 97)) {
      (void)decode(Bytes(f.data.begin(), f.data.begin() + cut));
    }
    // About 61 places per file, with the lowest bit, the highest bit and then all bits of the byte
    // turned over.
    for (size_t at = 0; at < f.data.size(); at += std::max<size_t>(1, f.data.size() / 61)) {
      for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xff)}) {
        // A fresh copy for each try, so just one byte is wrong at a time.
        Bytes bad = f.data;
        bad[at] ^= flip;
        (void)decode(bad);
      }
    }
  }
}

}  // namespace
}  // namespace zarn::image_decode_test
