#pragma once
// Builders of an element's drawn transform: a scale about its origin and a turn about its
// centre. Layout keeps the element's box; a change moves it with its spring.
#include "zarn/src/el/el.h"

namespace zarn {

El el_scale(El e, float scale);
El el_rotation(El e, float radians);

}  // namespace zarn
