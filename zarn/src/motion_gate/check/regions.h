#pragma once
// Region checks: defects that show only in pixels. Every raster cell's colour series goes
// through the painted-value scan; cell changes that the recorded elements explain (they moved,
// faded, changed their paint, declared the change, or loop) are dropped; the rest join into
// connected regions, each reported on the element that paints at its centre, "… (pixels)".
#include <set>
#include <vector>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {

// In group order (anchor frame, then kind), and in region order inside a group. `findings` are
// the element findings kept so far: a region they already report is dropped.
std::vector<GateFinding> check_regions(const GateRecording& rec, const std::set<size_t>& looping,
                                       const std::vector<GateFinding>& findings);

}  // namespace zarn
