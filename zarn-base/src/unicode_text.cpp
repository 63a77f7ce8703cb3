#include "zarn-base/src/unicode_text.h"

namespace zarn {

bool is_white_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0d) return true;
  if (c >= 0x2000 && c <= 0x200a) return true;
  switch (c) {
    case 0x20: case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202f: case 0x205f: case 0x3000:
      return true;
    default:
      return false;
  }
}

char32_t utf8_next(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t n;
  char32_t min;
  char32_t cp;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2, min = 0x80, cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3, min = 0x800, cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    ++i;
    return 0xfffd;
  }
  if (i + n > s.size()) {
    ++i;
    return 0xfffd;
  }
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) {
      ++i;
      return 0xfffd;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    ++i;
    return 0xfffd;
  }
  i += n;
  return cp;
}

bool utf8_valid(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t c = utf8_next(s, i);
    // A real U+FFFD takes three bytes; the error marker always advances by one.
    if (c == 0xfffd && i - start == 1) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t next = begin;
    if (!is_white_space(utf8_next(s, next))) break;
    begin = next;
  }
  size_t end = begin;
  size_t i = begin;
  while (i < s.size()) {
    char32_t c = utf8_next(s, i);
    if (!is_white_space(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

}  // namespace zarn
