#pragma once
// The painted-value scan: over one series of six-dimensional points (an element's paint channel,
// or a raster cell's colour) it finds values that leave their course and come back (`flash`),
// jump in one frame from rest to rest (`snap`), or change, rest and change again the same way
// (`changes-twice`).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn/src/motion_gate/paint_channels.h"

namespace zarn {

struct ScanSettings {
  uint64_t min_rest = 2;   // fewest resting steps between the two changes of a changes-twice
  uint64_t max_rest = 0;   // most resting steps between them
  uint64_t window = 0;     // frames a flash's search for its end and its start may cover
  float snap_min = 1.0f;   // weighted size of a one-frame change that is a snap
  float change_min = 0.5f; // weighted size of an excursion or a change
  float rest_max = 0.04f;  // a step shorter than this is rest
};

struct ScanChange {
  std::string_view kind;  // flash, snap or changes-twice
  uint64_t frame = 0;     // the anchor
  uint64_t from = 0, to = 0;
  float magnitude = 0;    // unweighted: the excursion, the step, or both changes together
  bool operator==(const ScanChange&) const = default;
};

using ScanPoint = std::optional<ChannelValue>;
// The weight of the step into frame i (i ≥ 1).
using ScanWeight = std::function<float(size_t)>;

// Sorted by frame, stable.
std::vector<ScanChange> painted_value_scan(std::span<const ScanPoint> points, const ScanSettings& settings,
                                           const ScanWeight& weight);

// The distance from p to the segment from a to c.
float segment_distance(const ChannelValue& p, const ChannelValue& a, const ChannelValue& c);

}  // namespace zarn
