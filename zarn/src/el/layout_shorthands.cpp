/*
 * Small layout helpers that take an element by value, change its style and return it, so they
 * nest. Most write the packed style directly; the alignment helpers and the right margin go
 * through an expanded copy that is packed again.
 */
#include "zarn/src/el/layout_shorthands.h"

#include <utility>

#include "zarn-layout/src/style/convert.h"

namespace zarn::shorthand {
namespace {

namespace L = layout;
using L::Dimension;

// `f` sees the whole expanded style, and what it leaves alone is packed back as it was expanded.
// The write back to `e.style` is what makes the edit take effect.
template <class F>
El edit_full(El e, F f) {
  L::FullStyle full = L::expand_layout_style(e.style);
  f(full);
  e.style = L::pack_layout_style(std::move(full));
  return e;
}

}  // namespace

El row() { return El{}; }
El column() {
  El e;
  e.style.set_flex_direction(L::FlexDirection::kColumn);
  return e;
}
El keyed(El e, std::string key) {
  e.key = std::move(key);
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
// Width is applied first and height to its result; the two touch separate properties.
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
El pad_all(El e, float p) {
  L::style_set_padding(e.style, L::LengthPercentage::length(p));
  return e;
}
El gap(El e, float g) {
  // The same value is given for both gap arguments.
  L::style_set_gap(e.style, g, g);
  return e;
}
El grow(El e) {
  L::style_set_flex(e.style, 1);
  return e;
}
El items_center(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) { f.align_items.keyword = L::ItemAlign::kCenter; });
}
// Sets both alignments in a single expand and pack. A later space_between replaces only
// justify_content, so the item alignment chosen here remains.
El center(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) {
    f.align_items.keyword = L::ItemAlign::kCenter;
    f.justify_content.keyword = L::ContentAlign::kCenter;
  });
}
El space_between(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) { f.justify_content.keyword = L::ContentAlign::kSpaceBetween; });
}

El margin_left(El e, float m) {
  L::style_set_margin_left(e.style, m);
  return e;
}
El margin_right(El e, float m) {
  return edit_full(std::move(e), [&](L::FullStyle& f) { f.margin.right = L::LengthPercentageAuto::length(m); });
}

// Takes the element out of the flow and pins its left and top edges; the other two insets are
// automatic, so they do not stretch it. Any insets set before are overwritten.
El place_at(El e, float left, float top) {
  e.style.set_position(L::PositionCode::Absolute);
  const auto a = L::LengthPercentageAuto::automatic();
  L::style_set_inset(e.style, L::LengthPercentageAuto::length(left), a, L::LengthPercentageAuto::length(top), a);
  return e;
}

}  // namespace zarn::shorthand
