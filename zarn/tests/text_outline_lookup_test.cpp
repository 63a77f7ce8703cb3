/*
 * Follows an outline request through its decisions: the font's kind from its tables, the hinting
 * from mode, kind and size, the key for that hinting, and finally the record in the outline store.
 * Kinds and hinting rules are tried mostly on small fonts assembled in memory, lookups mostly on
 * real font files. Each lookup test starts with a fresh glyph state, which is why exact record
 * positions and an empty index can be expected. The last test uses a scaler after the thread that
 * created it has ended.
 */
#include <gtest/gtest.h>

#include <thread>

#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/tests/font_fixture.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/outline/lookup.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::text_outline_lookup_test {
namespace {

using namespace zarn::testing;
using text_engine::testing::Bytes;
using text_engine::testing::build_font;
using text_engine::testing::head_table;

Bytes os2_with_range2(uint32_t range2, size_t size = 96) {
  Bytes b(size, 0);
  // Writes the value big-endian at bytes 46 to 49 and leaves out what does not fit. Bit 27 is 0x08
  // in byte 46, so it is present even in a 49-byte table, and only the incomplete field makes that
  // font Plain.
  for (int i = 0; i < 4 && 46 + i < int(size); ++i) b[46 + i] = uint8_t(range2 >> (24 - 8 * i));
  return b;
}

Bytes gasp_table(const std::vector<std::pair<uint16_t, uint16_t>>& ranges, size_t cut = 0) {
  Bytes b;
  text_engine::testing::put16(b, 1);
  text_engine::testing::put16(b, uint32_t(ranges.size()));
  for (auto [max, behaviour] : ranges) {
    text_engine::testing::put16(b, max);
    text_engine::testing::put16(b, behaviour);
  }
  // Cutting the end leaves the range count as it was. Two ranges take 4 + 8 = 12 bytes, and with a
  // cut of 2 the second range has its maximum but no behaviour.
  b.resize(b.size() - cut);
  return b;
}

// Needs a font whose face 0 has a readable directory, since the optional is dereferenced
// unchecked.
FontKind kind_of(const Bytes& font) { return font_kind_of(font, *font_face_dir(font, 0)); }

TEST(FontKind, FromTheTableDirectory) {
  struct Case {
    const char* name;
    Bytes font;
    FontKind kind;
  };
  // Some fonts match two kinds, which fixes the order of precedence: colour tables win over
  // instructions, and so do the CJK range bits. Instructions count only when neither of those is
  // found.
  const Case cases[] = {
      {"COLR", build_font({{"COLR", Bytes(14)}, {"fpgm", Bytes(4)}}), FontKind::Color},
      {"CBDT", build_font({{"CBDT", Bytes(8)}}), FontKind::Color},
      {"sbix", build_font({{"sbix", Bytes(8)}}), FontKind::Color},
      {"SVG", build_font({{"SVG ", Bytes(10)}}), FontKind::Color},
      {"Hiragana", build_font({{"OS/2", os2_with_range2(1u << 17)}, {"fpgm", Bytes(4)}}), FontKind::Cjk},
      {"Hangul", build_font({{"OS/2", os2_with_range2(1u << 24)}}), FontKind::Cjk},
      {"CJK ideographs", build_font({{"OS/2", os2_with_range2(1u << 27)}}), FontKind::Cjk},
      {"OS/2 too short", build_font({{"OS/2", os2_with_range2(1u << 27, 49)}}), FontKind::Plain},
      {"instructions", build_font({{"OS/2", os2_with_range2(1u << 3)}, {"fpgm", Bytes(4)}}), FontKind::Hinted},
      {"nothing", build_font({{"head", head_table(1000)}}), FontKind::Plain},
  };
  for (const Case& c : cases) EXPECT_EQ(kind_of(c.font), c.kind) << c.name;
  auto emoji = font_file(kNotoEmoji);
  auto cjk = font_file(kNotoCjk);
  auto dejavu = font_file(kDejaVuSans);
  ASSERT_TRUE(emoji && cjk && dejavu);
  EXPECT_EQ(font_kind_of(emoji->bytes, *font_face_dir(emoji->bytes, 0)), FontKind::Color);
  EXPECT_EQ(font_kind_of(cjk->bytes, *font_face_dir(cjk->bytes, 0)), FontKind::Cjk);
  EXPECT_EQ(font_kind_of(dejavu->bytes, *font_face_dir(dejavu->bytes, 0)), FontKind::Hinted);
  EXPECT_FALSE(font_face_dir(dejavu->bytes, 1));  // one font: only face 0
}

TEST(OutlineHintingChoice, ByModeKindAndSize) {
  const Bytes gasp = build_font({{"gasp", gasp_table({{8, 0x0002}, {0xffff, 0x000f}})}, {"fpgm", Bytes(4)}});
  const uint32_t dir = *font_face_dir(gasp, 0);
  struct Case {
    uint8_t mode;
    FontKind kind;
    float size;
    OutlineHinting request;
    bool small_cjk;
  };
  // In mode 3 a CJK font is unhinted up to and including 24 px and uses font units above that.
  // Modes 4 and 8 let the gasp table decide for hinted fonts, while mode 0 stays with font units
  // even at 12 px, where the table allows grid fitting. Modes 6 and 7 ask for Auto, and a CJK font
  // at 12 px is then not flagged as small.
  const Case cases[] = {
      {3, FontKind::Cjk, 24.0f, OutlineHinting::Unhinted, true},
      {3, FontKind::Cjk, 24.5f, OutlineHinting::FontUnits, false},
      {0, FontKind::Hinted, 12, OutlineHinting::FontUnits, false},
      {5, FontKind::Plain, 12, OutlineHinting::FontUnits, false},
      {4, FontKind::Cjk, 12, OutlineHinting::Unhinted, true},
      {4, FontKind::Hinted, 8, OutlineHinting::FontUnits, false},  // the first gasp range: no grid fitting
      {4, FontKind::Hinted, 9, OutlineHinting::Native, false},     // the next range
      {8, FontKind::Hinted, 9, OutlineHinting::Native, false},
      {4, FontKind::Plain, 9, OutlineHinting::FontUnits, false},
      {6, FontKind::Cjk, 12, OutlineHinting::Auto, false},
      {7, FontKind::Plain, 40, OutlineHinting::Auto, false},
  };
  for (const Case& c : cases) {
    const HintingChoice h = outline_hinting_for(c.mode, c.kind, c.size, gasp, dir);
    EXPECT_EQ(h.request, c.request) << int(c.mode) << " " << c.size;
    EXPECT_EQ(h.small_cjk, c.small_cjk) << int(c.mode) << " " << c.size;
  }
}

TEST(OutlineHintingChoice, GaspRule) {
  struct Case {
    const char* name;
    Bytes font;
    float size;
    OutlineHinting want;
  };
  // Native is the answer whenever no complete range covers the size. Otherwise the range needs bit
  // 0x0001 or 0x0004 for Native, and 0x000a has neither. In the last case 8.49 rounds to 8 and
  // takes the first range. Unrounded, it would pass 8 and reach the second one, which asks for
  // grid fitting.
  const Case cases[] = {
      {"no table", build_font({{"fpgm", Bytes(4)}}), 9, OutlineHinting::Native},
      {"table shorter than 4 bytes", build_font({{"gasp", Bytes(3)}}), 9, OutlineHinting::Native},
      {"no range reaches the size", build_font({{"gasp", gasp_table({{8, 0x0002}})}}), 9, OutlineHinting::Native},
      {"a range past the table's end ends the walk", build_font({{"gasp", gasp_table({{8, 0}, {20, 0}}, 2)}}), 9,
       OutlineHinting::Native},
      {"symmetric grid fit", build_font({{"gasp", gasp_table({{20, 0x0004}})}}), 9, OutlineHinting::Native},
      {"smoothing only", build_font({{"gasp", gasp_table({{20, 0x000a}})}}), 9, OutlineHinting::FontUnits},
      {"the size rounds to the ppem", build_font({{"gasp", gasp_table({{8, 0}, {99, 1}})}}), 8.49f,
       OutlineHinting::FontUnits},
  };
  for (const Case& c : cases) EXPECT_EQ(gasp_hinting(c.font, *font_face_dir(c.font, 0), c.size), c.want) << c.name;
  EXPECT_EQ(outline_hinting_key(OutlineHinting::FontUnits, 12), 0u);
  // The low 32 bits are the size as a float, 0x41400000 for 12, and Native adds a 2 above them.
  // Font units have key 0 without any size, so all sizes can share one record.
  EXPECT_EQ(outline_hinting_key(OutlineHinting::Unhinted, 12), 0x41400000ull);
  EXPECT_EQ(outline_hinting_key(OutlineHinting::Native, 12), 0x241400000ull);
}

struct OutlineLookupTest : ::testing::Test {
  GlyphState g;
  text_engine::FontBlob dejavu = font_file(kDejaVuSans);
  // Built from dejavu, so it must be declared after it: members are initialised in the order of
  // declaration.
  GlyphRunFont run = run_font(dejavu);
  FontScaler& scaler() { return *g.scaler; }
  uint32_t glyph(char32_t c) { return scaler_glyph_for_char(scaler(), ScalerFace{dejavu, 0, {}}, c); }
};

TEST_F(OutlineLookupTest, BuildsOnceAndRemembersGlyphsWithoutOutline) {
  const uint32_t o = glyph('O');
  OutlineLookup a = glyph_outline_lookup(g, run, {}, o, 16);
  ASSERT_EQ(a.status, OutlineLookupStatus::Found);
  // The store is empty at this point, and its first record starts at texel 1, not 0.
  EXPECT_EQ(a.entry.record, 1u);
  EXPECT_EQ(a.entry.units_per_em, 2048);
  EXPECT_LT(a.entry.ymin, 0);  // the overshoot below the baseline
  const uint64_t used = g.atlas.outlines.used;
  // Font units: every size shares the record.
  OutlineLookup b = glyph_outline_lookup(g, run, {}, o, 40);
  EXPECT_EQ(b.entry.record, a.entry.record);
  EXPECT_EQ(g.atlas.outlines.used, used);
  // The record's head and band entries point at absolute texels.
  const Texel head = outline_store_texel(g.atlas.outlines, a.entry.record);
  EXPECT_EQ(head.x, a.entry.record + 1);
  // The first band entry has to point behind the entries themselves. With head.x = 2 and head.y =
  // 8 it must be texel 10 or later.
  EXPECT_GT(outline_store_texel(g.atlas.outlines, head.x).x, head.x + head.y - 1);

  const uint32_t space = glyph(' ');
  EXPECT_EQ(glyph_outline_lookup(g, run, {}, space, 16).status, OutlineLookupStatus::NoOutline);
  const size_t entries = g.atlas.outlines.index.size();
  EXPECT_EQ(glyph_outline_lookup(g, run, {}, space, 16).status, OutlineLookupStatus::NoOutline);
  // The repeated lookup adds no index entry, and a glyph without an outline takes no texels in the
  // store.
  EXPECT_EQ(g.atlas.outlines.index.size(), entries);
  EXPECT_EQ(g.atlas.outlines.used, used);

  // Mode 7 hints automatically, at the size: a record of its own.
  g.mode = 7;
  OutlineLookup hinted = glyph_outline_lookup(g, run, {}, o, 16);
  ASSERT_EQ(hinted.status, OutlineLookupStatus::Found);
  EXPECT_NE(hinted.entry.record, a.entry.record);
  EXPECT_GT(g.atlas.outlines.used, used);
}

TEST_F(OutlineLookupTest, ColourFacesUnreadableDataAndAFullStoreAreUnavailable) {
  auto emoji = font_file(kNotoEmoji);
  EXPECT_EQ(glyph_outline_lookup(g, run_font(emoji), {}, 100, 16).status, OutlineLookupStatus::Unavailable);
  static const uint8_t junk[] = {'n', 'o', 'p', 'e', 0, 0, 0, 0};
  auto bad = text_engine::blob_from_static(junk);
  EXPECT_EQ(glyph_outline_lookup(g, run_font(bad), {}, 1, 16).status, OutlineLookupStatus::Unavailable);
  GlyphRunFont wrong_face = run;
  // Changed on a copy, because the member run is needed with face 0 further down.
  wrong_face.font_index = 1;
  EXPECT_EQ(glyph_outline_lookup(g, wrong_face, {}, 1, 16).status, OutlineLookupStatus::Unavailable);

  // Leave room for less than one record.
  g.atlas.outlines.used = kOutlineStoreLimit - 5;
  EXPECT_EQ(glyph_outline_lookup(g, run, {}, glyph('O'), 16).status, OutlineLookupStatus::Unavailable);
  EXPECT_TRUE(g.atlas.outlines.full);
  // The empty index also covers the three failed lookups above: none of them left an entry behind.
  EXPECT_TRUE(g.atlas.outlines.index.empty());  // asked again after the reset
}

}  // namespace
}  // namespace zarn::text_outline_lookup_test

namespace zarn::text_outline_lookup_test {
namespace {

TEST(FontScaler, OutlivesTheThreadThatMadeIt) {
  FontScalerPtr scaler;
  // The join ends the thread before the scaler is touched, so the assignment is visible here and
  // anything local to that thread is already gone.
  std::thread([&] { scaler = font_scaler_new(); }).join();
  auto sans = testing::font_file(testing::kDejaVuSans);
  const ScalerFace face{sans, 0, {}};
  const uint32_t o = scaler_glyph_for_char(*scaler, face, 'o');
  ASSERT_NE(o, 0u);
  auto path = scaler_outline(*scaler, face, o, 0, ScalerHinting::None);
  ASSERT_TRUE(path);
  EXPECT_FALSE(path->empty());
  EXPECT_EQ(scaler_units_per_em(*scaler, face), 2048);
  // The size equals the units per em, so one pixel is one font unit and the advance can be
  // compared with the font's own number.
  EXPECT_NEAR(*scaler_advance(*scaler, face, o, 2048), 1253, 0.5);  // 'o' advance in font units
  // The font's own hinting at a size, and no outline at a size below zero.
  auto hinted = scaler_outline(*scaler, face, o, 12, ScalerHinting::Native);
  ASSERT_TRUE(hinted);
  EXPECT_FALSE(scaler_outline(*scaler, face, o, -3, ScalerHinting::None));
}

}  // namespace
}  // namespace zarn::text_outline_lookup_test
