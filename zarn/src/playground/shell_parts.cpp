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
  const bool pattern = dash > 0 && gap > 0 && std::isfinite(dash) && std::isfinite(gap);
  if (pattern)
    e.visual.decoration.mut().dashed_border = DashedBorder{dash, gap, 0};
  else if (e.visual.decoration.get() && e.visual.decoration.get()->dashed_border)
    e.visual.decoration.mut().dashed_border.reset();
  return e;
}

namespace playground_parts {
namespace {

namespace L = layout;
using L::Dimension;

template <class F>
El edit_full(El e, F f) {
  L::FullStyle full = L::expand_layout_style(e.style);
  f(full);
  e.style = L::pack_layout_style(std::move(full));
  return e;
}

}  // namespace

El column() {
  El e;
  e.style.set_flex_direction(L::FlexDirection::kColumn);
  return e;
}
El keyed(El e, std::string k) {
  e.key = std::move(k);
  return e;
}
El width(El e, float w) {
  L::style_set_width(e.style, Dimension::length(w));
  return e;
}
El width_pct(El e, float fraction) {
  L::style_set_width(e.style, Dimension::percent(fraction));
  return e;
}
El height(El e, float h) {
  L::style_set_height(e.style, Dimension::length(h));
  return e;
}
El size(El e, float w, float h) { return height(width(std::move(e), w), h); }
El min_width(El e, float w) {
  L::style_set_min_width(e.style, Dimension::length(w));
  return e;
}
El pad(El e, float left, float right, float top, float bottom) {
  L::style_set_padding_left(e.style, left);
  L::style_set_padding_right(e.style, right);
  L::style_set_padding_top(e.style, top);
  L::style_set_padding_bottom(e.style, bottom);
  return e;
}
El gap(El e, float g) {
  L::style_set_gap(e.style, g, g);
  return e;
}
El grow(El e) {
  L::style_set_flex(e.style, 1);
  return e;
}
El margin_left(El e, float m) {
  L::style_set_margin_left(e.style, m);
  return e;
}
El margin_right(El e, float m) {
  return edit_full(std::move(e), [&](L::FullStyle& f) { f.margin.right = L::LengthPercentageAuto::length(m); });
}
El items_center(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) { f.align_items.keyword = L::ItemAlign::kCenter; });
}
El center(El e) {
  return edit_full(items_center(std::move(e)),
                   [](L::FullStyle& f) { f.justify_content.keyword = L::ContentAlign::kCenter; });
}
El space_between(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) { f.justify_content.keyword = L::ContentAlign::kSpaceBetween; });
}

El label(std::string text, float size, float weight, Color color) {
  TextStyle style;
  style.size = size;
  style.weight = weight;
  El e = el_text_style(text_from_string(std::move(text)), std::move(style));
  e = el_text_color(std::move(e), color);
  L::style_set_flex_shrink(e.style, 1);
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
