#pragma once
// The run's marks as the checks ask about them: is there one on a span of frames, and how many.
#include <cstdint>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {

// Marks with lo ≤ frame ≤ hi.
size_t marks_within(const GateRecording& rec, uint64_t lo, uint64_t hi);
inline bool mark_within(const GateRecording& rec, uint64_t lo, uint64_t hi) { return marks_within(rec, lo, hi) > 0; }

// A mark counts against a motion unless its label begins with "event".
bool counting_mark_within(const GateRecording& rec, uint64_t lo, uint64_t hi);

}  // namespace zarn
