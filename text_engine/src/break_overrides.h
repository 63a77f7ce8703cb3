#pragma once
// Corrections of the line-break opportunities between ASCII characters, so that words,
// paths, URLs and negative numbers stay together.
#include <cstdint>

namespace text_engine {

constexpr uint32_t kNoChar = 0xffffffffu;

// 0 no break, 1 break, 2 no opinion, for a position between `before` and `after`, with the
// character before `before` (kNoChar when there is none).
uint8_t ascii_break_override(uint32_t before, uint32_t after, uint32_t before2);

// What ascii_break_override answers for each pair of ASCII characters, at before * 128 + after,
// or kAskAgain where the character before them decides: for a caller that asks at every
// character.
constexpr uint8_t kAskAgain = 3;
const uint8_t* ascii_break_pairs();

}  // namespace text_engine
