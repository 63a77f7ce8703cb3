/*
 * Checks the app palette by encoding its colours back to sRGB bytes and comparing them with hex
 * strings, then checks that the table is one shared object and that a variant takes the alpha it
 * is given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/src/view/palette.h"
#include "zarn-base/src/color.h"

namespace view_palette_test {

std::string srgb_hex(const zarn::Color& c) {
  auto byte = [](float v) { return static_cast<int>(std::lround(zarn::srgb_encode(v) * 255.0f)); };
  // Room for the hash sign, six hex digits and the terminating zero: 1 + 6 + 1 = 8.
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return out;
}

TEST(Palette, EntriesEncodeToTheirSrgbValues) {
  // In palette index order. The loop runs to kPaletteSize, so a new entry needs its value here
  // too.
  const char* expected[] = {"#101214", "#161719", "#1F2024", "#191A1C", "#26272B", "#2E2F33",
                            "#F2F3F4", "#A5A8AD", "#94979D", "#292B2E", "#3A3C40", "#3D9AFF",
                            "#7EC0FF", "#3CBB72", "#F68F3C", "#EE5C61", "#E6E4DF", "#0E1217"};
  const vantorell::Palette& p = vantorell::app_palette();
  for (size_t i = 0; i < vantorell::kPaletteSize; ++i) {
    EXPECT_EQ(srgb_hex(p[i]), expected[i]) << "entry " << i;
    EXPECT_EQ(p[i].a, 1.0f) << "entry " << i;
  }
}

TEST(Palette, OneSharedTableAndAlphaVariants) {
  EXPECT_EQ(&vantorell::app_palette(), &vantorell::app_palette());
  zarn::Color dim = vantorell::pal(16, 0.6f);
  EXPECT_EQ(dim.r, vantorell::app_palette()[16].r);
  EXPECT_EQ(dim.a, 0.6f);
}

}  // namespace view_palette_test
