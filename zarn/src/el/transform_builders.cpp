#include "zarn/src/el/transform_builders.h"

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

}  // namespace zarn
