#include "app/src/view/el_style.h"

#include <utility>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell::ui {
namespace {

using zarn::layout::Dimension;
namespace L = zarn::layout;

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

El empty() { return El{}; }

El key(El e, std::string k) {
  e.key = std::move(k);
  return e;
}

El width(El e, float px) {
  L::style_set_width(e.style, Dimension::length(px));
  return e;
}
El width_pct(El e, float fraction) {
  L::style_set_width(e.style, Dimension::percent(fraction));
  return e;
}
El height(El e, float px) {
  L::style_set_height(e.style, Dimension::length(px));
  return e;
}
El height_pct(El e, float fraction) {
  L::style_set_height(e.style, Dimension::percent(fraction));
  return e;
}
El size(El e, float w, float h) { return height(width(std::move(e), w), h); }
El min_width(El e, float px) {
  L::style_set_min_width(e.style, Dimension::length(px));
  return e;
}
El min_height(El e, float px) {
  L::style_set_min_height(e.style, Dimension::length(px));
  return e;
}
El max_width(El e, float px) {
  L::style_set_max_width(e.style, Dimension::length(px));
  return e;
}

El pad(El e, float left, float right, float top, float bottom) {
  L::style_set_padding_left(e.style, left);
  L::style_set_padding_right(e.style, right);
  L::style_set_padding_top(e.style, top);
  L::style_set_padding_bottom(e.style, bottom);
  return e;
}
El pad_x(El e, float px) { return pad(std::move(e), px, px, 0, 0); }
El margin_y(El e, float px) {
  return edit_full(std::move(e), [&](L::FullStyle& f) {
    f.margin.top = L::LengthPercentageAuto::length(px);
    f.margin.bottom = L::LengthPercentageAuto::length(px);
  });
}

El margin_bottom(El e, float px) {
  return edit_full(std::move(e), [&](L::FullStyle& f) { f.margin.bottom = L::LengthPercentageAuto::length(px); });
}

El gap(El e, float px) {
  L::style_set_gap(e.style, px, px);
  return e;
}
El flex(El e, float grow) {
  L::style_set_flex(e.style, grow);
  return e;
}
El shrink(El e, float s) {
  L::style_set_flex_shrink(e.style, s);
  return e;
}

El items_center(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) { f.align_items.keyword = L::ItemAlign::kCenter; });
}
El justify_center(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) { f.justify_content.keyword = L::ContentAlign::kCenter; });
}
El justify_end(El e) {
  return edit_full(std::move(e), [](L::FullStyle& f) { f.justify_content.keyword = L::ContentAlign::kFlexEnd; });
}
El center(El e) { return justify_center(items_center(std::move(e))); }

El absolute_top_left(El e) {
  using LPA = L::LengthPercentageAuto;
  L::style_set_inset(e.style, LPA::length(0), LPA::automatic(), LPA::length(0), LPA::automatic());
  return e;
}

zarn::TextStyle text_style(float size, float weight, float line_height, Face face, float letter_spacing) {
  zarn::TextStyle style;
  // The window's two family lists are both Inter, so a monospace text asks for the system's own
  // monospace family first.
  style.family.kind = face == Face::Mono ? zarn::FamilyKind::SystemMono : zarn::FamilyKind::Sans;
  style.size = size;
  style.weight = weight;
  style.line_height = line_height;
  style.letter_spacing = letter_spacing;
  return style;
}

El text(std::string s, float size, float weight, float line_height, zarn::Color color, Face face,
        float letter_spacing) {
  El e = zarn::text_from_string(std::move(s));
  e = zarn::el_text_style(std::move(e), text_style(size, weight, line_height, face, letter_spacing));
  return zarn::el_text_color(std::move(e), color);
}

El truncated(El e) { return zarn::el_truncate(std::move(e), static_cast<uint8_t>(zarn::TruncatePos::End)); }

El wrapped(El e, float max_width_px) { return max_width(zarn::el_wrap(std::move(e), true), max_width_px); }

El wrapped_centred(El e, float max_width_px) {
  return zarn::el_text_align(wrapped(std::move(e), max_width_px), zarn::TextAlign::Centre);
}

El dot(zarn::Color color) {
  return zarn::el_corner_radius(zarn::el_fill(size(El{}, 6, 6), color), 3);
}

El status_dot(zarn::Color color) {
  return zarn::el_corner_radius(zarn::el_fill(size(El{}, 7, 7), color), 3.5f);
}

El pointing(El e) { return zarn::el_cursor(std::move(e), zarn::Cursor{zarn::CursorKind::Pointer}); }

}  // namespace vantorell::ui
