#pragma once
// What the gallery's stories share: the layout shorthands, a text builder and the colours of
// the stage's appearance. Built on the public element builders only.
#include <cstdint>
#include <string>

#include "zarn-base/src/color.h"
#include "zarn/src/el/el.h"
#include "zarn/src/el/layout_shorthands.h"
#include "zarn/src/el/text_builders.h"

namespace zarn {
struct EditState;
}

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

using shorthand::row;
using shorthand::column;
using shorthand::keyed;
using shorthand::width;
using shorthand::width_pct;
using shorthand::height;
using shorthand::size;
using shorthand::min_width;
using shorthand::pad;
using shorthand::pad_all;
using shorthand::gap;
using shorthand::grow;
using shorthand::items_center;
using shorthand::center;
using shorthand::space_between;
using shorthand::margin_left;

TextStyle text_style(float size, float weight);
// One run of text in the Inter faces.
El text(std::string s, float size, float weight, Color color);

// A field over the story's own buffer, with a placeholder: one line, or a box `lines` high
// that keeps line feeds.
El field(EditState& buffer, std::string key, std::string placeholder, const StoryColors& c, uint32_t lines = 1);

}  // namespace zarn::gallery
