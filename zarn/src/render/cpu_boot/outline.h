#pragma once
// Coverage of a glyph drawn from its outline record: an exact box filter over the record's
// monotone quadratic pieces, the same closed-form integrals as the outline shader's.
#include <cstdint>

#include "zarn/src/render/cpu_boot/num.h"
#include "zarn/src/text/outline/store.h"

namespace zarn::cpu_boot {

// The box-filtered winding of one monotone quadratic (points relative to the box centre)
// between rows lo and hi, 2 hx wide.
float outline_integrate(V2 q1, V2 q2, V2 q3, float lo, float hi, float hx);

// How much of a box 2 hw a side, centred at `local` (rest pixels from the pen, y up), the
// outline of record `rec` covers, with the hint record `hint` (0: none), `scale` rest pixels
// per font unit and dilation radius `r`. In [0, 1].
float outline_coverage_cpu(const OutlineSnapshot& texels, uint32_t rec, uint32_t hint, V2 local, float scale,
                           float r, float hw);

}  // namespace zarn::cpu_boot
