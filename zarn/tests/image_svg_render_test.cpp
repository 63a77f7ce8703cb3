// SVG drawings rendered into straight-alpha pictures, and PNG files of them.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <array>
#include <filesystem>

#include "zarn/src/image/png_encode.h"
#include "zarn/src/image/svg_render.h"

namespace zarn::image_svg_render_test {
namespace {

// Rows are packed without padding. The pointer is valid only while the picture lives and its bytes
// aren't reallocated.
const uint8_t* pixel(const RgbaPicture& im, uint32_t x, uint32_t y) { return &im.rgba[(size_t{y} * im.width + x) * 4]; }

TEST(SvgRender, ScalesToTheCanvasAndGivesStraightAlpha) {
  // Left half opaque red, right half red at half opacity, on a 10-wide drawing.
  const char* svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
      R"(<rect width="5" height="10" fill="#ff0000"/><rect x="5" width="5" height="10" fill="#ff0000" fill-opacity="0.5"/></svg>)";
  // Scaling by 4 puts the boundary between the halves at x = 20, so the samples at x = 5 and x =
  // 35 lie well away from blended edge pixels.
  auto im = render_svg(svg, 40, 40);
  ASSERT_TRUE(im.ok()) << im.error();
  EXPECT_EQ(im->width, 40u);
  EXPECT_EQ(im->rgba.size(), 40u * 40 * 4);
  const uint8_t* solid = pixel(*im, 5, 20);
  EXPECT_EQ((std::array<int, 4>{solid[0], solid[1], solid[2], solid[3]}), (std::array<int, 4>{255, 0, 0, 255}));
  // Premultiplied, this pixel would read 128, 0, 0, 128.
  const uint8_t* half = pixel(*im, 35, 20);
  // Red must be exactly 255 after the alpha is divided out; only alpha gets a tolerance, since
  // half of 255 may round either way.
  EXPECT_EQ(half[0], 255);
  EXPECT_NEAR(half[3], 128, 1);
}

TEST(SvgRender, RefusesBadDrawingsAndCanvasesItCannotMake) {
  EXPECT_FALSE(render_svg("<svg", 10, 10).ok());
  const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
  EXPECT_FALSE(render_svg(svg, 0, 10).ok());
  // The width alone is refused here, as 40000 x 10 is a small area.
  EXPECT_FALSE(render_svg(svg, 40000, 10).ok());
  // A drawing without shapes is valid and differs from a refused one: it succeeds with a fully
  // transparent picture.
  auto empty = render_svg(svg, 3, 3);
  ASSERT_TRUE(empty.ok());
  for (uint8_t b : empty->rgba) EXPECT_EQ(b, 0) << "transparent pixels come out as zeros";
}

TEST(PngEncode, WritesAFileThatReadsBack) {
  RgbaPicture im{3, 2, {}};
  // Red and alpha differ from pixel to pixel, so swapped pixels or rows would show, and alpha
  // below 255 would show premultiplied colours.
  for (int i = 0; i < 6; ++i) im.rgba.insert(im.rgba.end(), {uint8_t(i * 40), 7, 9, uint8_t(100 + i)});
  // The process id keeps test runs going on at the same time from sharing a file.
  auto path = std::filesystem::temp_directory_path() / ("zarn-png-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(png_write_file(path, im).ok());
  png_image p{};
  // libpng's simplified reader checks the version when reading begins, so it has to be set first.
  p.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&p, path.c_str()));
  // The output format is chosen between begin and finish, and before PNG_IMAGE_SIZE, which
  // computes the buffer size from it.
  p.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(p));
  ASSERT_TRUE(png_image_finish_read(&p, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(p.width, 3u);
  EXPECT_EQ(p.height, 2u);
  EXPECT_EQ(back, im.rgba);
  std::filesystem::remove(path);
  EXPECT_FALSE(png_write_file("/nonexistent-dir/x.png", im).ok());
  // 2 x 2 pixels need 16 bytes and only 3 are given.
  EXPECT_FALSE(png_encode(RgbaPicture{2, 2, {1, 2, 3}}).ok());
}

// Pixels that no filter makes flat: every byte must come back, rows and channels in place.
TEST(PngEncode, KeepsEveryPixelOfNoisyPicturesInBothLayouts) {
  uint32_t seed = 1;
  auto noise = [&](size_t n) {
    std::vector<uint8_t> v(n);
    // The seed is captured by reference and carries on between calls, so the second picture gets
    // different bytes from the first, yet each run repeats them.
    for (uint8_t& b : v) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return v;
  };
  const RgbaPicture rgba{301, 97, noise(301 * 97 * 4)};
  Result<std::string> bytes = png_encode(rgba);
  ASSERT_TRUE(bytes.ok());
  EXPECT_NE(bytes->find("sRGB"), std::string::npos) << "the pixels are marked as sRGB";
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&p, bytes->data(), bytes->size()));
  p.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(p));
  ASSERT_TRUE(png_image_finish_read(&p, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, rgba.rgba);

  const std::vector<uint8_t> rgb = noise(64 * 33 * 3);
  auto path = std::filesystem::temp_directory_path() / ("zarn-png-rgb-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(png_write_rgb_file(path, 64, 33, rgb).ok());
  png_image q{};
  q.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&q, path.c_str()));
  // Until it is overwritten below, format describes the file itself, so this shows that the RGB
  // writer stored no alpha channel.
  EXPECT_EQ(q.format & PNG_FORMAT_FLAG_ALPHA, 0u);
  q.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb_back(PNG_IMAGE_SIZE(q));
  ASSERT_TRUE(png_image_finish_read(&q, nullptr, rgb_back.data(), 0, nullptr));
  EXPECT_EQ(rgb_back, rgb);
  std::filesystem::remove(path);

  // The encoder's own refusal comes back as a text, not a crash or an empty file.
  Result<std::string> empty = png_encode(RgbaPicture{0, 5, {}});
  ASSERT_FALSE(empty.ok());
  EXPECT_FALSE(empty.error().empty());
}

}  // namespace
}  // namespace zarn::image_svg_render_test
