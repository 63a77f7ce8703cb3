// Icon masks in the glyph atlas (size keys, mirroring, remembered refusals, the override hook)
// and icons with colours of their own rendered by librsvg.
#include <gtest/gtest.h>

#include <algorithm>

#include "zarn/src/text/atlas.h"
#include "zarn/src/text/color_icon.h"
#include "zarn/src/text/framework_icons.h"
#include "zarn/src/text/icon_atlas.h"

namespace zarn::text_icon_atlas_test {
namespace {

// A mask texel of an entry: (x, y) from the mask's first texel.
uint8_t texel(const GlyphAtlas& atlas, const IconEntry& e, int x, int y) {
  // v counts rows through all pages as if they were stacked: v = kAtlasPageSide + 5 means row 5 of
  // page 1.
  const uint64_t page = uint64_t(e.v) / kAtlasPageSide;
  const int64_t v = int64_t(e.v) % kAtlasPageSide;
  // The arithmetic is signed because callers may pass x = -1 to look at the border left of the
  // mask.
  return atlas_page(atlas, page).pixels[size_t((v + y) * kAtlasPageSide + int64_t(e.u) + x)];
}

// Entries are keyed by a descriptor's address, so the tests need these objects to stay in place
// for as long as an atlas refers to them. The bar fills the left quarter of its 16-unit square,
// which makes mirroring visible.
const IconDesc kLeftBar{"left-bar", "<rect x=\"0\" y=\"0\" width=\"4\" height=\"16\"/>", 16};
const IconDesc kNothing{"nothing", "<rect x=\"0\" y=\"0\" width=\"0\" height=\"16\"/>", 16};

// The key holds n in the low bits, the shortfall of size below n in 64ths from bit 24, and the
// mirror flag in bit 31. For 15.5 the shortfall is 0.5 × 64 = 32. The cap at 63 matters: at size
// 14 the shortfall would be 128, and 128 << 24 is bit 31, the key of the mirrored icon at full
// size.
TEST(IconAtlas, SizeKeys) {
  struct Case {
    uint32_t n;
    float size;
    bool mirror;
    uint32_t key;
  } cases[] = {
      {16, 16, false, 16},
      {16, 15.5f, false, 16 | 32u << 24},
      {16, 14, false, 16 | 63u << 24},  // more than 63/64 below n
      {16, 17, false, 16},              // never above n
      {16, 16, true, 16 | 1u << 31},
      {2044, 2043.99f, false, 2044 | 1u << 24},
  };
  for (const Case& c : cases) EXPECT_EQ(icon_size_key(c.n, c.size, c.mirror), c.key) << c.n << " " << c.size;
}

TEST(IconAtlas, EntriesAreMadeOnceAndMirrored) {
  GlyphAtlas atlas = glyph_atlas_new();
  const std::optional<IconEntry> plain = icon_atlas_entry(atlas, &kLeftBar, 16, {10, 20}, false, 16);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->position, (std::array<float, 2>{10, 20}));
  EXPECT_EQ(plain->width, 16);
  EXPECT_EQ(plain->height, 16);
  const uint64_t writes = atlas.glyph_writes;
  // The position differs from the first call but is not part of the key, so this finds the same
  // mask.
  const std::optional<IconEntry> again = icon_atlas_entry(atlas, &kLeftBar, 16, {0, 0}, false, 16);
  ASSERT_TRUE(again);
  EXPECT_EQ(atlas.glyph_writes, writes) << "a hit writes nothing";
  EXPECT_EQ(again->u, plain->u);
  EXPECT_EQ(again->v, plain->v);

  const std::optional<IconEntry> mirrored = icon_atlas_entry(atlas, &kLeftBar, 16, {0, 0}, true, 16);
  ASSERT_TRUE(mirrored);
  // Comparing u alone relies on the atlas placing the second mask beside the first, not straight
  // below it.
  EXPECT_NE(mirrored->u, plain->u);
  // Column x of one mask is column 15 - x of the other, so the bar moves from columns 0–3 to
  // 12–15. ASSERT stops at the first mismatch instead of reporting up to 256.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(texel(atlas, *plain, x, y), texel(atlas, *mirrored, 15 - x, y));
  EXPECT_EQ(texel(atlas, *plain, 1, 8), 255);
  EXPECT_EQ(texel(atlas, *plain, 8, 8), 0);
  // The mask's own border: the texel before u is empty.
  EXPECT_EQ(texel(atlas, *plain, -1, 8), 0);

  // Half a pixel smaller is its own entry, drawn 15.5 px wide in a 16 px mask.
  const std::optional<IconEntry> smaller = icon_atlas_entry(atlas, &kLeftBar, 16, {0, 0}, false, 15.5f);
  ASSERT_TRUE(smaller);
  EXPECT_NE(smaller->u, plain->u);
  // Three keys for one icon: plain, mirrored, and half a pixel smaller.
  EXPECT_EQ(atlas.icon_entries.size(), 3u);
}

TEST(IconAtlas, RefusalsAreRemembered) {
  GlyphAtlas atlas = glyph_atlas_new();
  EXPECT_FALSE(icon_atlas_entry(atlas, &kNothing, 16, {}, false, 16));
  EXPECT_FALSE(icon_atlas_entry(atlas, &kNothing, 16, {}, false, 16));
  // A refusal is stored as an entry too, so the second request is answered from the map and adds
  // nothing.
  EXPECT_EQ(atlas.icon_entries.size(), 1u);
  EXPECT_EQ(atlas.glyph_writes, 0u);
  // Sides of 0 and 2045 lie just outside the accepted range of 1 to 2044; each refusal gets its
  // own entry.
  EXPECT_FALSE(icon_atlas_entry(atlas, &kLeftBar, 0, {}, false, 0));
  EXPECT_FALSE(icon_atlas_entry(atlas, &kLeftBar, 2045, {}, false, 2045));
  EXPECT_EQ(atlas.icon_entries.size(), 3u);
  // The largest side still fits a page.
  const std::optional<IconEntry> largest = icon_atlas_entry(atlas, &kLeftBar, 2044, {}, false, 2044);
  ASSERT_TRUE(largest);
  // The bar is a quarter of the side, 511 columns here, so (10, 1000) is well inside it.
  EXPECT_EQ(texel(atlas, *largest, 10, 1000), 255);
}

TEST(IconAtlas, ReleasedPagesTakeTheirEntries) {
  GlyphAtlas atlas = glyph_atlas_new();
  ASSERT_TRUE(icon_atlas_entry(atlas, &kLeftBar, 16, {}, false, 16));
  // Entries hold texel coordinates, so those on a released page must go with it; otherwise a later
  // hit would point at texels that no longer hold the icon.
  atlas_release_page(atlas, 0);
  EXPECT_TRUE(atlas.icon_entries.empty());
  const uint64_t writes = atlas.glyph_writes;
  ASSERT_TRUE(icon_atlas_entry(atlas, &kLeftBar, 16, {}, false, 16));
  EXPECT_EQ(atlas.glyph_writes, writes + 1);
}

TEST(IconAtlas, TheOverrideDecidesWhatIsDrawn) {
  GlyphAtlas atlas = glyph_atlas_new();
  set_icon_override([](const IconDesc* d) { return d == &kNothing ? &kLeftBar : nullptr; });
  const std::optional<IconEntry> e = icon_atlas_entry(atlas, &kNothing, 16, {}, false, 16);
  // The hook is not tied to an atlas and would reach later tests. It is cleared before the ASSERT
  // because a failing ASSERT leaves the function at once.
  set_icon_override(std::nullopt);
  ASSERT_TRUE(e);
  EXPECT_EQ(texel(atlas, *e, 1, 8), 255);
  // The entry is filed under the replacement's address, not that of the icon asked for.
  EXPECT_EQ(atlas.icon_entries.count(IconEntryKey{reinterpret_cast<uintptr_t>(&kLeftBar), 16}), 1u);
}

TEST(IconAtlas, FrameworkIconsAllDraw) {
  GlyphAtlas atlas = glyph_atlas_new();
  for (const IconDesc* icon : framework_icons()) {
    // EXPECT keeps the loop going, so one run names every icon and size that fails.
    for (uint32_t n : {12u, 16u, 24u}) EXPECT_TRUE(icon_atlas_entry(atlas, icon, n, {}, false, float(n))) << icon->name;
  }
}

// Channels are clamped to 0..1, encoded from linear to sRGB and rounded; alpha is dropped. Linear
// 0.5 becomes about 0.735, times 255 is 187.5, giving bc. 0.0031308 × 12.92 × 255 is about 10.3,
// giving 0a.
TEST(ColoredIcons, HexColours) {
  struct Case {
    Color c;
    const char* hex;
  } cases[] = {
      {{1, 0.5f, 0, 1}, "#ffbc00"},
      {{1, 1, 1, 0.5f}, "#ffffff"},
      {{0, 0, 0, 1}, "#000000"},
      {{0.5f, 0.5f, 0.5f, 1}, "#bcbcbc"},
      {{-1, 2, 0.0031308f, 1}, "#00ff0a"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_to_hex_rgba(c.c), c.hex);
}

TEST(ColoredIcons, DocumentAndCurrentColour) {
  // One fixed colour and one currentColor, to show that the given colour replaces just the latter.
  const IconDesc icon{"two", "<rect fill=\"#ff0000\" width=\"8\" height=\"16\"/>"
                             "<rect fill=\"currentColor\" x=\"8\" width=\"8\" height=\"16\"/>", 16};
  EXPECT_EQ(icon_svg_document(icon, "#00ff00"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 16 "
            "16\"><rect fill=\"#ff0000\" width=\"8\" height=\"16\"/><rect fill=\"#00ff00\" x=\"8\" width=\"8\" "
            "height=\"16\"/></svg>");
  const IconDesc half{"half", "", 15.5f};
  EXPECT_NE(icon_svg_document(half, std::nullopt).find("viewBox=\"0 0 15.5 15.5\""), std::string::npos);

  const std::optional<Pixels> px = icon_svg_rasterize_colored(icon, 32, "#00ff00", std::nullopt);
  ASSERT_TRUE(px);
  EXPECT_EQ(pixels_size(*px), (std::pair<uint32_t, uint32_t>{32, 32}));
  // The pixels belong to shared state, so the lock has to be held for as long as the reference
  // below is read.
  std::lock_guard lock(px->state->lock);
  const std::vector<uint8_t>& rgba = px->state->state.rgba;
  // Four bytes per pixel and 32 pixels per row, matching the size requested above. At this scale
  // each rectangle is 16 columns wide, so x = 4 and x = 24 fall in different ones.
  auto pixel = [&](uint32_t x, uint32_t y) { return std::vector<uint8_t>(rgba.begin() + (y * 32 + x) * 4, rgba.begin() + (y * 32 + x) * 4 + 4); };
  EXPECT_EQ(pixel(4, 16), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(24, 16), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(ColoredIcons, TintKeepsAlphaOnly) {
  const IconDesc icon{"soft", "<rect fill=\"#ff0000\" fill-opacity=\"0.5\" width=\"16\" height=\"16\"/>", 16};
  const std::optional<Pixels> px = icon_svg_rasterize_colored(icon, 8, std::nullopt, Color{0, 0, 1, 1});
  ASSERT_TRUE(px);
  std::lock_guard lock(px->state->lock);
  const std::vector<uint8_t>& rgba = px->state->state.rgba;
  EXPECT_EQ(rgba[0], 0);
  EXPECT_EQ(rgba[1], 0);
  // Full blue beside an alpha of about 128 shows that colour is not multiplied by alpha. The red
  // of the document is gone, while its opacity of 0.5 remains.
  EXPECT_EQ(rgba[2], 255);
  EXPECT_NEAR(rgba[3], 128, 1);
}

TEST(ColoredIcons, UnreadableDocumentsGiveNothing) {
  // The tag has no closing bracket, so the document built around it is not well-formed XML. The
  // result is an empty optional, not a blank picture.
  const IconDesc broken{"broken", "<rect fill=\"#f00\" width=\"16\"", 16};
  EXPECT_FALSE(icon_svg_rasterize_colored(broken, 16, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace zarn::text_icon_atlas_test
