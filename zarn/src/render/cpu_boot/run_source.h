#pragma once
// A run colour's frame bytes, worked out once for any number of runs of that colour.
#include <cstdint>

#include "zarn/src/render/cpu_boot/num.h"

namespace zarn::cpu_boot {

// The rounded source bytes of a frame blend, B, G, R, A.
struct Source {
  float b, g, r, a;
};

struct RunSource {
  Source s;
  float k;        // what is kept of the old pixel
  uint32_t word;  // the source bytes as B, G, R, A
  bool clear;     // every source byte 0: the run leaves its pixels as they were
};

RunSource run_source(const Vec4& colour);

}  // namespace zarn::cpu_boot
