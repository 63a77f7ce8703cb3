#pragma once
// A size asked for by the application: clamped to the window's limits, and where the window's
// outer corner goes so that it stays on its monitor. Positions and sizes on the screen are in
// physical pixels; the requested size is logical.
#include <optional>

#include "zarn/src/platform/window_options.h"

namespace zarn {

struct SizeRequest {
  std::optional<LogicalSize> size;
  bool center = false;  // centred across, a quarter of the free space above
};

struct ScreenPoint {
  float x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// Each side no larger than the maximum's; a side of the maximum that is not a number is no limit.
LogicalSize size_capped(LogicalSize size, const std::optional<LogicalSize>& max);

// The window options' minimum, else the host's, else the default, itself limited to the options' maximum.
LogicalSize window_min_size(const WindowSpec& spec, std::optional<LogicalSize> host_min);

// The requested size between the minimum and the maximum (no maximum: unbounded).
LogicalSize size_request_clamp(LogicalSize requested, LogicalSize min, std::optional<LogicalSize> max);

// The outer size after a change of the inner size to `inner` (logical): scaled, plus the frame
// the window has now (outer minus inner, never negative).
ScreenPoint outer_size_after(LogicalSize inner, float scale, ScreenPoint outer_now, ScreenPoint inner_now);

// Where the outer corner goes for an outer size `outer_after`, or none when it stays. Centred:
// on the monitor. Otherwise only as far as keeps a window that grew on its monitor; a window
// already partly off it is not pulled further. The lower limit wins when the two cross.
std::optional<WindowPosition> resized_window_position(ScreenPoint position, ScreenPoint outer_now,
                                                      ScreenPoint outer_after, const ScreenRect& monitor,
                                                      bool center);

// The window's origin in logical pixels: its inner position from the primary monitor's (0, 0
// without one), over the scale. None when the platform can't tell the position (Wayland).
std::optional<ScreenPoint> window_origin(std::optional<WindowPosition> inner_position,
                                         std::optional<WindowPosition> primary_monitor, float scale);

}  // namespace zarn
