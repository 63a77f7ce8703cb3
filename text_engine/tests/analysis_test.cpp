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
#include "text_engine/tests/segmenter_fixture.h"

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

}  // namespace
}  // namespace text_engine::analysis_test
