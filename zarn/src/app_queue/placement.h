#pragma once
// A window's request to be placed on the virtual displays: which display, and where on it.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace zarn {

// A window's place request: which display, and where on it.
namespace placement_display {
struct Primary {};
struct UnderPointer {};
struct ById {
  std::optional<uint64_t> id;  // none: the primary display
};
}  // namespace placement_display
using PlacementDisplay = std::variant<placement_display::Primary, placement_display::UnderPointer, placement_display::ById>;

namespace placement_mode {
struct Anchored {
  uint8_t horizontal = 0;  // 0 left, 1 centre, anything else right
  bool bottom = false;
  float vertical_margin = 0, horizontal_margin = 0;
};
struct Frame {
  std::array<float, 2> origin{0, 0};  // from the display's top-left corner
  std::array<float, 2> size{0, 0};
};
struct Fill {};
struct TopCenter {};
}  // namespace placement_mode
using PlacementMode = std::variant<placement_mode::Anchored, placement_mode::Frame, placement_mode::Fill,
                                   placement_mode::TopCenter>;

struct Placement {
  PlacementDisplay display = placement_display::Primary{};
  PlacementMode mode = placement_mode::TopCenter{};
};

}  // namespace zarn
