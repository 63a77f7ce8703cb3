#pragma once
// Extended grapheme cluster boundaries of a UTF-8 text.
#include <cstdint>
#include <string_view>
#include <vector>

namespace text_engine {

// The byte offset of every cluster start, in order (0 first for a non-empty text).
std::vector<uint32_t> grapheme_starts(std::string_view text);

}  // namespace text_engine
