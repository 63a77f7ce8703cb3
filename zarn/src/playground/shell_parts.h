#pragma once
// Internal to the playground's views: the layout shorthands they share, the two element builders
// of their own (outline, dashed border), and the story list and side panel the frame places.
#include "zarn/src/el/layout_shorthands.h"
#include <string>

#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/playground/shell.h"
#include "zarn/src/runtime/playground_state/action.h"
#include "zarn/src/runtime/playground_state/playground_state.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

El el_outline(El e, Color color, float width, float offset);
El el_border_dash(El e, float dash, float gap);

El playground_story_list(PlaygroundState& s, const PlaygroundPalette& p, bool dark, Color accent, float width,
                         float height);
El playground_side_panel(PlaygroundState& s, ViewCx& cx, const PlaygroundPalette& p, bool dark, float width,
                         float height);

namespace playground_parts {

using shorthand::column;
using shorthand::keyed;
using shorthand::width;
using shorthand::width_pct;
using shorthand::height;
using shorthand::size;
using shorthand::min_width;
using shorthand::pad;
using shorthand::gap;
using shorthand::grow;
using shorthand::items_center;
using shorthand::center;
using shorthand::space_between;

inline const std::array<Color, 2> kAccent = {kAccentColors[0], kAccentColors[1]};
inline const std::array<Color, 2> kFocusRing = {kAccentColors[2], kAccentColors[3]};

using shorthand::margin_left;
using shorthand::margin_right;
// A one-line text that may shrink.
El label(std::string text, float size, float weight, Color color);
// A press handler that queues the actions for the playground's next turn (the press rebuilds
// the view, and the commit runs the turn first).
Handler queue_action(PlaygroundState& s, PlaygroundAction action);
Handler queue_actions(PlaygroundState& s, std::vector<PlaygroundAction> actions);

}  // namespace playground_parts
}  // namespace zarn
