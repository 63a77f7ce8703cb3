/*
 * Picks a monitor for an overlay and turns its placement into a window size and corner. The choice
 * runs down a chain of fallbacks, and the X server is asked only where the target needs it. The
 * rectangle is worked out in logical pixels relative to the monitor, and only the corner is then
 * scaled and moved to the monitor's physical origin.
 */
#include "zarn/src/platform/overlay_placement.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/saturate.h"

namespace zarn {
namespace {

// The right and bottom edges are exclusive, so neighbours do not both claim a pixel: a monitor at
// 0 and 1920 wide holds 1919 but not 1920. The sums are 64-bit so that they cannot overflow.
bool holds(const OverlayMonitor& m, ScreenPixel p) {
  const int64_t px = p[0], py = p[1];
  return px >= m.x && px < int64_t(m.x) + m.width && py >= m.y && py < int64_t(m.y) + m.height;
}

std::optional<size_t> with_id(const std::vector<OverlayMonitor>& monitors, uint32_t id) {
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].id == id) return i;
  return std::nullopt;
}

// Rounded half away from zero into the 32-bit range; not a number adds 0.
int32_t physical(double v) { return round_saturate<int32_t>(v); }

}  // namespace

std::optional<size_t> overlay_monitor_choose(const std::vector<OverlayMonitor>& monitors, const MonitorTarget& target,
                                             std::optional<ScreenPixel> pointer, const OverlayQueries& queries) {
  if (monitors.empty()) return std::nullopt;
  std::optional<size_t> matched;
  if (auto* m = std::get_if<monitor_target::Monitor>(&target)) {
    matched = with_id(monitors, m->id);
  } else if (auto* p = std::get_if<monitor_target::PlatformId>(&target)) {
    if (p->kind == kPlatformIdCrtc) {
      matched = with_id(monitors, p->id);
    } else if (p->kind == kPlatformIdRandrOutput && queries.output_crtc) {
      // Monitors are listed by CRTC, so an output has to be translated first. A failed translation
      // leaves `matched` empty and the fallbacks below apply.
      if (std::optional<uint32_t> crtc = queries.output_crtc(p->id)) matched = with_id(monitors, *crtc);
    }
  } else if (std::holds_alternative<monitor_target::Pointer>(target) && !pointer && queries.pointer_root_position) {
    // The server is asked only when the caller knows no pointer position.
    pointer = queries.pointer_root_position();
  }
  if (matched) return matched;
  if (pointer)
    for (size_t i = 0; i < monitors.size(); ++i)
      if (holds(monitors[i], *pointer)) return i;
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].primary) return i;
  // The list is not empty here, so index 0 exists.
  return 0;
}

OverlayRect overlay_rect(const OverlayMonitor& monitor, const OverlayPlacement& placement, LogicalSize window) {
  const double s = monitor.scale;
  const float mw = float(monitor.width / s), mh = float(monitor.height / s);
  const float ww = std::max(window.width, 1.0f), wh = std::max(window.height, 1.0f);
  float x = 0, y = 0;
  LogicalSize size{ww, wh};
  if (auto* a = std::get_if<overlay_place::Anchored>(&placement)) {
    switch (a->across) {
      case OverlayAcross::Start:
        x = a->across_margin;
        break;
      case OverlayAcross::Centre:
        x = (mw - ww) * 0.5f;
        break;
      case OverlayAcross::End:
        x = mw - ww - a->across_margin;
        break;
    }
    y = a->down == OverlayDown::Top ? a->down_margin : mh - wh - a->down_margin;
  } else if (auto* at = std::get_if<overlay_place::At>(&placement)) {
    x = at->x;
    y = at->y;
    size = {std::max(at->width, 1.0f), std::max(at->height, 1.0f)};
  } else if (std::holds_alternative<overlay_place::Fill>(placement)) {
    size = {mw, mh};
  } else {
    // The top centre: `y` stays 0.
    x = (mw - ww) * 0.5f;
  }
  // A monitor at x 1920, 2880 pixels wide at scale 1.5, is 1920 logical pixels wide. A centred
  // window of 400 gets x = 760, which scales to 1140 and lands at 3060.
  const int64_t px = int64_t(monitor.x) + physical(double(x) * s), py = int64_t(monitor.y) + physical(double(y) * s);
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return OverlayRect{size, {clamp32(px), clamp32(py)}};
}

}  // namespace zarn
