#pragma once
// Overlays: windows that the framework places itself on a monitor, at an anchor, at a given
// rectangle, over the whole monitor or at the top centre. The monitor is the one the window's
// target names (a monitor, an X11 CRTC or RANDR output, or the one under the pointer), else the
// one under the known pointer, else the primary one, else the first. Placement is done on X11
// only: a Wayland compositor positions windows itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "zarn/src/platform/window_options.h"

namespace zarn {

enum class OverlayAcross : uint8_t { Start, Centre, End };
enum class OverlayDown : uint8_t { Top, Bottom };

// All lengths in logical pixels.
namespace overlay_place {
struct Anchored {
  OverlayAcross across = OverlayAcross::Centre;
  float across_margin = 0;
  OverlayDown down = OverlayDown::Top;
  float down_margin = 0;
  bool operator==(const Anchored&) const = default;
};
struct At {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const At&) const = default;
};
struct Fill {
  bool operator==(const Fill&) const = default;
};
struct TopCentre {
  bool operator==(const TopCentre&) const = default;
};
}  // namespace overlay_place
using OverlayPlacement =
    std::variant<overlay_place::Anchored, overlay_place::At, overlay_place::Fill, overlay_place::TopCentre>;

inline constexpr uint8_t kPlatformIdCrtc = 0;
inline constexpr uint8_t kPlatformIdRandrOutput = 1;

namespace monitor_target {
struct None {
  bool operator==(const None&) const = default;
};
// A monitor as the windowing layer lists it, matched by identity (an X11 CRTC id).
struct Monitor {
  uint32_t id = 0;
  bool operator==(const Monitor&) const = default;
};
struct PlatformId {
  uint8_t kind = kPlatformIdCrtc;
  uint32_t id = 0;
  bool operator==(const PlatformId&) const = default;
};
struct Pointer {
  bool operator==(const Pointer&) const = default;
};
}  // namespace monitor_target
using MonitorTarget =
    std::variant<monitor_target::None, monitor_target::Monitor, monitor_target::PlatformId, monitor_target::Pointer>;

// A monitor as the choice uses it: physical pixels of the X screen.
struct OverlayMonitor {
  uint32_t id = 0;  // the CRTC that drives it
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  double scale = 1;
  bool primary = false;
  bool operator==(const OverlayMonitor&) const = default;
};

using ScreenPixel = std::array<int32_t, 2>;

// What the choice asks of the X server: the CRTC of a RANDR output (none without one or on a
// failure), and the pointer's place on the root window (none off this screen).
struct OverlayQueries {
  std::function<std::optional<uint32_t>(uint32_t output)> output_crtc;
  std::function<std::optional<ScreenPixel>()> pointer_root_position;
};

// The index of the chosen monitor in `monitors`, or none when there is no monitor at all.
std::optional<size_t> overlay_monitor_choose(const std::vector<OverlayMonitor>& monitors, const MonitorTarget& target,
                                             std::optional<ScreenPixel> pointer, const OverlayQueries& queries);

// The window's inner size (logical) and outer corner (physical) on `monitor`, for a window now
// `window` large (logical; each side raised to at least 1).
struct OverlayRect {
  LogicalSize size;
  ScreenPixel position{};
  bool operator==(const OverlayRect&) const = default;
};
OverlayRect overlay_rect(const OverlayMonitor& monitor, const OverlayPlacement& placement, LogicalSize window);

}  // namespace zarn
