/*
 * Works out the box a ratio allows inside a given space and fixes a block's style to that size.
 */
#include "zarn/src/runtime/commit/relayout.h"

#include <algorithm>
#include <cmath>

#include "zarn-layout/src/style/convert.h"

namespace zarn {

AspectFitSize aspect_fit_size(float ratio, float w, float h) {
  // Ratio 2 in 300 x 100 gives min(300, 200) = 200 and so a box of 200 x 100.
  float c = std::min(w, h * ratio);
  if (std::isnan(c)) c = w;
  if (std::isnan(c)) c = 0.0f;
  c = std::max(c, 0.0f);
  // A zero ratio gives height 0 instead of a division by zero.
  float ch = ratio != 0.0f ? c / ratio : 0.0f;
  if (!std::isfinite(ch)) ch = 0.0f;
  return {c, ch};
}

layout::LayoutStyle aspect_fit_style(const layout::LayoutStyle& block_style, float ratio, float w,
                                     float h) {
  AspectFitSize s = aspect_fit_size(ratio, w, h);
  layout::FullStyle full = layout::expand_layout_style(block_style);
  full.size = {layout::Dimension::length(s.width), layout::Dimension::length(s.height)};
  full.flex_basis = layout::Dimension::automatic();
  full.flex_grow = 0.0f;
  return layout::pack_layout_style(std::move(full));
}

}  // namespace zarn
