/*
 * Writes looks and behaviour into an element's visual, text, props and handlers parts, creating or
 * copying a part through mut() when it is first changed. The text builders check that the element
 * has a text first and otherwise return it unchanged, so text must be set before they are called.
 * Some builders touch the same fields, notably border width, focus ring and cursor, and there the
 * order of calls or the value already present decides the result.
 */
#include "zarn/src/el/look_builders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "zarn/src/el/role.h"
#include "zarn/src/el/text_builders.h"

namespace zarn {

El el_fill(El e, Color color) {
  e.visual.background = color;
  return e;
}

El el_border(El e, Color color, float width) {
  Border& b = e.visual.border.mut();
  b.color = color;
  b.width = width;
  return e;
}

El el_border_sides(El e, Color color, float top, float right, float bottom, float left) {
  // The shared width is the widest side, so an element with some sides drawn keeps a border.
  e = el_border(std::move(e), color, std::max(std::max(top, right), std::max(bottom, left)));
  // Sides 0, 0, 1, 0 give a shared width of 1 and these per-side widths. A later el_border changes
  // the shared width but leaves the per-side ones in place.
  e.visual.decoration.mut().border_widths = std::array<float, 4>{top, right, bottom, left};
  return e;
}

El el_clip_radius(El e, float radius) {
  Decoration& d = e.visual.decoration.mut();
  d.clip_content = 1;
  d.clip_radius = radius;
  return e;
}

El el_focus_group(El e, bool group) {
  e.props.mut().focus.mut().focus_group = group ? 1 : 0;
  return e;
}

El el_focus_ring(El e) {
  FocusRecord& f = e.props.mut().focus.mut();
  f.visible_ring = 1;
  // Puts the byte back to 2, its unset value, dropping an earlier choice.
  f.focus_visual = 2;
  return e;
}

El el_focus_color(El e, Color color) {
  e.visual.decoration.mut().focused_color = color;
  return e;
}

El el_focus_style_ring(El e, Outline ring) {
  Decoration& d = e.visual.decoration.mut();
  // el_focus_ring_within writes the same slot, so an element holds one ring and the later call
  // also settles which rule shows it.
  d.focus_ring = ring;
  d.focus_ring_by_key = 0;
  return e;
}

El el_focus_ring_within(El e, Outline ring) {
  Decoration& d = e.visual.decoration.mut();
  d.focus_ring = ring;
  d.focus_ring_by_key = 1;
  return e;
}

El el_press_fill(El e, Color color) {
  Border& b = e.visual.border.mut();
  b.press_color = color;
  // Zeroes the width so that creating the border part for a press colour adds no visible border. A
  // later el_border sets colour and width again, so the two calls work in either order.
  if (b.color.a == 0) b.width = 0;
  return e;
}

El el_hover_fill(El e, Color color) {
  Border& b = e.visual.border.mut();
  b.hover_color = color;
  // An element with a hover fill and no border of its own draws no ring.
  if (b.color.a == 0) b.width = 0;
  return e;
}

El el_hover_isolation(El e) {
  e.visual.decoration.mut().hover_isolation = 1;
  return e;
}

El el_hover_group(El e, std::string group) {
  e.visual.decoration.mut().hover_group = std::move(group);
  return e;
}

El el_hover_follows_focus_ring(El e) {
  e.visual.decoration.mut().hover_follows_focus_ring = 1;
  return e;
}

El el_hover_transitions(El e, motion::Transition enter, motion::Transition leave) {
  e.visual.decoration.mut().hover_transitions = HoverTransitions{enter, leave};
  return e;
}

El el_focus_hint(El e) {
  // Its presence is what turns the hint on; the two zeros are just the initial value.
  e.props.mut().focus.mut().focus_hint = std::array<uint64_t, 2>{};
  return e;
}

El el_cursor(El e, Cursor cursor) {
  e.handlers.mut().cursor = cursor;
  return e;
}

El el_press_scale(El e, float scale) {
  e.handlers.mut().press_scale = scale;
  return e;
}

El el_text_style(El e, TextStyle style) {
  if (!e.text.has()) return e;
  e.text.mut().base = std::move(style);
  return e;
}

El el_text_color(El e, Color color) {
  // Text wins over an icon; an element with neither comes back unchanged.
  if (e.text.has()) {
    TextContent& t = e.text.mut();
    t.color = color;
    t.color_set = 1;
  } else if (e.visual.decoration.has() && e.visual.decoration.get()->icon) {
    Decoration& d = e.visual.decoration.mut();
    d.icon_tint = color;
    d.icon_tint_fixed = 1;
  }
  return e;
}

El el_wrap(El e, bool wrap) {
  if (!e.text.has()) return e;
  TextContent& t = e.text.mut();
  t.wrap_a = wrap ? 1 : 0;
  // Wrapping and single-line truncation exclude each other. Turning wrapping off does not bring
  // truncation back.
  if (wrap) t.single_line_truncate = 0;
  return e;
}

El el_text_align(El e, TextAlign align) {
  if (!e.text.has()) return e;
  e.text.mut().align = static_cast<uint8_t>(align);
  return e;
}

El el_ime_anchor(El e, bool anchor) {
  if (!e.text.has()) return e;
  e.text.mut().ime_anchor = anchor ? 1 : 0;
  return e;
}

El el_selectable(El e, bool selectable) {
  if (!e.text.has()) return e;
  // Editable fields and secure texts are turned away before anything is written, whatever value
  // was asked for.
  if (e.props.has() && e.props.get()->edit_state) return e;
  const TextContent* t = e.text.get();
  if (t->secure == 1) return e;
  const bool has_links = t->extras.has() && !t->extras.get()->links.empty();
  e.text.mut().copyable = selectable ? 1 : 0;
  // Switching selection off leaves the cursor as it is, including a text cursor set by an earlier
  // call.
  if (!selectable) return e;
  // One branch is a temporary, so the conditional yields a copy that the reference keeps alive;
  // the mut() below cannot invalidate it.
  const std::optional<Cursor>& cursor = e.handlers.has() ? e.handlers.get()->cursor : std::optional<Cursor>{};
  // With links the result is the text cursor in either order: after el_text_link the pointing hand
  // is replaced here, and before it the cursor set here makes el_text_link keep its hands off.
  if (!cursor || (cursor->kind == CursorKind::Pointer && has_links)) e.handlers.mut().cursor = Cursor{CursorKind::Text};
  return e;
}

El el_selection_scope(El e, bool scope) {
  if (scope) {
    e.flags |= kElSelectionContainer;
  } else {
    // The complement is computed as int, hence the cast back to 16 bits.
    e.flags = uint16_t(e.flags & ~kElSelectionContainer);
  }
  return e;
}

El el_image(El e, Pixels picture) {
  e.visual.decoration.mut().image = std::move(picture);
  return e;
}

El el_anchor(El e, std::string anchor_key, float gap, AnchorAlign align, AnchorSide side) {
  AnchorSpec a;
  a.anchor_key = std::move(anchor_key);
  a.gap = gap;
  a.align = align;
  a.side = side;
  e.props.mut().anchor = std::move(a);
  return e;
}

El el_on_press(El e, Handler handler) {
  e.handlers.mut().on_press = std::move(handler);
  // Only the default Group role is changed, so a role chosen beforehand survives.
  if (e.role == static_cast<uint8_t>(Role::Group)) e.role = static_cast<uint8_t>(Role::Button);
  return e;
}

El el_text_link(El e, uint32_t start, uint32_t end, std::string target, LinkLooks looks) {
  // Offsets are bytes, checked against the text present now. For 5 bytes, [0, 5) is accepted while
  // [3, 3) and [2, 6) are ignored.
  if (!e.text.has() || start >= end || end > e.text.get()->text.size()) return e;
  TextExtras& x = e.text.mut().extras.mut();
  // Looks are matched to links by index. Links added without looks get default ones first, so the
  // new pair lands at the same position in both vectors.
  x.link_looks.resize(x.links.size());
  x.links.push_back(TextLink{std::nullopt, std::move(target), ByteRange{start, end}});
  x.link_looks.push_back(std::move(looks));
  if (!e.handlers.has() || !e.handlers.get()->cursor) e.handlers.mut().cursor = Cursor{CursorKind::Pointer};
  return e;
}

El el_text_span(El e, TextSpan span) {
  if (!e.text.has() || span.start >= span.end || span.end > e.text.get()->text.size()) return e;
  std::vector<TextSpan>& spans = e.text.mut().spans;
  // Kept in order of their starts, as layout reads them.
  auto at = std::upper_bound(spans.begin(), spans.end(), span.start,
                             [](uint32_t start, const TextSpan& s) { return start < s.start; });
  // Equal starts keep their call order: with starts 0, 4, 4, 9 a new span at 4 goes in at index 3,
  // after the existing two.
  spans.insert(at, span);
  return e;
}

El el_text_inline_picture(El e, uint32_t start, uint32_t end, Pixels picture, float width, float radius) {
  if (!e.text.has() || start >= end || end > e.text.get()->text.size()) return e;
  InlineObject o;
  o.image = InlineImage{std::make_shared<const Pixels>(std::move(picture)), width, 0.0f};
  o.start = start;
  o.end = end;
  // A negative radius becomes 0.
  o.radius = std::max(radius, 0.0f);
  e.text.mut().extras.mut().objects.push_back(std::move(o));
  return e;
}

El el_text_copy(El e, TextCopyOptions options) {
  if (!e.text.has()) return e;
  const uint32_t len = uint32_t(e.text.get()->text.size());
  std::vector<ByteRange>& ex = options.excluded;
  // Clamping must come before the erase. With 10 bytes, [8, 20) shrinks to [8, 10) and stays,
  // while [12, 15) becomes [12, 10) and is removed as empty. Overlapping ranges are kept unmerged.
  for (ByteRange& r : ex) r.end = std::min(r.end, len);
  std::erase_if(ex, [](const ByteRange& r) { return r.start >= r.end; });
  // Sorted by start, as copying and word selection walk them.
  std::stable_sort(ex.begin(), ex.end(), [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  e.text.mut().extras.mut().copy = std::move(options);
  return e;
}

El el_text_reveal(El e, float duration) {
  if (!e.text.has()) return e;
  // NaN would fail every ordered comparison, so it is stored as -1.
  e.text.mut().reveal_duration = std::isnan(duration) ? -1.0f : duration;
  return e;
}

El el_on_link(El e, Handler handler) {
  e.handlers.mut().on_link = std::move(handler);
  return e;
}

El el_on_copy(El e, CopyHandler handler) {
  e.handlers.mut().on_copy = std::move(handler);
  return e;
}

El el_on_dismiss(El e, Handler handler) {
  e.handlers.mut().dismiss = DismissHandler{std::move(handler), 1, true};
  return e;
}

}  // namespace zarn
