#pragma once
// Second layout passes that depend on a first one: aspect-fitted elements.
#include "zarn-layout/src/style/layout_style.h"

namespace zarn {

struct AspectFitSize {
  float width = 0.0f;
  float height = 0.0f;
};

// The largest box of ratio r (width / height) inside w x h: c = min(w, h * r), at least 0, NaN
// taking w; the box is c x c / r.
AspectFitSize aspect_fit_size(float ratio, float w, float h);

// The block's style with width and height set to the fitted box, flex-basis auto and flex-grow 0.
layout::LayoutStyle aspect_fit_style(const layout::LayoutStyle& block_style, float ratio, float w,
                                     float h);

}  // namespace zarn
