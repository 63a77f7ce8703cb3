/*
 * Splits the text into graphemes and tests each one as emoji first; only the others are searched
 * for mathematical characters. Emoji are therefore marked as whole graphemes, mathematical ranges
 * character by character. Ranges come out in ascending byte order without overlap, which lets
 * merging look at the last one alone.
 */
#include "zarn/src/text/emoji_ranges.h"

#include <unicode/uchar.h>

#include "text_engine/src/graphemes.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {

namespace {

bool in(char32_t c, char32_t a, char32_t b) { return c >= a && c <= b; }

void extend_or_add(std::vector<MarkedRange>& out, uint64_t start, uint64_t end, MarkedKind kind) {
  if (!out.empty() && out.back().kind == kind && out.back().end == start) {
    out.back().end = end;
  } else {
    out.push_back(MarkedRange{start, end, kind});
  }
}

}  // namespace

bool is_emoji_grapheme(std::string_view g) {
  bool forced = false;
  for (size_t i = 0; i < g.size();) {
    const char32_t c = utf8_next(g, i);
    // Returns at once, so it overrides a forcing character seen earlier in the grapheme.
    if (c == 0xfe0e) return false;
    if (c == 0xfe0f || c == 0x20e3 || in(c, 0x1f1e6, 0x1f1ff) || in(c, 0x1f3fb, 0x1f3ff) || in(c, 0xe0020, 0xe007f)) {
      forced = true;
    }
  }
  if (forced) return true;
  if (g.empty()) return false;
  size_t i = 0;
  return u_hasBinaryProperty(UChar32(utf8_next(g, i)), UCHAR_EMOJI_PRESENTATION);
}

bool is_mathematical_char(char32_t c) {
  // The mathematical block leaves gaps for letters encoded earlier among the letterlike symbols:
  // italic h is U+210E, not U+1D455.
  return in(c, 0x1d400, 0x1d7ff) || c == 0x2102 || c == 0x2115 || c == 0x2124 || c == 0x2128 || in(c, 0x210a, 0x2113) ||
         in(c, 0x2119, 0x211d) || in(c, 0x212c, 0x212d) || in(c, 0x212f, 0x2131) || in(c, 0x2133, 0x2134) ||
         in(c, 0x2145, 0x2149);
}

std::vector<MarkedRange> mark_emoji_math_ranges(std::string_view text) {
  std::vector<MarkedRange> out;
  const std::vector<uint32_t> starts = text_engine::grapheme_starts(text);
  for (size_t k = 0; k < starts.size(); ++k) {
    const uint64_t gs = starts[k], ge = k + 1 < starts.size() ? starts[k + 1] : text.size();
    const std::string_view g = text.substr(gs, ge - gs);
    if (is_emoji_grapheme(g)) {
      extend_or_add(out, gs, ge, MarkedKind::Emoji);
      continue;
    }
    for (size_t i = 0; i < g.size();) {
      const size_t at = i;
      // `i` has moved past the character by the time the range is added. Two adjacent 4-byte
      // letters give [0,4), then [0,8); a space between them gives [0,4) and [5,9).
      if (is_mathematical_char(utf8_next(g, i))) extend_or_add(out, gs + at, gs + i, MarkedKind::Mathematical);
    }
  }
  return out;
}

}  // namespace zarn
