#pragma once
// What the window's keyboard and focus leave in its runtime between turns: whether the window
// has focus, the one-time clean-up of a focus loss, what the tree waits for of key releases, and
// the modifier word the window reported last.
#include <cstdint>

namespace zarn {

inline constexpr uint8_t kWindowUnfocused = 0;
inline constexpr uint8_t kWindowFocused = 1;
inline constexpr uint8_t kWindowFocusUnknown = 2;

struct WindowKeys {
  uint8_t focus = kWindowFocusUnknown;
  bool blur_handled = false;  // the loss clean-up ran since focus was last gained
  bool blurred = false;       // set at the end of every loss, cleared when focus returns
  bool blur_pending = false;  // a loss the next turn has to see
  // 1 while the tree wants key releases; the press tracking then counts presses still held
  // (2 with `press_count`), a release just wanted (1) or none (0).
  uint8_t key_release = 0;
  uint8_t press_tracking = 0;
  uint32_t press_count = 0;
  uint32_t modifier_state = 0;  // the window's modifier word as the last change left it
};

}  // namespace zarn
