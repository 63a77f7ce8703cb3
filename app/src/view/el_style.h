#pragma once
// The layout and text settings the views write on almost every element, one call each.
// Sizes are logical pixels; a fraction of 1 is 100 % of the parent.
#include <string>
#include <string_view>

#include "zarn-base/src/color.h"
#include "zarn/src/el/el.h"

namespace vantorell::ui {

using zarn::El;

El row();
El column();
// An element with neither size nor content.
El empty();

El key(El e, std::string k);
El width(El e, float px);
El width_pct(El e, float fraction);
El height(El e, float px);
El height_pct(El e, float fraction);
El size(El e, float w, float h);
El min_width(El e, float px);
El min_height(El e, float px);
El max_width(El e, float px);
El pad(El e, float left, float right, float top, float bottom);
El pad_x(El e, float px);
// Margin above and below.
El margin_y(El e, float px);
El margin_bottom(El e, float px);
El gap(El e, float px);
// Grow as given, shrink 1, basis 0.
El flex(El e, float grow);
El shrink(El e, float s);
El items_center(El e);
El justify_center(El e);
El justify_end(El e);
// Both ways.
El center(El e);
// Position absolute at the parent's top left corner.
El absolute_top_left(El e);

enum class Face : uint8_t { Sans = 0, Mono = 1 };

// The text style of size / weight / line height.
zarn::TextStyle text_style(float size, float weight, float line_height, Face face = Face::Sans,
                           float letter_spacing = 0);
// A one-line text in size / weight / line height, in the given colour.
El text(std::string s, float size, float weight, float line_height, zarn::Color color,
        Face face = Face::Sans, float letter_spacing = 0);
// Cut on one line with an ellipsis, shrinking to nothing when room runs out.
El truncated(El e);
// Breaks into lines inside the given width.
El wrapped(El e, float max_width_px);
// Breaks into lines inside the given width, each line centred.
El wrapped_centred(El e, float max_width_px);

// A 6 × 6 round dot.
El dot(zarn::Color color);
// The 7 × 7 round dot of a list row's state.
El status_dot(zarn::Color color);
// The pointing hand over the element.
El pointing(El e);

}  // namespace vantorell::ui
