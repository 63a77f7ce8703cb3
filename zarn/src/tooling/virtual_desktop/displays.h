#pragma once
// The virtual displays tooling runs see instead of the machine's monitors: the script object's
// "displays" and "pointer", the default display, the display under a point, the monitor list
// the application is handed, and where a placement request puts a window on them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zarn-base/src/result.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/app_queue/placement.h"

namespace zarn {

struct VirtualDisplay {
  double x = 0, y = 0;           // desktop points
  double width = 0, height = 0;  // points, above 0
  double scale = 1;              // device pixels per point
  uint32_t id = 1;
  bool primary = false;
};

struct DesktopLayout {
  std::optional<std::array<double, 2>> pointer;  // desktop points
  std::vector<VirtualDisplay> displays;          // never empty, in script order
};

struct HeadlessMonitor {
  std::string name = "headless";
  int32_t x = 0, y = 0;  // physical origin
  uint32_t width = 0, height = 0;
  double scale = 1;
  bool primary = false;
};

// The scale of tooling runs: --scale, else 2.
double tooling_scale(const ToolingArgs& options);

// One "displays" entry at its zero-based position; the messages name that position.
Result<VirtualDisplay> desktop_script_display(const nlohmann::json& entry, size_t position, double default_scale);

// The displays and pointer of the script (none: the default display); bad input is a usage
// error that ends the process.
DesktopLayout parse_desktop_script(const ToolingArgs& options, const std::optional<nlohmann::json>& script);
// The same, with the first problem's message instead of the exit.
Result<DesktopLayout> desktop_layout_read(const ToolingArgs& options, const std::optional<nlohmann::json>& script);

// The display under a physical position, else the primary one, else the first.
const VirtualDisplay& display_at_point(const DesktopLayout& layout, std::optional<std::array<int32_t, 2>> point);
// The primary display, else the first.
const VirtualDisplay& primary_display(const DesktopLayout& layout);

std::vector<HeadlessMonitor> headless_monitors(const DesktopLayout& layout);

struct PlacementResult {
  uint32_t display = 1;
  std::array<float, 4> frame{0, 0, 0, 0};  // x, y, width, height in desktop points
};

// Nothing clamps the frame to the display and nothing is rounded.
PlacementResult place_on_displays(const DesktopLayout& layout, const Placement& placement, float width, float height);

// A physical position as desktop points on the display that holds it.
std::array<double, 2> physical_to_points(const DesktopLayout& layout, std::array<int32_t, 2> p);

}  // namespace zarn
