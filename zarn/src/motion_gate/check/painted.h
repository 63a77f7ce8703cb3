#pragma once
// How elements are painted, frame by frame: every paint channel of every element through the
// painted-value scan (flash, snap, changes-twice), and pairs of opaque overlapping elements that
// trade places in the paint order. Both queue series candidates, in that order, before the
// other series checks.
#include "zarn/src/motion_gate/check/check.h"
#include "zarn/src/motion_gate/check/series.h"

namespace zarn {

// The scan's settings for element channels at the run's frame rate.
ScanSettings painted_scan_settings(double fps);

void check_painted_values(CheckRun& run);
void check_paint_order(CheckRun& run);

}  // namespace zarn
