#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <fstream>
#include <random>
#include <sstream>

#include "text_engine/src/bidi.h"

namespace text_engine::bidi_test {
namespace {

// Direction of the conformance file (0 LTR, 1 RTL, 2 auto) as the engine's base direction.
uint8_t base_of(int file_dir) { return file_dir == 0 ? 1 : file_dir == 1 ? 2 : 0; }

std::vector<uint8_t> resolve(BidiScratch& s, const std::vector<uint32_t>& cps, uint8_t base) {
  s.clear();
  for (uint32_t c : cps) bidi_collect(s, c);
  resolve_bidi(s, base);
  return s.levels;
}

// Every case of BidiCharacterTest.txt, except one rule: the engine treats a text as one
// paragraph, so cases with a paragraph separator (class B) before their last character,
// which the file resolves as several paragraphs, are left out.
TEST(Bidi, ConformanceFile) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  ASSERT_TRUE(in) << "the unicode-data package provides the conformance file";
  BidiScratch s;
  std::string line;
  size_t cases = 0, skipped = 0, failed = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, ';')) f.push_back(part);
    ASSERT_GE(f.size(), 4u);
    std::vector<uint32_t> cps;
    std::stringstream cs(f[0]);
    std::string hex;
    while (cs >> hex) cps.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
    bool several = false;
    for (size_t i = 0; i + 1 < cps.size(); ++i) several |= bidi_class_of(cps[i]) == BidiClass::B;
    if (several) {
      ++skipped;
      continue;
    }
    ++cases;
    std::vector<uint8_t> levels = resolve(s, cps, base_of(std::stoi(f[1])));
    bool ok = s.paragraph_level == std::stoi(f[2]);
    std::stringstream ls(f[3]);
    std::string lv;
    for (size_t i = 0; ls >> lv; ++i) {
      if (lv == "x") continue;
      ok = ok && i < levels.size() && levels[i] == std::stoi(lv);
    }
    if (!ok && ++failed <= 10) ADD_FAILURE() << line;
  }
  EXPECT_EQ(failed, 0u) << "of " << cases << " cases";
  EXPECT_GT(cases, 90000u);
  EXPECT_LT(skipped, cases / 100);
}

TEST(Bidi, AgainstIcuOnRandomMixedStrings) {
  // Characters of every class but B, BMP only so that UTF-16 indexes are character indexes.
  const uint32_t pool[] = {'a',    'Z',    0x05d0, 0x05d1, 0x0627, 0x0628, '1',    '9',    0x0661, 0x06f1,
                           '+',    '-',    '$',    '%',    ',',    '.',    ':',    0x0300, 0x0301, ' ',
                           0x2003, '!',    '"',    '(',    ')',    '[',    ']',    0x2329, 0x3009, '\t',
                           0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069, 0x200b};
  std::mt19937 rng(12345);
  BidiScratch s;
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* icu = ubidi_open();
  for (int iter = 0; iter < 20000; ++iter) {
    const size_t len = 1 + rng() % 24;
    std::vector<uint32_t> cps;
    std::u16string u16;
    for (size_t i = 0; i < len; ++i) cps.push_back(pool[rng() % std::size(pool)]);
    // ICU does not give a combining mark that follows a paired bracket the bracket's new
    // class (the conformance file covers that rule): such strings are left out.
    bool mark_after_bracket = false;
    for (size_t i = 1; i < len; ++i) {
      const uint32_t p = cps[i - 1];
      mark_after_bracket |= (cps[i] == 0x0300 || cps[i] == 0x0301) &&
                            (p == '(' || p == ')' || p == '[' || p == ']' || p == 0x2329 || p == 0x3009);
    }
    if (mark_after_bracket) continue;
    for (uint32_t c : cps) u16.push_back(char16_t(c));
    const int dir = int(rng() % 3);
    const UBiDiLevel para = dir == 0 ? 0 : dir == 1 ? 1 : UBIDI_DEFAULT_LTR;
    err = U_ZERO_ERROR;
    ubidi_setPara(icu, reinterpret_cast<const UChar*>(u16.data()), int32_t(u16.size()), para, nullptr, &err);
    ASSERT_TRUE(U_SUCCESS(err));
    // ICU shortcuts some levels (text without right-to-left characters, a last run after an
    // unmatched isolate) where the display order stays the same, so the display orders of
    // the characters that survive rule X9 are compared, and the paragraph levels.
    std::vector<int32_t> icu_map(len);
    ubidi_getVisualMap(icu, icu_map.data(), &err);
    ASSERT_TRUE(U_SUCCESS(err));
    std::vector<uint8_t> got = resolve(s, cps, uint8_t(dir == 0 ? 1 : dir == 1 ? 2 : 0));
    ASSERT_EQ(s.paragraph_level, ubidi_getParaLevel(icu));
    std::vector<std::pair<size_t, uint8_t>> ours;
    for (size_t i = 0; i < len; ++i) ours.emplace_back(i, got.empty() ? 0 : got[i]);
    reorder_line_items(std::span(ours), [](const auto& p) { return p.second; });
    auto kept = [&](size_t i) { return !bidi_in(bidi_class_of(cps[i]), kBidiRemoved); };
    std::vector<size_t> mine, theirs;
    for (const auto& p : ours) {
      if (kept(p.first)) mine.push_back(p.first);
    }
    for (int32_t i : icu_map) {
      if (kept(size_t(i))) theirs.push_back(size_t(i));
    }
    if (mine != theirs) {
      std::string hex;
      for (uint32_t c : cps) hex += std::to_string(c) + " ";
      FAIL() << "dir " << dir << " text " << hex;
    }
  }
  ubidi_close(icu);
}

// The paired brackets of ASCII, and the none beyond the Basic Multilingual Plane, answered
// without a property lookup, are the property's.
TEST(Bidi, BracketsAnsweredWithoutLookupAreThePropertys) {
  for (uint32_t cp = 0x10000; cp < 0x110000; ++cp) {
    const int32_t type = u_getIntPropertyValue(UChar32(cp), UCHAR_BIDI_PAIRED_BRACKET_TYPE);
    ASSERT_EQ(type, U_BPT_NONE) << cp;
    ASSERT_EQ(bidi_bracket(cp).type, BidiBracket::kNone) << cp;
  }
  for (uint32_t cp = 0; cp < 0x80; ++cp) {
    const int32_t type = u_getIntPropertyValue(UChar32(cp), UCHAR_BIDI_PAIRED_BRACKET_TYPE);
    const BidiBracket b = bidi_bracket(cp);
    const BidiBracket::Type want = type == U_BPT_OPEN    ? BidiBracket::kOpen
                                   : type == U_BPT_CLOSE ? BidiBracket::kClose
                                                         : BidiBracket::kNone;
    EXPECT_EQ(b.type, want) << cp;
    if (want == BidiBracket::kNone) continue;
    EXPECT_EQ(b.self, cp) << cp;
    EXPECT_EQ(b.paired, uint32_t(u_getBidiPairedBracket(UChar32(cp)))) << cp;
  }
}

TEST(Bidi, EdgeCases) {
  BidiScratch s;
  // Automatic direction: digits are not strong, the Hebrew letters decide.
  resolve(s, {'1', '2', '3', ' ', 0x05d0, 0x05d1}, 0);
  EXPECT_EQ(s.paragraph_level, 1);
  // 126 nested RLEs stop at 125.
  std::vector<uint32_t> deep(126, 0x202b);
  deep.push_back(0x05d0);
  auto levels = resolve(s, deep, 1);
  EXPECT_EQ(levels.back(), 125);
  // A bracket pair whose inside and outside are L, in right-to-left text, takes L.
  levels = resolve(s, {'a', '(', 'b', ')', 'c'}, 2);
  EXPECT_EQ(levels, (std::vector<uint8_t>{2, 2, 2, 2, 2}));
  // U+2329 closed by U+3009.
  levels = resolve(s, {0x05d0, 0x2329, 'b', 0x3009, 'c'}, 2);
  EXPECT_EQ(levels[1], levels[3]);
  // A trailing space, and a tab with the spaces before it, take the paragraph level.
  levels = resolve(s, {0x0627, ' ', '1', ' ', ' ', '\t', 0x0628, ' '}, 1);
  EXPECT_EQ(levels[3], 0);
  EXPECT_EQ(levels[4], 0);
  EXPECT_EQ(levels[5], 0);
  EXPECT_EQ(levels[7], 0);
}

TEST(Bidi, ReorderLine) {
  std::vector<std::pair<char, uint8_t>> items = {{'a', 0}, {'b', 1}, {'c', 1}, {'d', 2}, {'e', 0}};
  reorder_line_items(std::span(items), [](const auto& p) { return p.second; });
  std::string order;
  for (auto& p : items) order.push_back(p.first);
  EXPECT_EQ(order, "adcbe");
}

}  // namespace
}  // namespace text_engine::bidi_test
