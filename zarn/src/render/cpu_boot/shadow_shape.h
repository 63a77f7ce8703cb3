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

// Sample weights by sample position, kept across the rows of one shadow: rows whose samples
// the shadow's ends do not cut sit at the same offsets, so their weights repeat.
struct ShadowWeights {
  bool known[4] = {};
  uint32_t at[4] = {};  // the bits of the sample's offset
  float weight[4] = {};
};

// Where a pixel row's samples lie: their first and last offsets, and whether every one is on the
// box's straight part. Two rows of the same ends on the straight part have the same samples.
struct SampleSpan {
  float start = 0, end = 0;
  bool straight = false;
};
SampleSpan sample_span(const ShadowShape& g, float py);
bool same_span(const SampleSpan& a, const SampleSpan& b);

// The four samples of the pixel row whose centre lies py below the shadow's centre; `seen`
// (of the same shadow) lends the weights of offsets already met and keeps the new ones; `span`
// gets where its samples lie.
ShadowRow row_at(const ShadowShape& g, float py, ShadowWeights* seen = nullptr, SampleSpan* span = nullptr);

}  // namespace zarn::cpu_boot
