#pragma once
// What the gallery's stories share: the layout shorthands, a text builder and the colours of
// the stage's appearance. Built on the public element builders only.
#include <string>

#include "zarn-base/src/color.h"
#include "zarn/src/el/el.h"
#include "zarn/src/text/span.h"

namespace zarn::gallery {

// The stories' colours for the stage's appearance (the build context's dark flag).
struct StoryColors {
  Color surface;    // a story's own page
  Color raised;     // fields and cards on it
  Color border;
  Color text;
  Color muted;
  Color accent;
  Color on_accent;  // text on an accent fill
  Color hover;      // a tint over a control under the pointer
  Color press;      // a tint while it is pressed
  Color disabled;   // a control that can't be used
};
StoryColors story_colors(bool dark);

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
El margin_left(El e, float m);
El items_center(El e);
El center(El e);  // children centred on both axes
El space_between(El e);

TextStyle text_style(float size, float weight);
// One run of text in the Inter faces.
El text(std::string s, float size, float weight, Color color);

}  // namespace zarn::gallery
