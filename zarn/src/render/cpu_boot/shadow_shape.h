#pragma once
// A kind-1 shadow's shape and the samples of one of its pixel rows, shared by the painter's
// row walk and anything that needs a single pixel's value.
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/instance/instance.h"

namespace zarn::cpu_boot {

struct ShadowShape {
  V2 half, c;
  float sigma, corner, k, ix, iy;
  bool hole;
  V2 hh, hc;
  float rh;
  float straight_half;  // a sample row's half width on the box's straight part
};

ShadowShape shape_of(const Instance& in);

// The four samples of the pixel row whose centre lies py below the shadow's centre.
ShadowRow row_at(const ShadowShape& g, float py);

}  // namespace zarn::cpu_boot
