#include "zarn/src/platform/size_request.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn-base/src/saturate.h"

namespace zarn {
namespace {

// Upper limit first, lower last: the lower one wins when they cross.
float limited(float v, float lower, float upper) { return std::max(std::min(v, upper), lower); }

}  // namespace

LogicalSize size_capped(LogicalSize size, const std::optional<LogicalSize>& max) {
  if (!max) return size;
  if (!std::isnan(max->width) && size.width > max->width) size.width = max->width;
  if (!std::isnan(max->height) && size.height > max->height) size.height = max->height;
  return size;
}

LogicalSize window_min_size(const WindowSpec& spec, std::optional<LogicalSize> host_min) {
  return size_capped(spec.min_size.value_or(host_min.value_or(kDefaultWindowSize)), spec.max_size);
}

LogicalSize size_request_clamp(LogicalSize requested, LogicalSize min, std::optional<LogicalSize> max) {
  constexpr float kNone = std::numeric_limits<float>::infinity();
  LogicalSize m = max.value_or(LogicalSize{kNone, kNone});
  return {limited(requested.width, min.width, std::isnan(m.width) ? kNone : m.width),
          limited(requested.height, min.height, std::isnan(m.height) ? kNone : m.height)};
}

ScreenPoint outer_size_after(LogicalSize inner, float scale, ScreenPoint outer_now, ScreenPoint inner_now) {
  return {inner.width * scale + std::max(0.0f, outer_now.x - inner_now.x),
          inner.height * scale + std::max(0.0f, outer_now.y - inner_now.y)};
}

std::optional<WindowPosition> resized_window_position(ScreenPoint position, ScreenPoint outer_now,
                                                      ScreenPoint outer_after, const ScreenRect& monitor,
                                                      bool center) {
  const float far_x = monitor.x + monitor.width, far_y = monitor.y + monitor.height;
  ScreenPoint target;
  if (center) {
    target.x = monitor.x + std::floor((monitor.width - outer_after.x) * 0.5f);
    target.y = monitor.y + std::floor((monitor.height - outer_after.y) * 0.25f);
    target.x = limited(target.x, monitor.x, far_x - outer_after.x);
    target.y = limited(target.y, monitor.y, far_y - outer_after.y);
  } else {
    target.x = limited(position.x, std::min(position.x, monitor.x),
                       std::max(position.x + outer_now.x, far_x) - outer_after.x);
    target.y = limited(position.y, std::min(position.y, monitor.y),
                       std::max(position.y + outer_now.y, far_y) - outer_after.y);
  }
  if (target == position) return std::nullopt;
  return WindowPosition{round_saturate<int32_t>(target.x), round_saturate<int32_t>(target.y)};
}

std::optional<ScreenPoint> window_origin(std::optional<WindowPosition> inner_position,
                                         std::optional<WindowPosition> primary_monitor, float scale) {
  if (!inner_position) return std::nullopt;
  WindowPosition p = primary_monitor.value_or(WindowPosition{});
  return ScreenPoint{static_cast<float>(inner_position->x - p.x) / scale,
                     static_cast<float>(inner_position->y - p.y) / scale};
}

}  // namespace zarn
