#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "text_engine/src/analysis.h"
#include "text_engine/src/break_overrides.h"
#include "text_engine/tests/segmenter_fixture.h"
#include "zarn-base/src/unicode_text.h"

namespace text_engine::analysis_test {
namespace {

using testing::conformance_case;
using testing::segmenter_boundaries;
using testing::utf8_of;

// Characters whose word starts the analysis takes from the dictionary rules, not the segmenter.
bool dictionary_char(uint32_t cp) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode sc = uscript_getScript(UChar32(cp), &err);
  return u_getIntPropertyValue(UChar32(cp), UCHAR_LINE_BREAK) == U_LB_COMPLEX_CONTEXT || sc == USCRIPT_HAN ||
         sc == USCRIPT_HIRAGANA;
}

struct Segmenters {
  std::unique_ptr<icu::BreakIterator> word, grapheme;
  Segmenters() {
    UErrorCode err = U_ZERO_ERROR;
    word.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err));
    grapheme.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  }
};

// Word and grapheme starts as the analysis marks them against the segmenters run over the
// whole text; returns a description of the first difference, empty when none.
std::string compare(Segmenters& seg, BidiScratch& bidi, const std::vector<uint32_t>& cps) {
  for (uint32_t c : cps) {
    if (dictionary_char(c)) return {};
  }
  TextAnalysis an;
  analyze_text(bidi, utf8_of(cps), AnalysisInput{}, an);
  const std::vector<uint8_t> words = segmenter_boundaries(*seg.word, cps), graphemes = segmenter_boundaries(*seg.grapheme, cps);
  for (size_t k = 0; k < cps.size(); ++k) {
    const bool word = an.props[k].flags & kWordStart, grapheme = an.props[k].flags & kGraphemeStart;
    if (word != bool(words[k]) || grapheme != bool(graphemes[k])) {
      std::ostringstream o;
      o << "at character " << k << " of";
      for (uint32_t c : cps) o << ' ' << std::hex << c;
      o << ": word start " << word << " against " << int(words[k]) << ", grapheme start " << grapheme
        << " against " << int(graphemes[k]);
      return o.str();
    }
  }
  return {};
}

// The analysis settles most boundaries from the two characters beside them and asks the
// segmenter only between settled breaks: the result must be the segmenter's own over the whole
// text, for the cases of the conformance files and for mixed texts of every ASCII character.
TEST(Analysis, WordAndGraphemeStartsAreTheSegmentersOwn) {
  Segmenters seg;
  ASSERT_TRUE(seg.word && seg.grapheme);
  BidiScratch bidi;
  size_t cases = 0;
  for (const char* path : {"/usr/share/unicode/auxiliary/WordBreakTest.txt",
                           "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt"}) {
    std::ifstream in(path);
    ASSERT_TRUE(in) << "the unicode-data package provides " << path;
    std::string line;
    while (std::getline(in, line)) {
      const std::vector<uint32_t> cps = conformance_case(line);
      if (cps.empty()) continue;
      ++cases;
      const std::string diff = compare(seg, bidi, cps);
      EXPECT_TRUE(diff.empty()) << diff;
    }
  }
  EXPECT_GT(cases, 1000u);

  std::vector<uint32_t> alphabet = {0x09, 0x0a, 0x0d, 0x0b, 0x0c, 0x85, 0xa0, 0xe9, 0x301, 0x5d0, 0x5d1, 0x627,
                                    0x200d, 0xfe0f, 0x1f600, 0x1f1ef, 0x1f1f5, 0x3000, 0x2019, 0xff0e,
                                    0x3b1, 0x5f3, 0x661, 0x6f4, 0x64b, 0xad, 0x30ab, 0x2060, 0xfb1e, 0xe01};
  for (uint32_t c = 0x20; c < 0x7f; ++c) alphabet.push_back(c);
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint32_t> cps(1 + rng() % 12);
    // Mostly ASCII, as the fast paths are.
    for (uint32_t& c : cps) c = rng() % 4 ? 0x20 + rng() % 0x5f : alphabet[rng() % alphabet.size()];
    const std::string diff = compare(seg, bidi, cps);
    ASSERT_TRUE(diff.empty()) << diff;
  }
}

// A long text repeats its words, and the analysis reads again what the segmenters found the
// first time a stretch came: every repetition must still be the segmenters' own over the whole
// text, line breaks included.
TEST(Analysis, RepeatedStretchesBreakAsTheSegmentersDo) {
  const std::vector<std::string> words = {"x-ray", "(test)", "e\u0301t\u00e9", "flag\U0001F1EF\U0001F1F5",
                                          "emoji\U0001F600", "a\u200db", "1.5", "$5", "«x»", "the", "שלום", "مرحبا"};
  std::mt19937 rng(3);
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    if (i) text += rng() % 6 ? " " : "  ";
    text += words[rng() % words.size()];
  }
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < text.size();) cps.push_back(uint32_t(zarn::utf8_next(text, i)));
  Segmenters seg;
  BidiScratch bidi;
  const std::string diff = compare(seg, bidi, cps);
  EXPECT_TRUE(diff.empty()) << diff;

  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> line(icu::BreakIterator::createLineInstance(icu::Locale("en"), err));
  ASSERT_TRUE(line);
  const std::vector<uint8_t> breaks = segmenter_boundaries(*line, cps);
  TextAnalysis an;
  analyze_text(bidi, text, AnalysisInput{}, an);
  ASSERT_EQ(an.props.size(), cps.size());
  for (size_t k = 1; k < cps.size(); ++k) {
    ASSERT_EQ(bool(an.props[k].flags & kLineBreakBefore), bool(breaks[k])) << "at character " << k;
  }
}

// An analysis kept from the text before and given the text edited must be the one a fresh
// analysis of the edited text makes: every flag, level and the paragraph level. The texts mix
// words of several scripts, numbers, brackets (some left open), spaces, line ends and now and
// then a formatting character; the edits append, insert, delete and replace near the end and in
// the middle, and the inputs vary the base direction, the space breaks and the override.
TEST(Analysis, AnEditedTextAnalysesAsAFreshOne) {
  const std::vector<std::string> words = {"the", "quick", "brown", "fox", "2024", "x-ray", "(test)", "[a", "b]",
                                          "שלום", "עולם", "مرحبا", "١٢٣", "naïve", "café", "emoji😀", "flag🇯🇵",
                                          "e\u0301t", "\n",
                                          "$5", "1.5", "(", ")", "«x»", "ﬁne", "漢字", "…"};
  const std::vector<std::string> formats = {"a\u200db", "\u202bab\u202c", "\u2067x\u2069"};
  std::mt19937 rng(5);
  bool with_formats = false;
  auto sentence = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
      if (i) s += rng() % 8 ? " " : "  ";
      s += with_formats && rng() % 10 == 0 ? formats[rng() % formats.size()] : words[rng() % words.size()];
    }
    return s;
  };
  BidiScratch bidi;
  for (int round = 0; round < 3000; ++round) {
    AnalysisInput input;
    with_formats = round % 5 == 0;
    input.base_direction = uint8_t(rng() % 3);
    if (rng() % 4 == 0) input.override = ascii_break_override;
    const std::string before = sentence(5 + int(rng() % 60));
    if (rng() % 5 == 0) input.space_breaks.push_back({0, before.size() / 2});
    std::string after = before;
    const size_t at = rng() % 2 ? after.size() - std::min<size_t>(after.size(), rng() % 12) : rng() % after.size();
    // Cut to a character boundary: the edits are whole characters.
    size_t cut = at;
    while (cut > 0 && (static_cast<unsigned char>(after[cut]) & 0xc0) == 0x80) --cut;
    switch (rng() % 4) {
      case 0: after += " " + sentence(1 + int(rng() % 3)); break;
      case 1: after.insert(cut, sentence(1) + " "); break;
      case 2: after.erase(cut, 1 + rng() % 6); break;
      default: after.replace(cut, std::min<size_t>(3, after.size() - cut), sentence(1)); break;
    }
    // Erasing bytes may cut a character: the edited text may hold broken UTF-8, as typed text
    // never does but a paste may.
    TextAnalysis kept;
    analyze_text(bidi, before, input, kept);
    analyze_text(bidi, after, input, kept);
    TextAnalysis fresh;
    analyze_text(bidi, after, input, fresh);
    ASSERT_EQ(kept.props.size(), fresh.props.size()) << after;
    for (size_t k = 0; k < fresh.props.size(); ++k) {
      ASSERT_EQ(kept.props[k].flags, fresh.props[k].flags) << "character " << k << " of \"" << after << "\"";
      ASSERT_EQ(kept.props[k].script, fresh.props[k].script) << "character " << k << " of \"" << after << "\"";
    }
    ASSERT_EQ(kept.levels, fresh.levels) << "\"" << before << "\" → \"" << after << "\"";
    ASSERT_EQ(kept.paragraph_level, fresh.paragraph_level) << after;
    ASSERT_EQ(kept.chars, fresh.chars);
    ASSERT_EQ(kept.offsets, fresh.offsets);
  }
}

}  // namespace
}  // namespace text_engine::analysis_test
