#pragma once
// Box shadows: the records of an element's outer shadows (under its box) and inset shadows
// (inside its border), and the band split that keeps a large shadow's or ring's interior, which
// the box hides anyway, from being shaded.
#include <cstdint>

#include "zarn-base/src/color.h"
#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/runtime/paint/paint_state.h"

namespace zarn {

// Offset, blur and spread in logical pixels.
struct ShadowGeometry {
  float x = 0, y = 0;
  float blur = 0;
  float spread = 0;
};

// The box a shadow belongs to, decided once per element.
struct ShadowCaster {
  bool hole = false;      // keep the shadow clear where the box is
  float hole_radius = 0;  // negative = continuous
  Vec4 rect;              // the box, x, y, w, h (device px)
  CornerRadii radii{};    // magnitudes
  CornerRadii signed_radii{};
  float scale = 1;       // device scale × the element's accumulated scale
  float blur_scale = 1;  // device scale
  float opacity = 1;
  ClipSet clip;
  bool encode = false;
  bool banded = false;  // the box's own opaque fill hides the shadow's interior
};

// One outer shadow: nothing, a kind-0 box or ring for a hard shadow, else a kind-1 shadow.
void push_box_shadow(InstanceStream& stream, const ShadowGeometry& shadow, Color color, const ShadowCaster& caster);

// Pushes `record` whole, or as four bands (top, left, right, bottom) around the window
// (x0, y0, x1, y1, relative to the record's rect) when the window is large enough; `grow` is
// how far the shader grows the record's quad.
void push_banded(InstanceStream& stream, const Instance& record, const Vec4& window, float grow);

// The band split of a kind-0 border ring, around its interior.
void push_banded_ring(InstanceStream& stream, const Instance& record);

// One inset shadow inside the padding box (x, y, w, h) with its radii.
void push_inset_shadow(InstanceStream& stream, const ShadowGeometry& shadow, Color color, const Vec4& padding_box,
                       const CornerRadii& padding_radii, const ShadowCaster& caster);

}  // namespace zarn
