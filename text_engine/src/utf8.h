#pragma once
// UTF-8 decoding for the engine: texts reach it as valid UTF-8 from the framework; a stray
// invalid byte decodes as U+FFFD of length one so that offsets always advance.
#include <cstdint>
#include <string_view>

#include "zarn-base/src/unicode_text.h"

namespace text_engine {

// Decodes the character at `i` and moves `i` past it.
inline uint32_t decode_utf8(std::string_view s, size_t& i) { return zarn::utf8_next(s, i); }

inline uint32_t utf8_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace text_engine
