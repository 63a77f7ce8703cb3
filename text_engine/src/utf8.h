#pragma once
// UTF-8 decoding for the engine: texts reach it as valid UTF-8 from the framework; a stray
// invalid byte decodes as U+FFFD of length one so that offsets always advance.
#include <cstdint>
#include <string_view>

namespace text_engine {

// Decodes the character at `i` and moves `i` past it.
inline uint32_t decode_utf8(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t n;
  uint32_t cp;
  if ((c >> 5) == 6) {
    n = 1, cp = c & 0x1f;
  } else if ((c >> 4) == 14) {
    n = 2, cp = c & 0x0f;
  } else if ((c >> 3) == 30) {
    n = 3, cp = c & 0x07;
  } else {
    ++i;
    return 0xfffd;
  }
  if (s.size() - i <= n) {
    ++i;
    return 0xfffd;
  }
  for (size_t k = 1; k <= n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 2) {
      ++i;
      return 0xfffd;
    }
    cp = (cp << 6) | (d & 0x3f);
  }
  i += n + 1;
  return cp;
}

inline uint32_t utf8_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace text_engine
