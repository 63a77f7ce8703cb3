/*
 * Gives the playground's views their shared pieces: two setters that write into an element's
 * decoration, a text label, and press handlers that defer their work. Elements go in and come back
 * by value, so calls chain with std::move. The handlers change nothing but the state's action
 * list.
 */
#include "zarn/src/playground/shell_parts.h"

#include <cmath>
#include <utility>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace zarn {

El el_outline(El e, Color color, float width, float offset) {
  e.visual.decoration.mut().motion.outline = Outline{color, width, offset};
  return e;
}

El el_border_dash(El e, float dash, float gap) {
  // Infinity passes the > 0 tests, so finiteness is checked as well. An unusable pair clears an
  // earlier dash; get() is read first so that mut() runs only when there is one to clear.
  const bool pattern = dash > 0 && gap > 0 && std::isfinite(dash) && std::isfinite(gap);
  if (pattern)
    e.visual.decoration.mut().dashed_border = DashedBorder{dash, gap, 0};
  else if (e.visual.decoration.get() && e.visual.decoration.get()->dashed_border)
    e.visual.decoration.mut().dashed_border.reset();
  return e;
}

namespace playground_parts {

El label(std::string text, float size, float weight, Color color) {
  TextStyle style;
  style.size = size;
  style.weight = weight;
  El e = el_text_style(text_from_string(std::move(text)), std::move(style));
  e = el_text_color(std::move(e), color);
  layout::style_set_flex_shrink(e.style, 1);
  return min_width(std::move(e), 0);
}

Handler queue_action(PlaygroundState& s, PlaygroundAction action) { return queue_actions(s, {std::move(action)}); }

// The state lives as long as the runtime whose elements hold the handler.
Handler queue_actions(PlaygroundState& s, std::vector<PlaygroundAction> actions) {
  return Handler::make([state = &s, actions = std::move(actions)](Cx&, const Interaction&) {
    for (const PlaygroundAction& a : actions) state->actions.push_back(a);
  });
}

}  // namespace playground_parts
}  // namespace zarn
