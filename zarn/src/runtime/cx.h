#pragma once
// The handler context that element handlers receive during interaction dispatch.
#include <cstdint>

namespace zarn {

// Window requests a handler can raise; the window acts on them after the turn.
inline constexpr uint8_t kWindowRequestNone = 255;
inline constexpr uint8_t kWindowRequestClose = 0;

struct Cx {
  uint8_t minimize_request = 0;
  uint8_t toggle_maximize_request = 0;
  uint8_t window_request = kWindowRequestNone;
};

}  // namespace zarn
