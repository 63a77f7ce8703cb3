#pragma once
// What the gallery's stories share: the layout shorthands, a text builder and the colours of
// the stage's appearance. Built on the public element builders only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zarn-base/src/color.h"
#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/el/layout_shorthands.h"
#include "zarn/src/el/text_builders.h"

namespace zarn {
struct Cx;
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
using shorthand::place_at;

TextStyle text_style(float size, float weight);
// One run of text in the Inter faces.
El text(std::string s, float size, float weight, Color color);

// A field over the story's own buffer, with a placeholder: one line, or a box `lines` high
// that keeps line feeds. `keep` holds what the buffer lives in for as long as a record of the
// field can reach it: a replay makes the story's state anew while the old records remain.
El field(std::shared_ptr<void> keep, EditState& buffer, std::string key, std::string placeholder,
         const StoryColors& c, uint32_t lines = 1);

// A muted line of text under `key`.
El caption(std::string s, std::string key, const StoryColors& c);
// A story's page: a padded column on the stage's surface colour.
El page(const StoryColors& c);

// A focusable button in the accent colour with a press handler.
El accent_button(std::string key, std::string label, const StoryColors& c, Handler on_press);

// A filled button of the stage that runs `on_press` with its handler context, for stories whose
// actions ask the runtime for something (a flight, a selection, a tape).
El action_button(std::string key, std::string label, const StoryColors& c, std::function<void(Cx&)> on_press);

}  // namespace zarn::gallery
