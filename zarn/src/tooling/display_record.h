#pragma once
// The virtual displays a script object may describe ("displays": [{"frame": [x, y, w, h],
// "scale": s, "id": n, "primary": b}, …]) and where a tool window is placed on them.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zarn-base/src/result.h"

namespace zarn {

struct DisplayRecord {
  double x = 0, y = 0, w = 0, h = 0;  // desktop points
  double scale = 1;
  uint32_t id = 1;
  bool primary = false;
};

// One "displays" entry at its zero-based position; the messages name that position.
Result<DisplayRecord> desktop_script_display(const nlohmann::json& entry, size_t position, double default_scale);

// The script's displays, stopping at the first bad entry; without a list one primary display
// of 1440 × 900 points at the run's scale.
Result<std::vector<DisplayRecord>> script_displays(const std::optional<nlohmann::json>& script, double default_scale);

// The display that contains the point, else the primary one, else the first.
const DisplayRecord& display_at_point(const std::vector<DisplayRecord>& displays, std::optional<std::array<double, 2>> p);

// A window of that size centred on the display, whole points from its origin.
std::array<double, 2> centred_origin(const DisplayRecord& d, double width, double height);

}  // namespace zarn
