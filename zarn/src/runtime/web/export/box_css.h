#pragma once
// The declarations that draw an exported element's box as paint draws it: backgrounds and
// gradients, edge fades, corners, borders, shadows, opacity, clipping and blurs. Appended after
// the layout declarations, whose border widths and overflow it looks at.
#include <array>
#include <optional>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/web/export/css.h"

namespace zarn {

// Fade lengths of a soft-edged box in logical px: left, top, right, bottom.
using EdgeFades = std::array<float, 4>;

void box_css(const VisualBlock& visual, const std::optional<EdgeFades>& fades, CssDecls& decls, float width,
             float height);

// One mask layer fading toward "right" or "bottom" over the two lengths; none when both are 0.
std::optional<std::string> css_edge_fade_mask(std::string_view side, float start_fade, float end_fade);
// The two stops of one fade: at the start of the axis or at its end.
std::array<std::string, 2> css_fade_stops(bool at_end, float fade);

}  // namespace zarn
