/*
 * Decodes, checks, repairs, trims and escapes UTF-8 text. utf8_next is the shared decoder: it
 * moves the caller's index forward and reports a malformed sequence as U+FFFD with a step of one
 * byte. The validating, repairing and escaping functions tell that marker from a real U+FFFD,
 * which is three bytes long, by the size of the step.
 */
#include "zarn-base/src/unicode_text.h"

#include <cstdio>

namespace zarn {

// Zero-width characters such as U+200B don't count as white space, so trimming keeps them.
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

// Needs i < s.size(). The index moves by at least one byte on every path, which is what ends the
// callers' loops.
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
  // 0xc0 and 0xc1 could only begin overlong forms, and leads above 0xf4 only values past U+10FFFF,
  // so neither is accepted.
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
  // Catches what the lead byte alone can't: e0 80 80 decodes to 0, below the minimum 0x800, and ed
  // a0 80 to the surrogate U+D800.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    ++i;
    return 0xfffd;
  }
  i += n;
  return cp;
}

void append_utf8(std::string& out, char32_t c) {
  // Values that UTF-8 can't carry are written as U+FFFD, so the output stays well formed.
  if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    // U+20AC gives e2 82 ac: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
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

std::string utf8_lossy(std::string_view s) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  std::string out;
  // Only a first estimate: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    const char32_t c = utf8_next(s, next);
    if (c != 0xfffd || next - i > 1) {
      out.append(s.substr(i, next - i));
      i = next;
      continue;
    }
    // The replaced run is the lead byte and the continuation bytes that could still have
    // begun a well-formed sequence with it.
    const unsigned char lead = byte(i);
    size_t n = 1;
    unsigned char lo = 0x80, hi = 0xbf;
    size_t want = 0;
    // Some leads narrow the range of the second byte: e0 and f0 to exclude overlong forms, ed to
    // exclude surrogates, f4 to stay within U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) want = 1;
    else if (lead >= 0xe0 && lead <= 0xef) want = 2, lo = lead == 0xe0 ? 0xa0 : 0x80, hi = lead == 0xed ? 0x9f : 0xbf;
    else if (lead >= 0xf0 && lead <= 0xf4) want = 3, lo = lead == 0xf0 ? 0x90 : 0x80, hi = lead == 0xf4 ? 0x8f : 0xbf;
    // e2 82 41 takes 82, stops at 41 and yields one U+FFFD followed by "A". In ed a0 80 the a0 is
    // out of range at once, so each of the three bytes is replaced separately.
    for (size_t k = 0; k < want && i + n < s.size(); ++k) {
      const unsigned char b = byte(i + n);
      if (b < lo || b > hi) break;
      ++n;
      // The narrowed range applies to the second byte only.
      lo = 0x80, hi = 0xbf;
    }
    append_utf8(out, 0xfffd);
    i += n;
  }
  return out;
}

bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes outside A to Z, those of multi-byte characters included, must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim_white_space(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t next = begin;
    if (!is_white_space(utf8_next(s, next))) break;
    begin = next;
  }
  // The end moves up behind each character that isn't white space, so inner spaces stay: " a b "
  // gives begin 1, end 4 and "a b". Text of nothing but white space leaves both at its size and
  // gives an empty view.
  size_t end = begin;
  size_t i = begin;
  while (i < s.size()) {
    char32_t c = utf8_next(s, i);
    if (!is_white_space(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

namespace {

// Line separators and the invisible direction and width controls: shown raw they could split a
// line or reorder what is printed after them.
bool invisible_format(char32_t c) {
  return (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xfeff;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, char quote) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const char32_t c = utf8_next(text, i);
    char buf[16];
    if (c == 0xfffd && i - start == 1) {
      std::snprintf(buf, sizeof buf, "\\x{%x}", unsigned(static_cast<unsigned char>(text[start])));
      out += buf;
      continue;
    }
    switch (c) {
      // Here continue goes on with the outer loop, skipping the quote and control tests below.
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    // A quote of 0 means that no quote character is escaped.
    if (c == char32_t(static_cast<unsigned char>(quote)) && quote != 0) {
      out.push_back('\\');
      out.push_back(quote);
    } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || invisible_format(c)) {
      std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(c));
      out += buf;
    } else {
      // Copied from the input as it stands, since the sequence has just been decoded as well
      // formed.
      out.append(text.substr(start, i - start));
    }
  }
}

std::string escaped(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, quote);
  return out;
}

}  // namespace zarn
