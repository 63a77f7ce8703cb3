#pragma once
// The first strong direction of a text (rules P2 and P3 of the Unicode Bidirectional Algorithm):
// isolates are skipped, a paragraph separator ends the scan unless the scan may continue past it.
#include <cstdint>
#include <string_view>

namespace zarn {

inline constexpr uint8_t kDirectionLtr = 0;
inline constexpr uint8_t kDirectionRtl = 1;
inline constexpr uint8_t kDirectionNone = 255;

uint8_t first_strong_direction(std::string_view text, bool past_paragraphs);

}  // namespace zarn
