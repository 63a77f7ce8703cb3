// System font fallback over this machine's fonts (fonts-noto-core, fonts-noto-cjk,
// fonts-noto-color-emoji and fonts-dejavu-core, installed by the set-up).
#include <gtest/gtest.h>

#include <string>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn/src/text/emoji_ranges.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/system_fonts.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::text_fallback_test {
namespace {

using testing::inter_state;

// The family of the face that shapes the run holding byte `at`.
std::string family_at(const TextState& s, const TextLayout& l, uint64_t at) {
  // A run's font carries no family name here, so it is matched back to the collection by blob id
  // and face index. The index matters because one blob can hold several faces, as a .ttc does. A
  // byte outside each run, or a font the collection does not hold, gives "", which makes a
  // comparison with a family name fail.
  for (const auto& run : l->data.runs) {
    if (at < run.byte_start || at >= run.byte_end) continue;
    const auto& font = l->data.fonts.at(run.font);
    for (size_t f = 0; f < s.collection.face_count(); ++f) {
      const auto& face = s.collection.face(uint32_t(f));
      if (face.blob->id == font.blob->id && face.index == font.index) {
        return std::string(s.collection.family_name(face.family));
      }
    }
  }
  return "";
}

TEST(TextFallback, AsciiLoadsNothing) {
  TextState s = inter_state();
  // Both counts are taken after the built-in faces are registered, so any change seen later comes
  // from the layout alone.
  const uint64_t version = s.collection.version();
  const size_t files = s.registered_files.size();
  build_text_layout(s, TextLayoutRequest{.text = "plain ASCII, tabs\tand all ~!@#"});
  EXPECT_EQ(s.collection.version(), version);
  EXPECT_EQ(s.registered_files.size(), files);
  EXPECT_EQ(s.fallback.script_bits, 0);
}

TEST(TextFallback, HebrewLoadsOnce) {
  TextState s = inter_state();
  // "shalom " is 7 ASCII bytes, so byte 7 below is the first byte of the first Hebrew letter and
  // byte 0 lies in the Latin part.
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = "shalom שלום"});
  EXPECT_EQ(s.fallback.script_bits & 1, 1);
  const auto hebr = s.collection.fallbacks_exact(text_engine::tag('H', 'e', 'b', 'r'), "");
  ASSERT_FALSE(hebr.empty());
  const auto latn = s.collection.fallbacks_exact(text_engine::tag('L', 'a', 't', 'n'), "");
  EXPECT_NE(std::find(latn.begin(), latn.end(), hebr[0]), latn.end()) << "Hebrew follows Latin too";
  EXPECT_EQ(family_at(s, l, 7), "Noto Sans Hebrew");
  EXPECT_EQ(family_at(s, l, 0), "Inter");
  ASSERT_TRUE(s.fallback.hebrew_arabic_mono);

  const uint64_t version = s.collection.version();
  const size_t files = s.registered_files.size();
  // Different words in the same script: the load is remembered for the script, not for the text,
  // so neither the version nor the file count may move.
  TextLayout again = build_text_layout(s, TextLayoutRequest{.text = "עוד טקסט"});
  EXPECT_EQ(s.collection.version(), version);
  EXPECT_EQ(s.registered_files.size(), files);
  EXPECT_EQ(family_at(s, again, 0), "Noto Sans Hebrew");
}

TEST(TextFallback, HanTakesItsLocalesFamily) {
  struct Case {
    std::string text;
    uint64_t han;  // a byte of a Han character
    const char* family;
  };
  // Offsets count UTF-8 bytes. Three hangul syllables take 9 bytes and the space one, so the Han
  // text starts at 10; two bopomofo letters take 6, so it starts at 7.
  const Case cases[] = {
      {"漢字とかな", 0, "Noto Sans CJK JP"},    // kana decides ja
      {"한국어 漢字", 10, "Noto Sans CJK KR"},  // hangul decides ko
      {"ㄅㄆ 漢字", 7, "Noto Sans CJK TC"},     // bopomofo decides zh-TW
      {"漢字", 0, "Noto Sans CJK SC"},          // Han alone is zh-CN
  };
  for (const Case& c : cases) {
    // Each case needs a fresh state, as families and fallback lists loaded for one text would
    // remain for the next.
    TextState s = inter_state();
    TextLayout l = build_text_layout(s, TextLayoutRequest{.text = c.text});
    EXPECT_EQ(family_at(s, l, c.han), c.family) << c.text;
    EXPECT_FALSE(s.fallback.cjk_marker.empty());
  }
}

TEST(TextFallback, CjkLoadsOnceAndOnlyWhatCovers) {
  TextState s = inter_state();
  build_text_layout(s, TextLayoutRequest{.text = "漢字"});
  size_t cjk_files = 0;
  // The comparison adds 0 or 1 for each registered path, so this counts files and not families.
  for (const auto& [path, ids] : s.registered_files) cjk_files += path.find("CJK") != std::string::npos;
  EXPECT_GE(cjk_files, 1u);
  EXPECT_LE(cjk_files, 2u) << "the best-ranked family covers Han: nothing further is mapped";
  const uint64_t version = s.collection.version();
  // Han, kana and hangul together: the load made for Han alone has to serve them all without
  // another registration.
  build_text_layout(s, TextLayoutRequest{.text = "鬱蒼とした森 불고기"});
  EXPECT_EQ(s.collection.version(), version);
}

TEST(TextFallback, EmojiThroughNotoColorEmoji) {
  TextState s = inter_state();
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = "hi 😀"});
  ASSERT_TRUE(s.fallback.emoji_family);
  EXPECT_EQ(*s.fallback.emoji_family, "Noto Color Emoji");
  // U+FE0F is the selector that asks for emoji presentation. It is entered as attempted although
  // the text holds only the bare emoji.
  EXPECT_TRUE(s.fallback.attempted.count(0xfe0f));
  EXPECT_EQ(family_at(s, l, 3), "Noto Color Emoji");
  EXPECT_EQ(family_at(s, l, 0), "Inter");
}

TEST(EmojiRanges, Graphemes) {
  EXPECT_TRUE(is_emoji_grapheme("😀"));
  EXPECT_FALSE(is_emoji_grapheme("😀\uFE0E")) << "text presentation";
  // A digit followed by the combining keycap counts as emoji even without U+FE0F between them.
  EXPECT_TRUE(is_emoji_grapheme("1\u20E3"));
  EXPECT_TRUE(is_emoji_grapheme("\u263A\uFE0F"));
  // U+263A is shown as text by default, so it counts only with the selector after it.
  EXPECT_FALSE(is_emoji_grapheme("\u263A"));
  EXPECT_TRUE(is_emoji_grapheme("🇩🇪"));
  EXPECT_FALSE(is_emoji_grapheme("a"));
  // By bytes: "a" is 0, the two emoji 1 to 9, the two bold letters 10 to 18 and the last letter 21
  // to 24. The plain "x" is not marked and the spaces part the ranges, which leaves three.
  const std::vector<MarkedRange> r = mark_emoji_math_ranges("a😀😀 𝐀𝐁 x ℝ");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].kind, MarkedKind::Emoji);
  EXPECT_EQ(r[0].start, 1u);
  EXPECT_EQ(r[0].end, 9u) << "touching emoji merge";
  EXPECT_EQ(r[1].kind, MarkedKind::Mathematical);
  EXPECT_EQ(r[1].end - r[1].start, 8u);
  EXPECT_EQ(r[2].kind, MarkedKind::Mathematical);
}

}  // namespace
}  // namespace zarn::text_fallback_test
