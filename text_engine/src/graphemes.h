#pragma once
// Extended grapheme cluster boundaries of a UTF-8 text.
#include <cstdint>
#include <string_view>
#include <vector>

namespace text_engine {

// The byte offset of every cluster start, in order (0 first for a non-empty text).
std::vector<uint32_t> grapheme_starts(std::string_view text);

// Sets up the calling thread's iterator slot (not the iterator) ahead of its first text.
void graphemes_thread_warm();

}  // namespace text_engine
