#pragma once
// The tooltip timing a root element may declare for its window: how long the pointer rests
// before a tooltip shows, how soon after one hid another shows at once, and its fades.
#include <optional>

namespace zarn {

struct TooltipStyle {
  std::optional<double> delay;  // seconds; none: the runtime's default
  double reshow_window = 0;     // seconds
  double fade_in = 0;
  double fade_out = 0;
  bool operator==(const TooltipStyle&) const = default;
};

}  // namespace zarn
