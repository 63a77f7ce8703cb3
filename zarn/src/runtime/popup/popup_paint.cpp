/*
 * Measures, places and draws the open pop-up menu, then leaves the panel's and rows' rectangles in
 * the shown state. The two hit tests read those rectangles, so they answer for the last paint and
 * not for anything changed since. Layout is worked out in logical pixels; the painter multiplies
 * by the scale and rounds to device pixels as it pushes instances. Shadows are pushed first, then
 * the panel, then the rows from top to bottom.
 */
#include "zarn/src/runtime/popup/popup_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/paint/box_shadow.h"
#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/runtime/paint/help_bubble.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace zarn {
namespace {

constexpr float kTextInset = 12;
constexpr float kCheckWidth = 16;
constexpr float kArrowWidth = 16;
constexpr float kKeyGap = 24;  // between a title and its key equivalent

// Measuring, placing over the current choice and painting all take their heights from here; if one
// of them used another height, rows would drift off the panel or the anchor.
float row_height(const PopupItem& i) {
  return i.kind == PopupItem::Kind::Separator ? kPopupSeparatorHeight : kPopupRowHeight;
}

// Turns logical rectangles and laid-out text into instances. It borrows the stream, text state and
// atlas, so it must not outlive them.
struct Painter {
  InstanceStream& stream;
  TextState& text;
  ImageAtlas& images;
  float s = 1;
  bool encode = false;
  double now = 0;
  std::vector<GlyphDrawRecord> records;

  TextLayout lay_out(std::string_view t, const TextStyle& style) {
    TextLayoutRequest q;
    q.text = t;
    q.style = &style;
    q.scale = s;
    return build_text_layout(text, q);
  }

  void box(float x, float y, float w, float h, float radius, Color fill, std::optional<Color> border = std::nullopt) {
    Instance i;
    i.rect = {std::round(x * s), std::round(y * s), std::round(w * s), std::round(h * s)};
    const float r = radius * s;
    i.radii = {r, r, r, r};
    i.fill = premultiply_color(fill, encode, 1);
    // One logical pixel in device pixels, but never under one: scale 2 gives 2, scale 0.5 gives 1.
    const float bw = border ? std::fmax(s, 1.0f) : 0.0f;
    if (border) i.border = premultiply_color(*border, encode, 1);
    i.params = {bw, float(uint8_t(InstanceKind::Box)), 0, 1};
    i.clip = kUnboundedClip;
    i.fade = pack_clip_fade({}, kUnboundedClip, kUnboundedClip);
    instance_stream_push(stream, i);
  }

  void glyphs(const TextLayout& layout, float x, float y, Color colour) {
    GlyphState& g = text.glyphs;
    const Vec4 c = premultiply_color(colour, encode, 1);
    // The glyph state is given the plain colour before the run is drawn, while the quads carry the
    // premultiplied one.
    text_color_luma_classes(g, {colour.r, colour.g, colour.b, colour.a}, {});
    records.clear();
    draw_glyph_run(g, *layout, std::round(x * s), std::round(y * s), false, records, 1,
                   -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    for (const GlyphDrawRecord& r : records)
      if (std::optional<Instance> i = glyph_quad_instance(r, g, images, c, kUnboundedClip, {}, now))
        instance_stream_push(stream, *i);
  }
};

}  // namespace

// The right and bottom edges lie outside. Before the first paint no point is inside.
bool popup_contains(const PopupShown& shown, Point p) {
  const std::array<float, 4>& r = shown.rect;
  return shown.painted && p.x >= r[0] && p.x < r[2] && p.y >= r[1] && p.y < r[3];
}

// Rows span the panel's full width, so only y is compared once the point is known to be inside.
// With rows at 104 to 130 and 130 to 156, y 130 gives row 1, and y 102, in the padding, gives
// none. Separators and disabled items are returned too; callers must check the item.
std::optional<size_t> popup_row_at(const PopupShown& shown, Point p) {
  if (!popup_contains(shown, p)) return std::nullopt;
  for (size_t i = 0; i < shown.rows.size(); ++i) {
    const std::array<float, 4>& r = shown.rows[i];
    if (p.y >= r[1] && p.y < r[3]) return i;
  }
  return std::nullopt;
}

bool popup_menu_paint(const PopupView& pv) {
  PopupMenus& m = pv.popup_menus;
  if (!m.open || !m.shown || !pv.build.text || !pv.paint) return false;
  const PopupMenuRequest& menu = *m.open;
  PopupShown& shown = *m.shown;

  FrameLook look;
  look.elements = pv.build.elements;
  look.scene = &pv.scene;
  look.dark_appearance = pv.request.dark != 0;
  const HelpStyle style = help_bubble_style(look);
  TextStyle text_style = style.text_style;
  text_style.size = 13;
  text_style.line_height = 18;

  PaintBuildState& p = *pv.paint;
  Painter paint{p.stream, *pv.build.text, *pv.images, pv.request.scale > 0 ? pv.request.scale : 1.0f,
                pv.linear_blend, pv.now, {}};

  // Measuring.
  const bool any_marked = std::any_of(menu.items.begin(), menu.items.end(),
                                     [](const PopupItem& i) { return i.checked || i.symbol; });
  // One marked item shifts every title, which keeps them aligned: 12 + 16 = 28, against 12 with no
  // marks.
  const float text_x = kTextInset + (any_marked ? kCheckWidth : 0);
  std::vector<TextLayout> titles;
  std::vector<std::optional<TextLayout>> keys;  // the key equivalents, right-aligned
  float widest = 0, widest_key = 0, height = 2 * kPopupPadding;
  for (const PopupItem& i : menu.items) {
    height += row_height(i);
    // Each item gets an entry in both lists, separators an empty one, because the row loop indexes
    // them by item number.
    keys.emplace_back();
    if (i.kind == PopupItem::Kind::Separator) {
      titles.emplace_back();
      continue;
    }
    titles.push_back(paint.lay_out(i.title, text_style));
    // Layout widths are in device pixels: 101 at scale 2 is 50.5, rounded up to 51.
    const float w = std::ceil(titles.back()->width / paint.s) + (i.kind == PopupItem::Kind::Submenu ? kArrowWidth : 0);
    widest = std::fmax(widest, w);
    if (i.shortcut && i.kind == PopupItem::Kind::Action) {
      keys.back() = paint.lay_out(i.shortcut->display, text_style);
      widest_key = std::fmax(widest_key, std::ceil((*keys.back())->width / paint.s));
    }
  }
  const float min_width = shown.element_anchor ? std::fmax(shown.anchor[2], kPopupMinWidth) : kPopupMinWidth;
  const float key_room = widest_key > 0 ? kKeyGap + widest_key : 0;
  // Keys have a column of their own beside the widest title. With marks, a widest title of 90 and
  // a widest key of 30, this is 28 + 90 + (24 + 30) + 12 = 184, above the 160 minimum.
  const float width = std::fmax(min_width, text_x + widest + key_room + kTextInset);

  // Placing: below an element, at a point, or with the current choice over the anchor; kept
  // inside the window, above the anchor when there is no room below.
  const float vw = pv.request.viewport_w, vh = pv.request.viewport_h, g = kPopupWindowMargin;
  const std::array<float, 4>& a = shown.anchor;
  float x = a[0];
  float y = shown.highlighted || !shown.element_anchor ? a[1] : a[1] + a[3];
  // Moves the panel up until the highlighted row's top meets the anchor's top. With item 2
  // highlighted below two ordinary rows, y drops by 26 + 26 + 4 = 56, which the padding and those
  // rows add back when painting.
  if (shown.highlighted) {
    for (size_t i = 0; i < *shown.highlighted && i < menu.items.size(); ++i) y -= row_height(menu.items[i]);
    y -= kPopupPadding;
  }
  // Flips only when the panel fits above with its margin. With the anchor at 500 to 526, height
  // 130 and a window 600 high, 656 passes 596, so y becomes 370. Otherwise the clamp below slides
  // it.
  if (y + height > vh - g && a[1] - height >= g) y = a[1] - height;
  // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
  // requires. A panel too big for the window starts at the margin and runs over the far edge.
  x = std::clamp(x, g, std::fmax(vw - width - g, g));
  y = std::clamp(y, g, std::fmax(vh - height - g, g));

  // The panel.
  const float radius = style.corner_radius + 1;
  for (const std::optional<Shadow>& sh : style.shadows) {
    if (!sh || !(sh->color.a > 0)) continue;
    ShadowCaster c;
    c.rect = {std::round(x * paint.s), std::round(y * paint.s), std::round(width * paint.s), std::round(height * paint.s)};
    c.radii = c.signed_radii = {radius * paint.s, radius * paint.s, radius * paint.s, radius * paint.s};
    c.scale = c.blur_scale = paint.s;
    c.opacity = 1;
    c.encode = paint.encode;
    c.banded = style.background.a >= 1;
    push_box_shadow(paint.stream, ShadowGeometry{sh->x, sh->y, sh->blur, sh->spread}, sh->color, c);
  }
  paint.box(x, y, width, height, radius, style.background, style.border);

  // The rows.
  shown.rows.clear();
  const Color ink = style.text;
  float row_y = y + kPopupPadding;
  for (size_t n = 0; n < menu.items.size(); ++n) {
    const PopupItem& i = menu.items[n];
    const float h = row_height(i);
    // Separators are recorded as well, so a row's index is also its item's index.
    shown.rows.push_back({x, row_y, x + width, row_y + h});
    if (i.kind == PopupItem::Kind::Separator) {
      paint.box(x + kTextInset / 2, row_y + std::floor(h / 2), width - kTextInset, 1, 0, Color{ink.r, ink.g, ink.b, 0.14f});
      row_y += h;
      continue;
    }
    // With nothing highlighted the comparison is false for every row, and a disabled item gets no
    // fill even when highlighted.
    if (shown.highlighted == n && i.enabled)
      paint.box(x + kPopupPadding, row_y, width - 2 * kPopupPadding, h, style.corner_radius - 1,
                Color{ink.r, ink.g, ink.b, 0.10f});
    const Color colour = i.enabled ? ink : Color{ink.r, ink.g, ink.b, ink.a * 0.38f};
    const TextLayout& t = titles[n];
    const float ty = row_y + std::round((h - t->height / paint.s) / 2);
    // A check mark takes precedence over the item's own symbol.
    if (i.checked || i.symbol) {
      const TextLayout mark = paint.lay_out(i.checked ? std::string("\u2713") : *i.symbol, text_style);
      paint.glyphs(mark, x + kTextInset - 2, ty, colour);
    }
    paint.glyphs(t, x + text_x, ty, colour);
    if (const std::optional<TextLayout>& key = keys[n]) {
      // Multiplies the row's colour, so a disabled item's key is dimmed twice: 0.38 * 0.55 is
      // about 0.21 of the ink's alpha.
      const Color dim{colour.r, colour.g, colour.b, colour.a * 0.55f};
      paint.glyphs(*key, x + width - kTextInset - std::ceil((*key)->width / paint.s), ty, dim);
    }
    if (i.kind == PopupItem::Kind::Submenu) {
      const TextLayout arrow = paint.lay_out("\u203A", text_style);
      paint.glyphs(arrow, x + width - kTextInset - std::ceil(arrow->width / paint.s), ty, colour);
    }
    row_y += h;
  }
  shown.rect = {x, y, x + width, y + height};
  shown.painted = true;
  return true;
}

}  // namespace zarn
