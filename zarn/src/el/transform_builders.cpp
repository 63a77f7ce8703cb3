/*
 * Stores drawing values on the element, replacing non-finite input with the neutral value: 1, or 0
 * for rotation.
 */
#include "zarn/src/el/transform_builders.h"

#include <algorithm>
#include <cmath>

namespace zarn {

El el_scale(El e, float scale) {
  e.scale = std::isfinite(scale) && scale > 0 ? scale : 1.0f;
  return e;
}

El el_rotation(El e, float radians) {
  e.visual.decoration.mut().motion.rotation = std::isfinite(radians) ? radians : 0.0f;
  return e;
}

El el_opacity(El e, float opacity) {
  // Finiteness is tested first because clamp would let NaN through; -0.5 gives 0, but negative
  // infinity gives 1.
  e.visual.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  return e;
}

El el_group_opacity(El e, float opacity) {
  e.visual.decoration.mut().motion.group_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  return e;
}

}  // namespace zarn
