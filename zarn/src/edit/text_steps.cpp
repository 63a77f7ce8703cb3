/*
 * Finds byte offsets in UTF-8 text: cluster boundaries, the start of a Backspace and the ends of
 * lines. The cluster steps snap the offset to a character start, then ask ICU through an iterator
 * built for that one call, and step by code point when it cannot be opened. edit_backspace_start
 * takes the previous cluster and decides whether it goes whole. No state is kept between calls.
 */
#include "zarn/src/edit/text_steps.h"

#include <algorithm>
#include <cstring>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

// A grapheme break iterator over UTF-8 bytes, so its offsets are byte offsets.
struct GraphemeIter {
  UText* ut = nullptr;
  UBreakIterator* bi = nullptr;
  // The text is read in place, not copied, so it must outlive the iterator. ICU calls do nothing
  // once the status has failed, so one check at the end covers them all.
  explicit GraphemeIter(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    bi = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(bi, ut, &status);
    if (U_FAILURE(status)) close();
  }
  ~GraphemeIter() { close(); }
  void close() {
    if (bi) ubrk_close(bi);
    if (ut) utext_close(ut);
    // Nulling both lets the destructor call close again after a failed constructor, and a null
    // `bi` tells callers to fall back.
    bi = nullptr;
    ut = nullptr;
  }
};

uint64_t next_char(std::string_view text, uint64_t p) {
  if (p >= text.size()) return text.size();
  ++p;
  while (p < text.size() && (uint8_t(text[p]) & 0xC0) == 0x80) ++p;
  return p;
}

uint64_t prev_char(std::string_view text, uint64_t p) {
  if (p == 0) return 0;
  --p;
  while (p > 0 && (uint8_t(text[p]) & 0xC0) == 0x80) --p;
  return p;
}

}  // namespace

// In the two-byte "é", 1 moves back to 0, 2 (the end) stays, and 9 becomes 2.
uint64_t edit_snap(std::string_view text, uint64_t p) {
  p = std::min<uint64_t>(p, text.size());
  while (p > 0 && p < text.size() && (uint8_t(text[p]) & 0xC0) == 0x80) --p;
  return p;
}

uint64_t edit_grapheme_next(std::string_view text, uint64_t p) {
  p = edit_snap(text, p);
  if (p >= text.size()) return text.size();
  GraphemeIter it(text);
  if (!it.bi) return next_char(text, p);
  const int32_t n = ubrk_following(it.bi, int32_t(p));
  return n == UBRK_DONE ? text.size() : uint64_t(n);
}

uint64_t edit_grapheme_prev(std::string_view text, uint64_t p) {
  p = edit_snap(text, p);
  if (p == 0) return 0;
  GraphemeIter it(text);
  if (!it.bi) return prev_char(text, p);
  const int32_t n = ubrk_preceding(it.bi, int32_t(p));
  return n == UBRK_DONE ? 0 : uint64_t(n);
}

uint64_t edit_backspace_start(std::string_view text, uint64_t p) {
  p = edit_snap(text, p);
  // At p = 0 the cluster is empty, the loop does not run and prev_char returns 0.
  const uint64_t g = edit_grapheme_prev(text, p);
  const std::string_view cluster = text.substr(g, p - g);
  if (cluster == "\r\n") return g;
  bool joiner = false, pictographic = false;
  for (size_t i = 0; i < cluster.size();) {
    const char32_t c = utf8_next(cluster, i);
    // Emoji sequences go whole: keycaps, presentation selectors, flags, skin tones, tag sequences.
    if (c == 0x20E3 || c == 0xFE0F || (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
        (c >= 0xE0020 && c <= 0xE007F))
      return g;
    joiner |= c == 0x200D;
    pictographic |= u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
  }
  // A joiner also occurs in scripts such as Devanagari, so it counts only with a pictograph in the
  // same cluster. Man, joiner, laptop goes whole: 4 + 3 + 4 = 11 bytes.
  if (joiner && pictographic) return g;
  // Otherwise one code point: "e" with a combining accent loses only the accent.
  return prev_char(text, p);
}

uint64_t edit_count_newlines(std::string_view text, uint64_t p) {
  p = std::min<uint64_t>(p, text.size());
  return uint64_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(p), '\n'));
}

// An empty text has one line, and "a\n" has two, the last one empty.
uint64_t edit_line_count(std::string_view text) { return edit_count_newlines(text, text.size()) + 1; }

std::pair<uint64_t, uint64_t> edit_text_line_range(std::string_view text, uint64_t line) {
  uint64_t start = 0;
  for (uint64_t i = 0; i < line; ++i) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {text.size(), text.size()};
    start = nl + 1;
  }
  const size_t nl = text.find('\n', start);
  return {start, nl == std::string_view::npos ? text.size() : nl};
}

}  // namespace zarn
