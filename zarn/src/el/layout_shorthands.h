#pragma once
// Layout shorthands for views built in code: each sets one part of an element's layout style.
#include <string>

#include "zarn/src/el/el.h"

namespace zarn::shorthand {

El row();
El column();
El keyed(El e, std::string key);
El width(El e, float w);
El width_pct(El e, float fraction);
El height(El e, float h);
El size(El e, float w, float h);
El min_width(El e, float w);
El pad(El e, float left, float right, float top, float bottom);
El pad_all(El e, float p);
El gap(El e, float g);
El grow(El e);  // grow 1, shrink 1, basis 0
El items_center(El e);
El center(El e);  // children centred on both axes
El space_between(El e);
El margin_left(El e, float m);
El margin_right(El e, float m);
// Out of its parent's flow, with its top left corner at (x, y) in the parent.
El place_at(El e, float x, float y);

}  // namespace zarn::shorthand
