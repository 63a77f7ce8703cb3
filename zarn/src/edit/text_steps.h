#pragma once
// Steps through a buffer's UTF-8 text: character boundaries, grapheme clusters, the start of a
// Backspace, word steps and lines (split at every "\n").
#include <cstdint>
#include <string_view>
#include <utility>

namespace zarn {

// `p` clamped to the text and moved back to the first byte of its character.
uint64_t edit_snap(std::string_view text, uint64_t p);

// The next and previous extended grapheme cluster boundary; the ends of the text stay put.
uint64_t edit_grapheme_next(std::string_view text, uint64_t p);
uint64_t edit_grapheme_prev(std::string_view text, uint64_t p);

// Where a Backspace at `p` starts deleting: whole emoji sequences and CR LF, else one code point.
uint64_t edit_backspace_start(std::string_view text, uint64_t p);

// The number of "\n" bytes in text[0, p).
uint64_t edit_count_newlines(std::string_view text, uint64_t p);
uint64_t edit_line_count(std::string_view text);
// (start, end) of line `line`, the "\n" excluded; (length, length) beyond the last line.
std::pair<uint64_t, uint64_t> edit_text_line_range(std::string_view text, uint64_t line);

inline bool edit_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace zarn
