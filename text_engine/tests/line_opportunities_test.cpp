#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "text_engine/src/analysis.h"
#include "text_engine/tests/segmenter_fixture.h"

namespace text_engine::line_opportunities_test {
namespace {

bool mandatory(uint32_t c) {
  return c == 0x0a || c == 0x0b || c == 0x0c || c == 0x0d || c == 0x85 || c == 0x2028 || c == 0x2029;
}

struct Case {
  const char* locale;
  uint8_t strictness;  // of the one segment over the whole text; 2 with no segment
  const char* language;
};

// Line break opportunities as the analysis marks them against the segmenter of the same rules
// run over the whole text; a description of the first difference, empty when none. Beside a
// mandatory break the analysis marks none, by design.
std::string compare(icu::BreakIterator& it, const Case& c, BidiScratch& bidi, const std::vector<uint32_t>& cps) {
  const std::string text = testing::utf8_of(cps);
  const std::vector<uint8_t> icu_breaks = testing::segmenter_boundaries(it, cps);

  AnalysisInput in;
  if (c.strictness != 2) in.segments.push_back({0, text.size(), c.language, 0, c.strictness});
  TextAnalysis an;
  analyze_text(bidi, text, in, an);
  for (size_t k = 1; k < cps.size(); ++k) {
    if (mandatory(cps[k]) || mandatory(cps[k - 1])) continue;
    const bool ours = an.props[k].flags & kLineBreakBefore;
    if (ours != bool(icu_breaks[k])) {
      std::ostringstream o;
      o << c.locale << ": at character " << k << " of";
      for (uint32_t cp : cps) o << ' ' << std::hex << cp;
      o << ": break " << ours << " against " << int(icu_breaks[k]);
      return o.str();
    }
  }
  return {};
}

// The analysis settles the boundaries between letters and digits itself and asks the
// segmenter only between settled breaks: the result must be the segmenter's own over the whole
// text, for the conformance cases and for mixed texts of letters, digits, spaces and the rest.
TEST(LineOpportunities, AreTheSegmentersOwnOverTheWholeText) {
  const Case cases[] = {{"en", 2, ""}, {"ja@lb=loose", 0, "ja"}, {"en@lb=normal", 1, "en"}};
  std::vector<uint32_t> alphabet = {0x09, 0xa0,   0xe9,   0x301,  0x5d0,   0x5d1,   0x627,  0x200d, 0xfe0f,
                                    0x1f600, 0x1f1ef, 0x1f1f5, 0x3000, 0x2019, 0xff0e, 0x3b1, 0x5f3, 0x661,
                                    0x6f4, 0x64b, 0xad, 0x30ab, 0x2060, 0xfb1e, 0x3002, 0x4e00, 0x200b, 0x2014,
                                    0x1f3fb, 0x25cc, 0xa9, 0x5be, 0x2024};
  for (uint32_t c = 0x20; c < 0x7f; ++c) alphabet.push_back(c);
  const std::string letters = "aZ09 ";
  BidiScratch bidi;
  for (const Case& c : cases) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale(c.locale), err));
    ASSERT_TRUE(U_SUCCESS(err) && it);
    std::ifstream in("/usr/share/unicode/auxiliary/LineBreakTest.txt");
    ASSERT_TRUE(in) << "the unicode-data package provides LineBreakTest.txt";
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line)) {
      const std::vector<uint32_t> cps = testing::conformance_case(line);
      if (cps.empty()) continue;
      ++lines;
      const std::string diff = compare(*it, c, bidi, cps);
      EXPECT_TRUE(diff.empty()) << diff;
    }
    EXPECT_GT(lines, 1000u);
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
      std::vector<uint32_t> cps(1 + rng() % 16);
      // Mostly letters, digits and single spaces, as the settled boundaries are.
      for (uint32_t& cp : cps) {
        cp = rng() % 3 ? uint32_t(letters[rng() % letters.size()]) : alphabet[rng() % alphabet.size()];
      }
      const std::string diff = compare(*it, c, bidi, cps);
      ASSERT_TRUE(diff.empty()) << diff;
    }
  }
}

}  // namespace
}  // namespace text_engine::line_opportunities_test
