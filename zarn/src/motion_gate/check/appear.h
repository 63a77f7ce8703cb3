#pragma once
// Elements that come or go abruptly: unmounted while clearly visible (pop-out) or part-way
// through a fade (cut-exit), gone for a few frames and back in place (flicker), or mounted fully
// visible with no transition (pop-in), perhaps moving right after (appear-then-jump).
#include "zarn/src/motion_gate/check/check.h"

namespace zarn {

// Vanishing tracks first, then mounting ones, each frame in increasing order; appends findings.
void check_appear_and_vanish(CheckRun& run);

// Whether an ancestor of the track fades, scales, leaves or mounts without pop-in over the
// frames from − 1 … to.
bool container_animates(const GateRecording& rec, size_t track, uint64_t from, uint64_t to);

}  // namespace zarn
