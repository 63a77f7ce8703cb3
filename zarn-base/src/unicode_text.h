#pragma once
// Small Unicode helpers that need no tables beyond a handful of code points.
#include <cstddef>
#include <string>
#include <string_view>

namespace zarn {

// Unicode's White_Space property.
bool is_white_space(char32_t c);

// Whether the bytes are well-formed UTF-8.
bool utf8_valid(std::string_view s);

// Whether a character starts at byte i (the text's end counts): s[i] is no continuation byte.
inline bool utf8_boundary(std::string_view s, size_t i) {
  return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80;
}

// Decodes the character at s[i] and advances i past it; an ill-formed byte decodes as
// U+FFFD and advances by one.
char32_t utf8_next(std::string_view s, size_t& i);

// Appends the UTF-8 form of a Unicode scalar value; anything else as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The bytes as text: each maximal ill-formed subsequence becomes one U+FFFD, as Unicode
// recommends (file names and other outside bytes shown to the user).
std::string utf8_lossy(std::string_view s);

// Neither a C0 nor a C1 control character (DEL counted with C1).
inline bool printable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }

inline bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Equal when ASCII letters are compared without regard to case; every other byte must match.
bool ascii_equal_ignore_case(std::string_view a, std::string_view b);

// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view s);

// Appends text so that it cannot break the line or the quotes it is shown in: backslash and
// `quote` get a backslash; \n \r \t \0; other control characters (C0, DEL, C1) and the
// invisible line, direction and width controls as \u{hex};
// bytes that are not UTF-8 as \x{hex}. Everything else is copied.
void append_escaped(std::string& out, std::string_view text, char quote);
std::string escaped(std::string_view text, char quote = '"');

}  // namespace zarn
