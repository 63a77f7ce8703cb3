/*
 * Turns an atlas icon entry into one glyph record, with turn, position and size deciding between
 * the exact and the filtered quad.
 */
#include "zarn/src/runtime/paint/icon_instance.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/paint/glyph_instance.h"

namespace zarn {

Instance icon_glyph_instance(const IconEntry& entry, float x, float y, const Vec4& color, const Vec4& clip,
                             const EdgeFades& fades, float size, float turn) {
  constexpr float kNear = 1.0f / 512.0f;
  // At least 1, so that size / e below cannot divide by zero.
  const float e = std::fmax(entry.width, 1.0f);
  Instance i;
  const bool exact = turn == 0 && std::fabs(x - std::round(x)) < kNear && std::fabs(y - std::round(y)) < kNear &&
                     std::fabs(size - e) < kNear;
  const GlyphLook look{color, turn, 1.0f};
  if (exact) {
    glyph_instance_write(i, {std::round(x), std::round(y), e, e}, GlyphMask{entry.u, entry.v}, look, clip, fades);
  } else {
    // One texel at the drawn size: 16 texels at size 32 give t = 2, a quad of side 36 showing 18
    // texels.
    const float t = size / e;
    glyph_instance_write(i, {x - t, y - t, size + 2 * t, size + 2 * t}, GlyphMask{entry.u, entry.v, e + 2, e + 2, 1},
                         look, clip, fades);
  }
  return i;
}

}  // namespace zarn
