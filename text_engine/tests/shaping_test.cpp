/*
 * Runs texts through analysis, itemization and shaping, and checks the flags, runs, clusters,
 * glyphs and metrics that come out. A small engine struct holds the fonts and the reusable
 * context: analysis writes its result into the context, then itemization reads it together with a
 * style index per character and fills a shaped layout. The later tests turn to the caches in that
 * context: a layout from a warm context must equal, field by field, one from a fresh engine or one
 * that goes around the shaped-run cache. Random inputs use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>

#include "text_engine/src/analysis.h"
#include "text_engine/src/break_overrides.h"
#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/itemize.h"
#include "text_engine/src/shape/dump.h"
#include "text_engine/src/shape/shaped_text.h"
#include "text_engine/src/shape/shaper.h"
#include "text_engine/tests/font_fixture.h"

namespace text_engine::shaping_test {
namespace {

using namespace text_engine::testing;

// System fonts with known coverage: the tests rely on DejaVu having the fi ligature and Hebrew but
// lacking U+08A0. A file that can't be read is reported with its path.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNotoArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// One font collection with one layout context. Every analysis and every shaping call writes to the
// same context, so the caches warm up over a test, and a new Engine is the way to get a cold one.
struct Engine {
  FontCollection fonts;
  LayoutContext ctx;
  // Each buffer sits behind its own pointer, so the Bytes object a blob was made from stays at its
  // address when the vector grows.
  std::vector<std::unique_ptr<Bytes>> kept;

  FamilyId file(const char* path) {
    auto blob = blob_from_file(path);
    EXPECT_TRUE(blob.ok()) << path;
    return fonts.register_blob(*blob).at(0);
  }
  FamilyId bytes(Bytes b) {
    kept.push_back(std::make_unique<Bytes>(std::move(b)));
    return fonts.register_blob(blob_from_static(*kept.back())).at(0);
  }
  // Returns a reference into the context, not a copy: the next analysis or shaping call overwrites
  // what it refers to, so a test has to read its flags before it analyses another text. The ASCII
  // break override is in force for each text that goes through here.
  const TextAnalysis& analyze(std::string_view text, uint8_t base = 0, std::vector<BreakSegment> segs = {}) {
    AnalysisInput in;
    in.segments = std::move(segs);
    in.override = ascii_break_override;
    in.base_direction = base;
    analyze_text(ctx.bidi, text, in, ctx.analysis);
    return ctx.analysis;
  }
  // Styles are picked per character, not per byte: per_char[k] is an index into styles. Left
  // empty, it puts the whole text in style 0, however many styles are passed, which the cache
  // tests use to pass extra styles that no character has.
  ShapedLayout shape_styles(std::string_view text, std::vector<ResolvedStyle> styles, std::vector<uint32_t> per_char = {},
                     uint8_t base = 0) {
    analyze(text, base);
    // This has to follow the analysis, which is what counts the characters.
    if (per_char.empty()) per_char.assign(ctx.analysis.chars.size(), 0);
    ShapedLayout out;
    ItemizeInput in;
    in.text = text;
    in.analysis = &ctx.analysis;
    in.styles = per_char;
    in.resolved = styles;
    itemize_and_shape(fonts, ctx, in, out);
    return out;
  }
  ShapedLayout shape(std::string_view text, std::vector<FamilyId> families, float letter_spacing = 0,
                     uint8_t base = 0) {
    ResolvedStyle s;
    s.families = std::move(families);
    s.letter_spacing = letter_spacing;
    return shape_styles(text, std::vector{s}, {}, base);
  }
};

// The index counts characters; one past the end throws, which fails the test instead of reading
// beyond the array.
uint16_t flags_at(const TextAnalysis& a, size_t i) { return a.props.at(i).flags; }

TEST(Analysis, CharProps) {
  Engine e;
  {
    const auto& a = e.analyze("x");
    ASSERT_EQ(a.props.size(), 1u);
    EXPECT_TRUE(flags_at(a, 0) & kGraphemeStart);
    EXPECT_TRUE(flags_at(a, 0) & kWordStart);
    EXPECT_FALSE(flags_at(a, 0) & kLineBreakBefore);
    // 25 is the script number that script_tag turns into Latn.
    EXPECT_EQ(a.props[0].script, 25);
  }
  {
    const auto& a = e.analyze("a b");
    // The opportunity belongs to the character after the space, so a line keeps its trailing space
    // and the next one starts with "b".
    EXPECT_FALSE(flags_at(a, 1) & kLineBreakBefore);
    EXPECT_TRUE(flags_at(a, 2) & kLineBreakBefore);
  }
  {
    const auto& a = e.analyze("\na");
    EXPECT_FALSE(flags_at(a, 0) & kLineBreakBefore);
    // The break after a line feed is mandatory and is not marked as an opportunity, so the flag is
    // clear on both characters.
    EXPECT_FALSE(flags_at(a, 1) & kLineBreakBefore);
  }
  {
    // The segment's end of 100 lies past the six bytes of the text. Strictness 3 allows a break
    // between any two letters, but not before the first character, where no line could end.
    BreakSegment any{0, 100, "", 0, 3};
    const auto& cyr = e.analyze("абв", 0, {any});
    EXPECT_FALSE(flags_at(cyr, 0) & kLineBreakBefore);
    EXPECT_TRUE(flags_at(cyr, 1) & kLineBreakBefore);
    EXPECT_TRUE(flags_at(cyr, 2) & kLineBreakBefore);
    const auto& lat = e.analyze("abc", 0, {any});
    EXPECT_FALSE(flags_at(lat, 1) & kLineBreakBefore) << "the ASCII override wins";
  }
  {
    const auto& a = e.analyze("a\u200d\u00ad\u2060");
    // The joiner counts towards choosing a font, while the soft hyphen and the word joiner do not,
    // so a font that lacks those two is not passed over for it.
    EXPECT_TRUE(flags_at(a, 1) & kContributes);
    EXPECT_FALSE(flags_at(a, 2) & kContributes);
    EXPECT_FALSE(flags_at(a, 3) & kContributes);
  }
  {
    const auto& a = e.analyze("e\u0301");
    EXPECT_TRUE(flags_at(a, 1) & kMark);
    EXPECT_FALSE(flags_at(a, 1) & kGraphemeStart);
  }
  {
    // Two regional indicators make one flag: both carry the indicator flag, but only the first
    // starts a grapheme.
    const auto& a = e.analyze("\U0001F1EF\U0001F1F5");
    EXPECT_TRUE(flags_at(a, 0) & kRegionalIndicator);
    EXPECT_TRUE(flags_at(a, 1) & kRegionalIndicator);
    EXPECT_TRUE(flags_at(a, 0) & kGraphemeStart);
    EXPECT_FALSE(flags_at(a, 1) & kGraphemeStart);
  }
  {
    // Thai: word starts from the dictionary, not at every cluster.
    const auto& a = e.analyze("สวัสดีครับ");
    size_t words = 0, graphemes = 0;
    for (const auto& p : a.props) {
      words += (p.flags & kWordStart) != 0;
      graphemes += (p.flags & kGraphemeStart) != 0;
    }
    // The bounds are loose on purpose of the dictionary: at least two words, yet fewer than the
    // graphemes, which a start at every cluster would not give.
    EXPECT_GE(words, 2u);
    EXPECT_LT(words, graphemes);
  }
  {
    const auto& a = e.analyze("abc");
    EXPECT_TRUE(a.levels.empty()) << "no right-to-left characters: no resolution";
    const auto& r = e.analyze("abc", 2);
    // In a right-to-left paragraph at level 1, Latin letters go to the next even level, 2. Here
    // levels are resolved although the text has no right-to-left character, because the base
    // direction asks for it.
    EXPECT_EQ(r.levels, (std::vector<uint8_t>{2, 2, 2}));
  }
  {
    const auto& a = e.analyze("", 2);
    // The paragraph level comes from the base direction when there is no character to take it
    // from.
    EXPECT_EQ(a.paragraph_level, 1);
    EXPECT_TRUE(a.props.empty());
  }
}

// Grapheme and word starts match the segmenters run over the whole text, for random mixes of
// the characters whose rules look past their neighbours (marks, joiners, flags, emoji, CR LF,
// Hangul, word punctuation, digits, Hebrew quotes) among plain letters and spaces.
TEST(Analysis, GraphemeAndWordStartsMatchWholeTextSegmenters) {
  // The space is listed twice to come up more often. Characters above U+FFFF are in the pool so
  // that character and UTF-16 indices drift apart.
  const char32_t pool[] = {U'a', U'b', U'Z', U' ', U' ', U'.', U',', U'\'', U':', U'-', U'_', U'1', U'9', U'\r',
                           U'\n', U'\t', 0x301, 0x200d, 0x200c, 0xfe0f, 0x1f600, 0x1f3fb, 0x1f1ef, 0x1f1f5,
                           0x2764, 0x1100, 0x1161, 0x11a8, 0xac00, 0x5d0, 0x5d1, 0x22, 0x627, 0x644, 0x64b,
                           0x915, 0x94d, 0x937, 0xe9, 0x3000, 0x30a2, 0xad, 0x2060, 0x85, 0xa0, 0x2019};
  // A linear congruential generator whose 32-bit product wraps by definition. Its low bits repeat
  // after short periods, so the lowest eight are dropped before the remainder picks a character.
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> chars(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err));
  ASSERT_TRUE(U_SUCCESS(err));
  Engine e;
  for (int round = 0; round < 400; ++round) {
    std::u32string text32;
    const uint32_t len = 1 + next() % 40;
    for (uint32_t i = 0; i < len; ++i) text32 += pool[next() % std::size(pool)];
    icu::UnicodeString u16 = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text32.data()),
                                                           int32_t(text32.size()));
    std::string text;
    u16.toUTF8String(text);
    // Character index of each UTF-16 unit.
    std::vector<uint32_t> at;
    // A character above U+FFFF takes two units and so gets two entries: "a" and U+1F600 give 0, 1,
    // 1, and with the end entry below 0, 1, 1, 2. A boundary at unit 3 then maps to character 2.
    for (uint32_t k = 0; k < text32.size(); ++k) {
      at.push_back(k);
      if (text32[k] >= 0x10000) at.push_back(k);
    }
    // The iterators also report the end of the text as a boundary, so it needs an entry, as it
    // needs the extra slot in the result below.
    at.push_back(uint32_t(text32.size()));
    auto starts = [&](icu::BreakIterator& it) {
      std::vector<bool> s(text32.size() + 1);
      // The iterator keeps referring to the string it is given, so the UTF-16 text has to live as
      // long as the loop. Both iterators are made once and get a new text each round.
      it.setText(u16);
      for (int32_t b = it.first(); b != icu::BreakIterator::DONE; b = it.next()) s[at[uint32_t(b)]] = true;
      return s;
    };
    const std::vector<bool> want_g = starts(*chars), want_w = starts(*words);
    const TextAnalysis& a = e.analyze(text);
    ASSERT_EQ(a.props.size(), text32.size());
    // The loop stops before the end boundary, which has no character to carry a flag.
    for (uint32_t k = 0; k < text32.size(); ++k) {
      EXPECT_EQ((a.props[k].flags & kGraphemeStart) != 0, want_g[k]) << "grapheme start " << k << " in round " << round;
      EXPECT_EQ((a.props[k].flags & kWordStart) != 0, want_w[k]) << "word start " << k << " in round " << round;
    }
  }
}

TEST(Analysis, StrictnessAndChineseJapaneseRules) {
  Engine e;
  // The two kana take three bytes each, so the segment from 0 to 6 covers them both. Strictness 1
  // allows a line to start with the small kana, in Chinese as in Japanese; strictness 2 forbids
  // it.
  auto break_before_small_kana = [&](uint8_t strictness, const char* lang) {
    const auto& a = e.analyze("\u3042\u3041", 0, {BreakSegment{0, 6, lang, 0, strictness}});
    return (flags_at(a, 1) & kLineBreakBefore) != 0;
  };
  EXPECT_TRUE(break_before_small_kana(1, "ja"));
  EXPECT_TRUE(break_before_small_kana(1, "zh"));
  EXPECT_FALSE(break_before_small_kana(2, "ja"));
  // Segments are analysed in windows with one character of context on each side.
  const auto& a = e.analyze("ab cd ef", 0, {BreakSegment{3, 5, "", 0, 0}});
  EXPECT_TRUE(flags_at(a, 3) & kLineBreakBefore);
  // Character 6 lies outside the segment of bytes 3 to 5, and its break must still be found: text
  // beyond a segment is analysed too.
  EXPECT_TRUE(flags_at(a, 6) & kLineBreakBefore);
  EXPECT_FALSE(flags_at(a, 4) & kLineBreakBefore);
}

// The override answers 0 to forbid a break, 1 to allow it and 2 to leave the decision to the other
// rules. The third argument is the character before the pair, with kNoChar at the start of the
// text. It settles the hyphen before a digit: "a-5" may break after the hyphen, while "-5" at the
// start or after a space stays whole like a negative number.
TEST(BreakOverride, AsciiTable) {
  struct Case {
    uint32_t before, after, before2;
    uint8_t want;
  };
  const Case cases[] = {
      {' ', 'a', kNoChar, 1}, {' ', 0x05d0, 'x', 1}, {'a', '-', kNoChar, 0},  {'-', 'b', 'a', 1},
      {'-', '5', 'a', 1},     {'-', '5', kNoChar, 0}, {'-', '5', ' ', 0},     {'?', 'a', 'x', 1},
      {'?', ')', 'x', 0},     {')', '(', 'x', 1},     {'.', 'a', 'x', 0},     {0xe9, 'a', 'x', 2},
      {'a', 'b', 'x', 0},     {'/', 'a', 'x', 0},     {'a', 0xe9, 'x', 2},    {' ', ' ', 'x', 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii_break_override(c.before, c.after, c.before2), c.want) << c.before << " " << c.after;
}

// Parses the whole text as one cluster, so the text should be a single grapheme. The result is
// read from the context's cluster: 0 for no emoji, 1 for an emoji character shown as text, 2 for
// one shown as emoji.
uint8_t emoji_kind_of(Engine& e, std::string_view text) {
  const auto& a = e.analyze(text);
  std::vector<uint32_t> styles(a.chars.size(), 0);
  parse_cluster(e.ctx.cluster, a.chars, a.offsets, uint32_t(text.size()), a.props, styles, 0,
                uint32_t(a.chars.size()));
  return e.ctx.cluster.emoji_kind;
}

TEST(Clusters, EmojiKinds) {
  Engine e;
  EXPECT_EQ(emoji_kind_of(e, "1\ufe0f\u20e3"), 2);
  EXPECT_EQ(emoji_kind_of(e, "\U0001F1EF\U0001F1F5"), 2);
  EXPECT_EQ(emoji_kind_of(e, "\u2764"), 1);
  // A variation selector overrules the character's default: U+FE0F turns the heart from 1 to 2,
  // and U+FE0E turns the face from 2 to 1.
  EXPECT_EQ(emoji_kind_of(e, "\u2764\ufe0f"), 2);
  EXPECT_EQ(emoji_kind_of(e, "\U0001F600\ufe0e"), 1);
  EXPECT_EQ(emoji_kind_of(e, "\U0001F600"), 2);
  EXPECT_EQ(emoji_kind_of(e, "a"), 0);
}

TEST(Shaping, FiLigatureIsOneClusterOfTwoAtoms) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu);
  ShapedLayout l = e.shape("fi", {dv});
  ASSERT_EQ(l.data.runs.size(), 1u);
  ASSERT_EQ(l.data.clusters.size(), 1u);
  const ClusterRecord& c = l.data.clusters[0];
  EXPECT_EQ(c.char_end - c.char_start, 2u);
  EXPECT_EQ(c.glyph_count, 1u);
  AtomCursor cur = atom_cursor(l.data.runs[0]);
  // The two declarators are evaluated in order and each call moves the cursor, so a1 is the "f"
  // and a2 the "i". A third call finds nothing.
  auto a1 = next_atom(l.data, cur), a2 = next_atom(l.data, cur);
  ASSERT_TRUE(a1 && a2);
  EXPECT_FALSE(next_atom(l.data, cur));
  // The ligature's one glyph has a single advance, shared evenly by the characters it stands for,
  // so a caret can be put between them.
  EXPECT_FLOAT_EQ(a1->advance, c.advance / 2);
  EXPECT_FLOAT_EQ(a2->advance, c.advance / 2);
  // The first atom has bit 4 set and bit 5 clear, the second has bit 5 set, which tells the start
  // of a ligature from its continuation.
  EXPECT_TRUE(a1->flags & (1u << 4));
  EXPECT_FALSE(a1->flags & (1u << 5));
  EXPECT_TRUE(a2->flags & (1u << 5));

  // Letter spacing turns the optional ligatures off.
  ShapedLayout spaced = e.shape("fi", {dv}, 0.5f);
  EXPECT_EQ(spaced.data.clusters.size(), 2u);
  // Feature list differs, face and instance are shared.
  EXPECT_EQ(e.ctx.shaping->caches.plans.size(), 2u);
  EXPECT_EQ(e.ctx.shaping->caches.faces.size(), 1u);
  EXPECT_EQ(e.ctx.shaping->caches.instances.size(), 1u);
}

TEST(Shaping, HebrewClustersInLogicalOrder) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu);
  ShapedLayout l = e.shape("\u05d0\u05d1\u05d2", {dv});
  ASSERT_EQ(l.data.runs.size(), 1u);
  EXPECT_EQ(l.data.runs[0].level, 1);
  ASSERT_EQ(l.data.clusters.size(), 3u);
  // The expected glyphs are looked up in the font's own character map, so the test doesn't depend
  // on DejaVu's glyph numbers. HarfBuzz returns right-to-left text in visual order, so cluster i
  // matching letter i shows that the records are back in the order of the text.
  hb_font_t* f = e.ctx.shaping->cmaps.font(l.data.fonts[0].blob, 0);
  const uint32_t letters[] = {0x05d0, 0x05d1, 0x05d2};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(l.data.clusters[i].char_start, i);
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(f, letters[i], &g);
    EXPECT_EQ(l.data.clusters[i].glyph, g) << i;
  }
}

TEST(Shaping, LineFeedHasNoGlyphs) {
  Engine e;
  ShapedLayout l = e.shape("a\n", {e.file(kDejaVu)});
  ASSERT_EQ(l.data.clusters.size(), 2u);
  // The line feed keeps a cluster, so each character still belongs to one, but it has no glyph and
  // no width.
  EXPECT_EQ(l.data.clusters[1].glyph_count, 0u);
  EXPECT_EQ(l.data.clusters[1].advance, 0.0f);
  EXPECT_EQ(l.data.clusters[1].space_kind(), 6);
}

TEST(Shaping, ArabicJoinsAcrossFontSegments) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu), noto = e.file(kNotoArabic);
  hb_font_t* dvf = e.ctx.shaping->cmaps.font(e.fonts.face(e.fonts.family_faces(dv)[0]).blob, 0);
  hb_codepoint_t g = 0;
  ASSERT_FALSE(hb_font_get_nominal_glyph(dvf, 0x08a0, &g)) << "the fixture needs a letter DejaVu lacks";
  ShapedLayout word = e.shape("\u0628\u08a0\u0628", {dv, noto});
  // DejaVu comes first in the list and takes both outer letters; only the middle one goes to the
  // Arabic font. Three runs therefore split one joined word.
  ASSERT_EQ(word.data.runs.size(), 3u);
  ShapedLayout alone = e.shape("\u08a0", {dv, noto});
  // Clusters lie in one array for the whole layout, so the middle run's first cluster is found
  // through its start index.
  const ClusterRecord& mid = word.data.clusters[word.data.runs[1].clusters_start];
  const ClusterRecord& iso = alone.data.clusters[0];
  EXPECT_NE(mid.glyph, iso.glyph) << "the middle letter takes its joining form from its neighbours";
}

TEST(Shaping, EmojiSequencesTakeTheEmojiFamily) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu), emoji = e.file(kEmoji);
  e.fonts.set_generic(GenericFamily::Emoji, {emoji});
  ShapedLayout l = e.shape("1\ufe0f\u20e3\U0001F1EF\U0001F1F5", {dv});
  // Characters 0 to 2 form the keycap and the two indicators the flag. The style names only
  // DejaVu, which has a plain "1", yet both clusters have to come from the generic emoji family.
  ASSERT_EQ(l.data.clusters.size(), 2u);
  for (const ClusterRecord& c : l.data.clusters) EXPECT_EQ(c.glyph_count, 1u);
  ASSERT_EQ(l.data.fonts.size(), 1u);
  EXPECT_EQ(l.data.fonts[0].blob->id, e.fonts.face(e.fonts.family_faces(emoji)[0]).blob->id);
}

TEST(Shaping, AlternativeFormsCoverClusters) {
  Engine e;
  // This font has only the composed letter U+00E9, neither "e" nor U+0301. It can serve the
  // two-character text only if the composed form is tried as well. The Hangul font is the reverse
  // case: it has U+1100 and U+1161, the parts of U+AC00, but not the syllable.
  const FamilyId only_e = e.bytes(font_with_chars("Only E", {0xe9}));
  const FamilyId jamo = e.bytes(font_with_chars("Jamo", {0x1100, 0x1161}));
  const FamilyId dv = e.file(kDejaVu);
  ShapedLayout composed = e.shape("e\u0301", {only_e, dv});
  ASSERT_EQ(composed.data.fonts.size(), 1u);
  EXPECT_EQ(composed.data.fonts[0].blob->id, e.fonts.face(e.fonts.family_faces(only_e)[0]).blob->id);
  ShapedLayout hangul = e.shape("\uac00", {jamo, dv});
  ASSERT_EQ(hangul.data.fonts.size(), 1u);
  EXPECT_EQ(hangul.data.fonts[0].blob->id, e.fonts.face(e.fonts.family_faces(jamo)[0]).blob->id);
  // Without the alternative the first font would be only partial: plain "e" goes to DejaVu.
  ShapedLayout plain = e.shape("e", {only_e, dv});
  EXPECT_NE(plain.data.fonts[0].blob->id, composed.data.fonts[0].blob->id);
}

TEST(Shaping, StylesGroupByShapingNotByColour) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu);
  ResolvedStyle a, b, c;
  a.families = b.families = c.families = {dv};
  b.brush = 7;
  c.font_size = 24;
  // A change of brush leaves one run, since the glyphs are the same; a change of font size has to
  // split the text, since advances and metrics differ.
  EXPECT_EQ(e.shape_styles("abcd", {a, b}, {0, 0, 1, 1}).data.runs.size(), 1u);
  EXPECT_EQ(e.shape_styles("abcd", {a, c}, {0, 0, 1, 1}).data.runs.size(), 2u);
}

TEST(Shaping, OutsideTextNeverAborts) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu);
  // More styles than 16 bits can number, each its own colour.
  std::string text(70000, 'x');
  std::vector<ResolvedStyle> styles(70000);
  std::vector<uint32_t> per_char(70000);
  for (uint32_t i = 0; i < 70000; ++i) {
    styles[i].families = {dv};
    styles[i].brush = i;
    per_char[i] = i;
  }
  // The styles differ only in their brush, so they share one run, while each character keeps its
  // own style. The last index, 69999, would come back as 4463 if it were cut to 16 bits.
  ShapedLayout l = e.shape_styles(text, styles, per_char);
  EXPECT_EQ(l.data.runs.size(), 1u);
  EXPECT_EQ(l.data.chars.back().style, 69999u);

  // A cluster of more than 255 glyphs keeps its count.
  std::string marks = "a";
  for (int i = 0; i < 300; ++i) marks += "\u0301";
  ShapedLayout m = e.shape(marks, {dv});
  ASSERT_EQ(m.data.clusters.size(), 1u);
  // The shaper composes a + U+0301 first: 300 glyphs, all counted.
  EXPECT_EQ(m.data.clusters[0].glyph_count, 300u);
  EXPECT_EQ(m.data.runs[0].glyph_end - m.data.runs[0].glyph_start, 300u);
}

TEST(Shaping, ScriptTags) {
  EXPECT_EQ(script_tag(25), tag('L', 'a', 't', 'n'));
  // Known script numbers give their tag; one out of range, such as 500, gives Zzzz.
  EXPECT_EQ(script_tag(17), tag('H', 'a', 'n', 'i'));
  EXPECT_EQ(script_tag(500), tag('Z', 'z', 'z', 'z'));
  // Normalizing fixes the case and folds variants into one tag, Hans into Hani and Jamo into Hang.
  // A tag that contains a digit is no script and becomes Zzzz.
  EXPECT_EQ(normalize_script_tag(tag('h', 'A', 'N', 's')), tag('H', 'a', 'n', 'i'));
  EXPECT_EQ(normalize_script_tag(tag('J', 'a', 'm', 'o')), tag('H', 'a', 'n', 'g'));
  EXPECT_EQ(normalize_script_tag(tag('l', 'a', 't', '1')), tag('Z', 'z', 'z', 'z'));
}

TEST(Shaping, GreekQuoteTakesTheInitialScript) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu);
  ShapedLayout l = e.shape("\" αβγ", {dv});
  // The quote and the space belong to no single script; they join the Greek letters after them
  // instead of forming a run of their own.
  EXPECT_EQ(l.data.runs.size(), 1u);
}

TEST(Shaping, RunMetricsFallBackAlongTheTables) {
  Engine e;
  // No post table, no hhea, an OS/2 table whose typographic values are set: those are used,
  // and the underline sits at -size/18.
  Bytes os2 = os2_table(400);
  // OS/2 fields are 16-bit and big-endian: 0x0320 is 800, and 0xff38 is -200 in two's complement.
  os2[68] = 0x03, os2[69] = 0x20;  // typo ascender 800
  os2[70] = 0xff, os2[71] = 0x38;  // typo descender -200
  os2[72] = 0x00, os2[73] = 0x64;  // line gap 100
  os2[26] = 0x00, os2[27] = 0x32;  // strikeout size 50
  os2[28] = 0x01, os2[29] = 0x2c;  // strikeout position 300
  std::map<uint32_t, uint32_t> cmap = {{'a', 1}};
  Bytes font = build_font({{"OS/2", os2},
                           {"cmap", cmap_table(cmap)},
                           {"head", head_table(1000)},
                           {"hhea", Bytes(36, 0)},
                           {"maxp", maxp_table(2)},
                           {"name", name_table("Metrics")}});
  ShapedLayout l = e.shape("a", {e.bytes(font)});
  ASSERT_EQ(l.data.runs.size(), 1u);
  const RunRecord& r = l.data.runs[0];
  // Font units scale by size over units per em: 800 * 16 / 1000 = 12.8. The descent is kept
  // positive although the table stores it negative, so ascent, descent and leading can simply be
  // added.
  EXPECT_FLOAT_EQ(r.ascent, 800 * 16 / 1000.0f);
  EXPECT_FLOAT_EQ(r.descent, 200 * 16 / 1000.0f);
  EXPECT_FLOAT_EQ(r.leading, 100 * 16 / 1000.0f);
  EXPECT_FLOAT_EQ(r.underline_offset, -16 / 18.0f);
  EXPECT_FLOAT_EQ(r.underline_size, 16 / 18.0f);
  EXPECT_FLOAT_EQ(r.strikeout_offset, 300 * 16 / 1000.0f);
  EXPECT_FLOAT_EQ(r.strikeout_size, 50 * 16 / 1000.0f);
  ASSERT_EQ(l.run_styles.size(), 1u);
  EXPECT_TRUE(l.run_styles[0].metrics_valid);
  // With the default line height these metrics add up to 12.8 + 3.2 + 1.6 = 17.6.
  EXPECT_FLOAT_EQ(l.run_styles[0].line_height, r.ascent + r.descent + r.leading);
}

TEST(Shaping, LineHeightAndBaseline) {
  Engine e;
  ResolvedStyle s;
  s.families = {e.file(kDejaVu)};
  s.line_height = {LineHeightKind::MetricsRelative, 1.2f};
  ShapedLayout l = e.shape_styles("x", {s});
  const RunRecord& r = l.data.runs[0];
  const RunStyle& rs = l.run_styles[0];
  // What the line height adds beyond ascent and descent is split evenly above and below the text.
  // With ascent 10, descent 4 and no leading, h is 16.8, the extra is 2.8, the baseline lies at
  // 11.4 and 5.4 remain below it.
  const float h = 1.2f * (r.ascent + r.descent + r.leading);
  EXPECT_FLOAT_EQ(rs.line_height, h);
  EXPECT_FLOAT_EQ(rs.baseline, r.ascent + (h - (r.ascent + r.descent)) / 2);
  EXPECT_FLOAT_EQ(rs.below, h - rs.baseline);
  s.line_height = {LineHeightKind::Absolute, 30.0f};
  ShapedLayout abs = e.shape_styles("x", {s});
  EXPECT_FLOAT_EQ(abs.run_styles[0].line_height, 30.0f);
  // An absolute height does not come from the font's metrics, and the flag says so.
  EXPECT_FALSE(abs.run_styles[0].metrics_valid);
}

TEST(Dumps, MixedFixtureText) {
  Engine e;
  // In the dump below, these fonts number their glyphs from 1 in the order given: the space is 1,
  // "a" 2, "b" 3 and the digit 4.
  const FamilyId latin = e.bytes(font_with_chars("Fixture Latin", {' ', 'a', 'b', '1'}));
  const FamilyId hebrew = e.bytes(font_with_chars("Fixture Hebrew", {0x05d0, 0x05d1}));
  const std::string text = "ab \u05d0\u05d1 1";
  ShapedLayout l = e.shape(text, {latin, hebrew});
  // The dump reads the analysis that shaping left in the context, so no other text may be analysed
  // in between.
  EXPECT_EQ(dump_char_props(e.ctx.analysis),
            "U+0061 Latn ....s.gw. 0\n"
            "U+0062 Latn ....s.g.. 0\n"
            "U+0020 Zyyy ....s.gw. 0\n"
            "U+05D0 Hebr ....s.gwb 1\n"
            "U+05D1 Hebr ....s.g.. 1\n"
            "U+0020 Zyyy ....s.gw. 1\n"
            "U+0031 Zyyy ...es.gwb 2\n");
  // The Hebrew face lacks the space: it falls back to the Latin face inside the Hebrew item;
  // the digit is an item of its own at level 2.
  EXPECT_EQ(dump_shaped_runs(l, e.fonts),
            "[0,3) level 0 Fixture Latin: 0-1:2 1-2:3 2-3:1\n"
            "[3,7) level 1 Fixture Hebrew: 0-1:1 1-2:2\n"
            "[7,8) level 1 Fixture Latin: 0-1:1\n"
            "[8,9) level 2 Fixture Latin: 0-1:4\n");
}

TEST(ShaperCaches, FacesAreEvictedLeastRecentlyUsedFirst) {
  Engine e;
  std::vector<FamilyId> fams;
  for (int i = 0; i < 17; ++i) fams.push_back(e.bytes(font_with_chars("F" + std::to_string(i), {'a'})));
  // Faces are cached by blob id and index within the blob, so each of the 17 fonts has a key of
  // its own.
  auto face_key = [&](int i) {
    const auto& f = e.fonts.face(e.fonts.family_faces(fams[i])[0]);
    return FaceKey{f.blob->id, f.index};
  };
  // The cache holds 16 faces, so shaping with the last font pushes out the first, the one longest
  // unused.
  for (int i = 0; i < 17; ++i) e.shape("a", {fams[i]});
  EXPECT_EQ(e.ctx.shaping->caches.faces.size(), 16u);
  EXPECT_FALSE(e.ctx.shaping->caches.faces.contains(face_key(0)));
  EXPECT_TRUE(e.ctx.shaping->caches.faces.contains(face_key(16)));
  const uint64_t misses = e.ctx.shaping->caches.faces.misses();
  // A text not shaped before: the shaped-run cache would answer "a" without the face.
  e.shape("aa", {fams[0]});
  // Bringing face 0 back costs exactly one miss and takes the place of face 1, by then the oldest.
  EXPECT_EQ(e.ctx.shaping->caches.faces.misses(), misses + 1);
  EXPECT_FALSE(e.ctx.shaping->caches.faces.contains(face_key(1)));
}

// A context warmed by other texts and styles shapes exactly as a fresh one, builds nothing again
// for a text it shaped before, and sees a change of the fallback lists.
TEST(ShaperCaches, AWarmContextShapesAsAFreshOne) {
  Engine e;
  const FamilyId latin = e.bytes(font_with_chars("Fixture Latin", {' ', 'a', 'b', '1'}));
  const FamilyId hebrew_a = e.bytes(font_with_chars("Hebrew A", {0x05d0, 0x05d1}));
  const FamilyId hebrew_b = e.bytes(font_with_chars("Hebrew B", {0x05d0, 0x05d1}));
  const FamilyId dv = e.file(kDejaVu), emoji = e.file(kEmoji);
  e.fonts.set_generic(GenericFamily::Emoji, {emoji});
  e.fonts.set_fallbacks(tag('H', 'e', 'b', 'r'), "", {hebrew_a});
  const std::string text = "ab \u05d0\u05d1 1 \U0001F600 b";
  const std::string fresh = dump_shaped_runs(e.shape(text, {latin, dv}), e.fonts);

  // These texts share characters and fonts with the main text but combine them differently. With
  // the Latin font alone, the Hebrew letters have to come from the fallback list, so "Hebrew A" is
  // in use before the list changes.
  for (const char* other : {"\u05d1a", "ba \U0001F600\U0001F600", "1 1", "\u05d0"}) {
    e.shape(other, {dv});
    e.shape(other, {latin});
    e.shape(other, {latin, dv}, 2.0f);
  }
  EXPECT_EQ(dump_shaped_runs(e.shape(text, {latin, dv}), e.fonts), fresh);
  // Counters are read before the same text is shaped again; a miss or a new candidate list in
  // between would mean that something was built twice.
  const uint64_t plans = e.ctx.shaping->caches.plans.misses(), faces = e.ctx.shaping->caches.faces.misses();
  const size_t memos = e.ctx.shaping->candidates.size();
  e.shape(text, {latin, dv});
  EXPECT_EQ(e.ctx.shaping->caches.plans.misses(), plans);
  EXPECT_EQ(e.ctx.shaping->caches.faces.misses(), faces);
  EXPECT_EQ(e.ctx.shaping->candidates.size(), memos) << "the text's styles find their candidates again";

  e.fonts.set_fallbacks(tag('H', 'e', 'b', 'r'), "", {hebrew_b});
  // DejaVu is left out of this style, since it has the Hebrew letters itself and the fallback list
  // would not be consulted.
  const std::string changed = dump_shaped_runs(e.shape(text, {latin}), e.fonts);
  EXPECT_NE(changed.find("Hebrew B"), std::string::npos) << changed;
  EXPECT_EQ(changed.find("Hebrew A"), std::string::npos) << changed;
}

// Every record of a layout, fonts by size and index, for comparing layouts field by field.
std::string records_of(const ShapedLayout& l) {
  std::string out;
  // Appends the raw bytes of one value. Fields are passed one by one rather than as whole structs,
  // so padding bytes can't make equal records differ. Floats are compared bit for bit, without any
  // tolerance.
  auto put = [&](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (const RunRecord& r : l.data.runs) {
    for (uint64_t v : {r.byte_start, r.byte_end, r.char_start, r.char_end, r.glyph_start, r.glyph_end, r.coord_start,
                       r.coord_end, r.font})
      put(v);
    for (uint32_t v : {r.chars_start, r.chars_end, r.clusters_start, r.clusters_end}) put(v);
    // A missing cap height or x-height is written as -1, so it can't be taken for a measured zero.
    for (float v : {r.font_size, r.advance, r.cap_height.value_or(-1), r.x_height.value_or(-1), r.ascent, r.descent,
                    r.leading, r.underline_offset, r.underline_size, r.strikeout_offset, r.strikeout_size})
      put(v);
    put(r.level);
  }
  for (const TextChar& c : l.data.chars) {
    put(c.offset), put(c.style), put(c.bits), put(c.space), put(c.grapheme_start);
  }
  for (const ClusterRecord& c : l.data.clusters) {
    put(c.char_start), put(c.char_end), put(c.glyph), put(c.advance), put(c.style), put(c.flags), put(c.glyph_count);
  }
  for (const GlyphRecord& g : l.data.glyphs) put(g.id), put(g.x), put(g.y), put(g.advance);
  for (const LayoutFont& f : l.data.fonts) put(f.blob->bytes.size()), put(f.index);
  for (int16_t c : l.data.coords) put(c);
  return out;
}

// Items met again (at other offsets, beside other neighbours, in other styles' company) come
// out of the shaped-run cache exactly as a fresh context shapes them.
TEST(ShaperCaches, CachedRunsEqualFreshOnes) {
  Engine warm;
  const FamilyId dv = warm.file(kDejaVu), arabic = warm.file(kNotoArabic), emoji = warm.file(kEmoji);
  warm.fonts.set_generic(GenericFamily::Emoji, {emoji});
  const char* texts[] = {
      "office \u0645\u0631\u062d\u0628\u0627 fine",
      "\u0645\u0631\u062d\u0628\u0627",
      "\u0645\u0631\u062d\u0628\u0627 office",
      "x\u0645\u0631\u062d\u0628\u0627\u0640 fine office",
      "fine \U0001F600 office \U0001F1EF\U0001F1F5",
      "office \u0645\u0631\u062d\u0628\u0627 fine",
      "e\u0301t\u00e9 office",
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* t : texts) {
      Engine fresh;
      // The style below uses family ids from the warm engine in both engines, so the fresh one has
      // to register the same files in the same order.
      fresh.file(kDejaVu), fresh.file(kNotoArabic);
      fresh.fonts.set_generic(GenericFamily::Emoji, {fresh.file(kEmoji)});
      ResolvedStyle s;
      s.families = {dv, arabic};
      const ShapedLayout a = warm.shape_styles(t, {s});
      const ShapedLayout b = fresh.shape_styles(t, {s});
      EXPECT_EQ(records_of(a), records_of(b)) << t;
      EXPECT_EQ(dump_shaped_runs(a, warm.fonts), dump_shaped_runs(b, fresh.fonts)) << t;
    }
  }
  // Without entries in the shaped-run cache, the comparisons above would say nothing about cached
  // runs.
  EXPECT_GT(warm.ctx.shaping->runs.entries(), 0u);
}

// A long text whose items recur beside the same neighbours: items met again within the layout
// and in the next ones, past a generation's budget, come out as a layout without the cache
// (of more styles than the cache takes, all characters in the first) makes them.
TEST(ShaperCaches, ItemsRecurringWithinALongLayoutEqualUncachedOnes) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu), arabic = e.file(kNotoArabic);
  e.fonts.set_generic(GenericFamily::Emoji, {e.file(kEmoji)});
  // The generator is seeded inside the lambda, so a word list and a size always give the same
  // text. Whole words are added until the size is reached, so it may be passed by part of a word.
  auto text_of = [](std::vector<const char*> words, size_t bytes) {
    std::mt19937 rng(3);
    std::string text;
    while (text.size() < bytes) {
      if (!text.empty()) text += ' ';
      text += words[rng() % words.size()];
    }
    return text;
  };
  // Arabic with marks gives clusters of several glyphs.
  const std::string small =
      text_of({"office", "\u0645\u0631\u062d\u0628\u0627", "\U0001F600", "\u0628\u064e\u0627"}, 3000);
  const std::string long_text = text_of({"fine", "\u0628\u0627\u0644\u0639\u0627\u0644\u0645", "x-ray",
                                         "\u0645\u064e\u0631\u0652\u062d\u064e\u0628\u064b\u0627",
                                         "\u05e9\u05dc\u05d5\u05dd", "e\u0301t\u00e9"},
                                        ShapedRunCache::kGenerationChars * 3 / 2);
  ResolvedStyle s;
  s.families = {dv, arabic};
  const std::vector<ResolvedStyle> uncached(ShapedRunCache::kLayoutStyles + 1, s);
  // The long text's items are kept after the small one's, met again within it, and again in
  // the next layouts.
  for (const std::string& t : {small, long_text, long_text, long_text + " fine", small}) {
    // Both layouts come from the same engine, with the same fonts and family ids; the number of
    // styles passed is what sends the second one around the shaped-run cache.
    const ShapedLayout a = e.shape_styles(t, {s});
    const ShapedLayout b = e.shape_styles(t, uncached);
    EXPECT_EQ(records_of(a), records_of(b)) << t.size();
  }
  EXPECT_GT(e.ctx.shaping->runs.entries(), 0u);
}

// Latin and Hebrew items are kept without their neighbours, and Arabic ones beside a space with
// that space alone: each met beside characters a shaper could read (joining letters, joiners,
// marks, digits, the start of a ligature, an emoji), and beyond a space beside them, comes out of
// the cache as a layout without the cache shapes it in that place. An Arabic word right after a
// tatweel of another item, or after a mark after one, joins it: such neighbours stay in its key.
TEST(ShaperCaches, ItemsBesideOtherNeighboursEqualUncachedOnes) {
  Engine e;
  const FamilyId dv = e.file(kDejaVu), arabic = e.file(kNotoArabic);
  e.fonts.set_generic(GenericFamily::Emoji, {e.file(kEmoji)});
  const char* words[] = {"office", "fine", "\u05e9\u05dc\u05d5\u05dd", "\u05d1\u05bc\u05d0", "\u0628\u0627"};
  const char* neighbours[] = {"",  " ", "\u0628", "\u0640", "\u0640\u064e", "\u064e", "\u200d", "\u0301",
                              "7", "f", "\u05d0", "\U0001F600"};
  // Each word beside each pair of neighbours, once after the last and once between Latin letters,
  // which keep a neutral neighbour out of the word's item.
  std::string text;
  // Five words with 12 neighbours on each side make 5 * 12 * 12 = 720 combinations, each written
  // in two settings, so the text holds 1440 placements.
  for (const char* w : words) {
    for (const char* before : neighbours) {
      for (const char* after : neighbours) {
        text += std::string(before) + w + after + " ";
        text += std::string("x ") + before + w + after + " x ";
      }
    }
  }
  ResolvedStyle s;
  s.families = {dv, arabic};
  const std::vector<ResolvedStyle> uncached(ShapedRunCache::kLayoutStyles + 1, s);
  // The second pass lays out the same text in a context that has already seen all of it.
  for (int pass = 0; pass < 2; ++pass) {
    const ShapedLayout a = e.shape_styles(text, {s});
    const ShapedLayout b = e.shape_styles(text, uncached);
    EXPECT_EQ(records_of(a), records_of(b)) << pass;
  }
}

// Collects what records_of leaves out, the run styles and the order, level and kind of the layout
// items. A change of line height shows up here and not in the glyph records.
std::vector<float> styles_of(const ShapedLayout& l) {
  std::vector<float> out;
  for (const RunStyle& s : l.run_styles) {
    for (float v : {s.ascent, s.descent, s.baseline, s.below, s.line_height, s.weight, float(s.metrics_valid)}) {
      out.push_back(v);
    }
  }
  for (const LayoutItem& i : l.items) out.push_back(float(i.index)), out.push_back(i.level), out.push_back(i.kind);
  return out;
}

// A layout of the input laid out just before comes out whole as a fresh context makes it, and
// any change of text, style or direction after it is laid out anew.
TEST(ShaperCaches, LayoutsMadeAgainEqualFreshOnes) {
  struct Step {
    const char* text;
    float size;
    float line_height;
    uint8_t base;
  };
  const char* mixed = "office \u0645\u0631\u062d\u0628\u0627 fine \U0001F600";
  // Repeated rows ask for the layout just made; the rows between them change one thing at a time,
  // first the size, then the line height, then the direction. Near the end another text comes in
  // between, so the mixed text returns when it is no longer the latest input.
  const Step steps[] = {{mixed, 16, 1, 0},           {mixed, 16, 1, 0},  {mixed, 16, 1, 0}, {mixed, 20, 1, 0},
                        {mixed, 20, 1, 0},           {mixed, 20, 1, 0},  {mixed, 20, 2, 0}, {mixed, 20, 2, 0},
                        {mixed, 20, 2, 1},           {mixed, 20, 2, 1},  {"fine", 16, 1, 0}, {mixed, 16, 1, 0},
                        {mixed, 16, 1, 0}};
  Engine warm;
  const FamilyId dv = warm.file(kDejaVu), arabic = warm.file(kNotoArabic);
  warm.fonts.set_generic(GenericFamily::Emoji, {warm.file(kEmoji)});
  for (const Step& step : steps) {
    Engine fresh;
    fresh.file(kDejaVu), fresh.file(kNotoArabic);
    fresh.fonts.set_generic(GenericFamily::Emoji, {fresh.file(kEmoji)});
    ResolvedStyle s;
    s.families = {dv, arabic};
    s.font_size = step.size;
    s.line_height.kind = LineHeightKind::MetricsRelative;
    s.line_height.value = step.line_height;
    const ShapedLayout a = warm.shape_styles(step.text, {s}, {}, step.base);
    const ShapedLayout b = fresh.shape_styles(step.text, {s}, {}, step.base);
    EXPECT_EQ(records_of(a), records_of(b)) << step.text << " " << step.size;
    EXPECT_EQ(styles_of(a), styles_of(b)) << step.text << " " << step.size;
  }
}

// Typing into a long text: each edit (at the end, in the middle, at the start; adding,
// deleting, replacing; now and then a second style or the other direction) is laid out by the
// context that laid out the text before it, from the items the edit left alone, and must come
// out as a fresh context makes it.
TEST(ShaperCaches, EditedLayoutsEqualFreshOnes) {
  Engine warm;
  const FamilyId dv = warm.file(kDejaVu), arabic = warm.file(kNotoArabic);
  warm.fonts.set_generic(GenericFamily::Emoji, {warm.file(kEmoji)});
  const std::vector<std::string> words = {"office", "fine", "x-ray", "(test)", "\u0645\u0631\u062d\u0628\u0627",
                                          "\u05e9\u05dc\u05d5\u05dd", "\U0001F600", "e\u0301t\u00e9", "2024",
                                          "\u0628\u064e\u0627", "\n", "\u0661\u0662"};
  std::mt19937 rng(9);
  auto phrase = [&](int count) {
    std::string t;
    for (int i = 0; i < count; ++i) t += (i ? " " : "") + words[rng() % words.size()];
    return t;
  };
  ResolvedStyle plain, big;
  plain.families = big.families = {dv, arabic};
  big.font_size = 20;
  std::string text = phrase(120);
  // Steps 0 to 2 edit at the end, 3 to 5 at the middle byte, 6 to 8 at byte 3, and then it starts
  // over.
  for (int step = 0; step < 60; ++step) {
    // Three edits in a row at one place, as typing makes them.
    const size_t at = step / 3 % 3 == 0 ? text.size() : step / 3 % 3 == 1 ? text.size() / 2 : 3;
    // An erase or a replacement starts at least 8 bytes before the end, so that there is something
    // to remove: at the end of 100 bytes it starts at 92. The subtraction is unsigned and needs a
    // text of 8 bytes or more.
    switch (rng() % 3) {
      case 0: text.insert(at, " " + phrase(1)); break;
      case 1: text.erase(std::min(at, text.size() - 8), 4); break;
      default: text.replace(std::min(at, text.size() - 8), 3, phrase(1)); break;
    }
    // Whole characters only: an erase may have cut one.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xc0) == 0x80) text.pop_back();
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      // Stepping back after an erase makes the loop look at the byte that moved into the gap. At
      // index 0 the unsigned counter wraps and the loop's increment brings it back to 0.
      if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80))
        text.erase(i--, 1);
    }
    const uint8_t base = step % 10 == 9 ? 2 : 0;
    std::vector<ResolvedStyle> styles = {plain};
    std::vector<uint32_t> per_char;
    if (step % 7 == 6) {
      styles.push_back(big);
      // The analysis runs here only to count characters, which the byte length doesn't tell;
      // shaping analyses the text again.
      per_char.assign(warm.analyze(text, base).chars.size(), 0);
      // Up to 20 characters, starting a third of the way in, take the bigger style: of 300
      // characters, 100 to 119.
      for (size_t k = per_char.size() / 3; k < per_char.size() / 3 + 20 && k < per_char.size(); ++k) per_char[k] = 1;
    }
    Engine fresh;
    fresh.file(kDejaVu), fresh.file(kNotoArabic);
    fresh.fonts.set_generic(GenericFamily::Emoji, {fresh.file(kEmoji)});
    const ShapedLayout a = warm.shape_styles(text, styles, per_char, base);
    const ShapedLayout b = fresh.shape_styles(text, styles, per_char, base);
    // The readable dump is compared first, since a difference in the raw records would be hard to
    // make out in a failure message.
    ASSERT_EQ(dump_shaped_runs(a, warm.fonts), dump_shaped_runs(b, fresh.fonts)) << "step " << step;
    ASSERT_EQ(records_of(a), records_of(b)) << "step " << step << ": " << text;
    ASSERT_EQ(styles_of(a), styles_of(b)) << "step " << step;
  }
}

TEST(ShaperCaches, HitsRefreshEntries) {
  LruCache<int, int> c(16);
  int builds = 0;
  // The comma expression counts a build and then returns the key as the value, so the function
  // runs only when the key is missing.
  auto get = [&](int k) { return c.get_or_insert(k, [&] { return ++builds, k; }); };
  for (int round = 0; round < 3; ++round) {
    // 48 different keys pass through 16 places, while 100 and 200 are asked for before each of
    // them. The cache is full once 13 is in; key 14 then pushes out 0, not 100 or 200, because
    // each hit makes its entry the newest again. If hits didn't count, both would be the oldest
    // and leave first.
    for (int k = 0; k < 16; ++k) {
      get(100);
      get(200);
      get(k + round * 16);
    }
  }
  EXPECT_TRUE(c.contains(100));
  EXPECT_TRUE(c.contains(200));
}

}  // namespace
}  // namespace text_engine::shaping_test
