#pragma once
// Box painting helpers: border widths on the device-pixel grid and the fill part of a bordered
// box. The walk's box step (fill, tints, gradients, borders) uses them.
#include "zarn/src/instance/instance.h"

namespace zarn {

// A logical width in device pixels: sign(w) · max(floor(|w · scale| + 1/64), 1) for a finite,
// non-zero, normal w · scale; anything else as it is.
float snap_border_width(float width, float device_scale);

// The fill of a bordered box record alone (kind 0, no ring). With `shrink`, an opaque uniform
// ring with rounded corners pulls the fill in by half its width so that the fill does not fringe
// the ring's anti-aliased outer edge.
Instance fill_under_border(const Instance& record, bool shrink);

}  // namespace zarn
