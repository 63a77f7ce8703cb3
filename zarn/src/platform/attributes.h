#pragma once
// The attributes a new native window is made with, from the application's window spec and
// what the host asks for.
#include <optional>
#include <string>

#include "zarn/src/platform/window_options.h"

namespace zarn {

struct WindowAttributes {
  std::string title;
  LogicalSize inner_size;
  std::optional<PhysicalSize> physical_size;  // wins over the logical size when set
  LogicalSize min_size;
  std::optional<LogicalSize> max_size;
  WindowFlags flags;
  bool visible = true;
  bool active = false;  // ask for the keyboard focus when shown
};

// Inner size: the window spec's, else the host's, else the default; capped by the window spec's maximum
// (a cap that is not a number leaves the axis). Minimum: the spec's, else the host's, else the
// default, itself capped by the maximum.
WindowAttributes window_attributes_build(const WindowSpec& spec, std::string title,
                                         std::optional<LogicalSize> host_size, bool active,
                                         std::optional<LogicalSize> host_min_size);

}  // namespace zarn
