#pragma once
// What an application asks of its window's shape and manners.
#include <cstdint>
#include <optional>

namespace zarn {

struct LogicalSize {
  float width = 0;
  float height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// A window's place on the screen, physical pixels.
struct WindowPosition {
  int32_t x = 0, y = 0;
  bool operator==(const WindowPosition&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct WindowFlags {
  bool transparent = false;
  bool undecorated = false;
  bool click_through = false;
  bool always_on_top = false;
  bool visible_at_creation = true;
  bool resizable = true;
  std::optional<bool> shadow;  // a drop shadow where the desktop draws one; unset: yes
};

// A window nobody gave a size or a minimum: both are this.
inline constexpr LogicalSize kDefaultWindowSize{420, 400};

struct WindowSpec {
  std::optional<LogicalSize> size;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  std::optional<PhysicalSize> physical_size;
  WindowFlags flags;
};

}  // namespace zarn
