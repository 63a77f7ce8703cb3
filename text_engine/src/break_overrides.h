#pragma once
// Corrections of the line-break opportunities between ASCII characters, so that words,
// paths, URLs and negative numbers stay together.
#include <cstdint>

namespace text_engine {

constexpr uint32_t kNoChar = 0xffffffffu;

// 0 no break, 1 break, 2 no opinion, for a position between `before` and `after`, with the
// character before `before` (kNoChar when there is none).
uint8_t ascii_break_override(uint32_t before, uint32_t after, uint32_t before2);

}  // namespace text_engine
