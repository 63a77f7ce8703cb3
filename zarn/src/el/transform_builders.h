#pragma once
// Builders of how an element is drawn: a scale about its origin, a turn about its centre and its
// opacity. Layout keeps the element's box; a change moves it with its spring.
#include "zarn/src/el/el.h"

namespace zarn {

El el_scale(El e, float scale);
El el_rotation(El e, float radians);
// 0 (not drawn) to 1 (opaque); what lies outside that range is clamped.
El el_opacity(El e, float opacity);
// The element and its children faded as one group (0 to 1, clamped); taking it away brings the
// group back to full opacity with its spring.
El el_group_opacity(El e, float opacity);

}  // namespace zarn
