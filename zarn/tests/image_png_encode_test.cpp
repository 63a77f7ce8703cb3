// A picture painted in B, G, R, A rows with spare bytes after each row encodes to the very file
// its tightly packed R, G, B, A copy does: a snapshot's bytes don't depend on where it was drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "zarn/src/image/png_encode.h"

namespace zarn {
namespace {

// Gradients for the filters, a flat run for the matches, and noise neither predicts.
RgbaPicture sample(uint32_t width, uint32_t height) {
  RgbaPicture p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = &p.rgba[(size_t{y} * width + x) * 4];
      noise = noise * 1103515245u + 12345u;
      const bool flat = x < width / 3;
      px[0] = flat ? 40 : uint8_t(x * 7 + y);
      px[1] = flat ? 120 : uint8_t(y * 3);
      px[2] = flat ? 90 : uint8_t(noise >> 24);
      px[3] = uint8_t(x % 5 == 0 ? 128 : 255);
    }
  return p;
}

std::vector<uint8_t> bgra_rows(const RgbaPicture& p, size_t pitch) {
  std::vector<uint8_t> rows(pitch * p.height, 0xee);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t* from = &p.rgba[(size_t{y} * p.width + x) * 4];
      uint8_t* to = &rows[y * pitch + size_t{x} * 4];
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  return rows;
}

TEST(PngEncode, BgraRowsGiveTheBytesOfTheirRgbaPicture) {
  struct Case {
    uint32_t width, height;
    size_t spare;  // bytes after each row
  };
  // Pictures of at most 16 KiB of rows are deflated with a narrower window: 64 × 63 is the
  // largest square-ish one, 64 × 64 the smallest past it.
  for (const Case c : {Case{1, 1, 0}, Case{5, 3, 0}, Case{5, 3, 12}, Case{64, 63, 0}, Case{64, 64, 0},
                       Case{300, 40, 0}, Case{300, 40, 256 - 300 * 4 % 256}, Case{1520, 8, 64}, Case{1520, 120, 64}, Case{301, 57, 4}}) {
    const RgbaPicture p = sample(c.width, c.height);
    const size_t pitch = size_t{c.width} * 4 + c.spare;
    const std::vector<uint8_t> rows = bgra_rows(p, pitch);
    Result<std::string> want = png_encode(p);
    Result<std::string> got = png_encode_bgra_rows(c.width, c.height, rows.data(), pitch);
    ASSERT_TRUE(want && got) << c.width << "×" << c.height;
    EXPECT_EQ(*got, *want) << c.width << "×" << c.height << " with " << c.spare << " spare bytes a row";
  }
}

// A stop set before the encoding starts ends it with a failure; one never set leaves the bytes
// as they are without it.
TEST(PngEncode, AStoppedEncodingFailsAndAnUnstoppedOneGivesTheSameBytes) {
  for (const uint32_t height : {3u, 40u}) {
    const RgbaPicture p = sample(300, height);
    const size_t pitch = size_t{p.width} * 4;
    const std::vector<uint8_t> rows = bgra_rows(p, pitch);
    const Result<std::string> want = png_encode(p);
    ASSERT_TRUE(want);
    for (const bool stopped : {false, true}) {
      const std::atomic<bool> stop{stopped};
      Result<std::string> got = png_encode_bgra_rows(p.width, p.height, rows.data(), pitch, &stop);
      if (stopped) {
        ASSERT_FALSE(got) << p.width << "×" << p.height;
        EXPECT_EQ(got.error(), "the encoding was stopped");
      } else {
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, *want) << p.width << "×" << p.height;
      }
    }
  }
}

TEST(PngEncode, RowsNarrowerThanThePictureAreRefused) {
  const std::vector<uint8_t> rows(4 * 4 * 4);
  EXPECT_FALSE(png_encode_bgra_rows(4, 4, rows.data(), 12));
}

}  // namespace
}  // namespace zarn
