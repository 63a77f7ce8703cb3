#pragma once
// Moving a window by its own title bar: from a press on the bar, the window follows the
// pointer (both in desktop pixels) until the primary button is released.
#include <array>
#include <cstdint>
#include <optional>

namespace zarn {

struct WindowMove {
  std::array<int32_t, 2> pointer_start{};
  std::array<int32_t, 2> window_start{};
};

// Where the window's corner goes for the pointer's place now.
std::array<int32_t, 2> window_move_target(const WindowMove& m, std::array<int32_t, 2> pointer);

}  // namespace zarn
