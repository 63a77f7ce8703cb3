#pragma once
// What the break tests compare the analysis with: the cases of Unicode's conformance files and
// ICU's segmenters run over a whole text.
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "zarn-base/src/unicode_text.h"

namespace text_engine::testing {

// The code points of one line of a conformance file (…BreakTest.txt), its break marks and
// comment left out; surrogates, which UTF-8 can't carry, are dropped.
inline std::vector<uint32_t> conformance_case(std::string line) {
  line = line.substr(0, line.find('#'));
  std::vector<uint32_t> cps;
  std::stringstream ss(line);
  std::string tok;
  while (ss >> tok) {
    if (tok == "\xc3\xb7" || tok == "\xc3\x97") continue;  // the file's break and no-break marks
    const uint32_t cp = uint32_t(std::stoul(tok, nullptr, 16));
    if (cp < 0xd800 || cp > 0xdfff) cps.push_back(cp);
  }
  return cps;
}

inline std::string utf8_of(const std::vector<uint32_t>& cps) {
  std::string s;
  for (uint32_t c : cps) zarn::append_utf8(s, c);
  return s;
}

// The segmenter's boundaries over the whole text, per character index (one past the last
// included).
inline std::vector<uint8_t> segmenter_boundaries(icu::BreakIterator& it, const std::vector<uint32_t>& cps) {
  icu::UnicodeString u;
  std::vector<uint32_t> unit_to_char;
  for (uint32_t k = 0; k < cps.size(); ++k) {
    u.append(UChar32(cps[k]));
    while (unit_to_char.size() < uint32_t(u.length())) unit_to_char.push_back(k);
  }
  unit_to_char.push_back(uint32_t(cps.size()));
  std::vector<uint8_t> out(cps.size() + 1, 0);
  it.setText(u);
  for (int32_t b = it.first(); b != icu::BreakIterator::DONE; b = it.next()) out[unit_to_char[uint32_t(b)]] = 1;
  return out;
}

}  // namespace text_engine::testing
