#pragma once
// Emoji and mathematical ranges of a text: they are shaped with the emoji or symbol families
// in front of their family stack.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn {

enum class MarkedKind : uint8_t { Mathematical = 0, Emoji = 1 };

struct MarkedRange {
  uint64_t start = 0;
  uint64_t end = 0;
  MarkedKind kind = MarkedKind::Mathematical;
};

// A grapheme (or one character) drawn as emoji: never with U+FE0E; always with U+FE0F, U+20E3,
// a regional indicator, a skin tone or a tag character; else when its first character has
// Emoji_Presentation.
bool is_emoji_grapheme(std::string_view grapheme);

bool is_mathematical_char(char32_t c);

// Emoji graphemes and mathematical alphanumerics, touching ranges of one kind merged.
std::vector<MarkedRange> mark_emoji_math_ranges(std::string_view text);

}  // namespace zarn
