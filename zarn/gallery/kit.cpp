/*
 * Builds the stories' shared elements by handing an El through a chain of builder calls: each step
 * moves the element in and takes the returned one back, so a dropped return value loses the
 * element. Colours come in through the caller's StoryColors, which story_colors fills for one
 * appearance. Captions and button labels go through text, and action_button only adapts its
 * callback before handing over to accent_button. The field alone is tied to state outside the
 * element, the caller's edit buffer.
 */
#include "zarn/gallery/kit.h"

#include <memory>
#include <utility>

#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/el/edit_display.h"
#include "zarn/src/el/edit_text.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn::gallery {
// Both lists fill StoryColors by position, so reordering its members means reordering both lists;
// the types alone would not reveal a mix-up.
StoryColors story_colors(bool dark) {
  if (dark)
    return {{0.0103f, 0.0110f, 0.0130f, 1}, {0.0273f, 0.0290f, 0.0340f, 1}, {1, 1, 1, 0.10f},
            {0.8632f, 0.8715f, 0.8888f, 1}, {0.3614f, 0.3740f, 0.4005f, 1}, {0.0030f, 0.2307f, 1, 1},
            {1, 1, 1, 1},                   {1, 1, 1, 0.06f},                {1, 1, 1, 0.12f},
            {0.0612f, 0.0650f, 0.0740f, 1}};
  // Hover and press tint with black here, at 5% and 10% alpha, and with white in the dark set.
  return {{1, 1, 1, 1},          {0.9560f, 0.9600f, 0.9700f, 1}, {0, 0, 0, 0.14f},
          {0.0105f, 0.0114f, 0.0134f, 1}, {0.1179f, 0.1254f, 0.1416f, 1}, {0, 0.1946f, 1, 1},
          {1, 1, 1, 1},          {0, 0, 0, 0.05f},              {0, 0, 0, 0.10f},
          {0.7900f, 0.8000f, 0.8200f, 1}};
}

TextStyle text_style(float size, float weight) {
  TextStyle style;
  style.size = size;
  style.weight = weight;
  return style;
}

El text(std::string s, float size, float weight, Color color) {
  El e = text_from_string(std::move(s));
  e = el_text_style(std::move(e), text_style(size, weight));
  return el_text_color(std::move(e), color);
}

// A `lines` of 0 is treated like 1.
El field(std::shared_ptr<void> keep, EditState& buffer, std::string key, std::string placeholder,
         const StoryColors& c, uint32_t lines) {
  TextStyle style = text_style(13, 400);
  // The gallery's theme for a rich field's lists, code blocks and quotes.
  style.set_list_color(TextColor{c.accent.r, c.accent.g, c.accent.b, 0.85f});
  style.set_code_background(TextColor{c.text.r, c.text.g, c.text.b, 0.07f});
  style.set_quote_bar(TextColor{c.accent.r, c.accent.g, c.accent.b, 0.55f});
  El f = text_field_el(buffer, style);
  if (lines <= 1) f = text_field_single_line(std::move(f));
  f = el_text_color(std::move(f), c.text);
  // The placeholder doubles as the label, so it is passed unmoved here and moved only into
  // second_text below.
  f = el_label(keyed(grow(min_width(std::move(f), 0)), std::move(key)), placeholder);
  // This reference reaches into f's props, so writes through it must come before f is moved into
  // the box.
  EditState& edit = *f.props.mut().edit_state;
  edit.second_text = std::move(placeholder);
  edit.colors[0] = c.muted;
  edit.colors[1] = c.text;
  edit.colors[2] = c.accent;
  // Changes the field's copy only; the accent in `c` keeps its alpha.
  edit.colors[2].a = 0.3f;
  // The field edits the story's own buffer, whatever state the window's handlers run on.
  edit.owner = edit_owner_kept(std::move(keep), buffer);
  // The 12 covers the 6 + 6 of vertical padding and each line adds 18: three lines give 12 + 54 =
  // 66.
  El box = lines <= 1 ? items_center(pad(height(width(row(), 220), 30), 8, 8, 0, 0))
                      : pad(height(width(row(), 220), 12 + 18 * float(lines)), 8, 8, 6, 6);
  box = el_corner_radius(std::move(box), 6);
  box = el_border(el_fill(std::move(box), c.raised), c.border, 1);
  return el_child(std::move(box), std::move(f));
}

El caption(std::string s, std::string key, const StoryColors& c) { return keyed(text(std::move(s), 13, 400, c.muted), std::move(key)); }

El page(const StoryColors& c) { return gap(pad_all(el_fill(column(), c.surface), 16), 10); }

// A focusable button with a press handler.
El accent_button(std::string key, std::string label, const StoryColors& c, Handler on_press) {
  El e = keyed(center(pad(height(row(), 32), 14, 14, 0, 0)), std::move(key));
  e = el_corner_radius(el_fill(std::move(e), c.accent), 6);
  // Copied, since the next line reads the label again.
  e = el_child(std::move(e), text(label, 13, 500, c.on_accent));
  e = el_label(el_role(std::move(e), "button"), label);
  e = el_press_fill(el_hover_fill(el_focusable(std::move(e), true), c.hover), c.press);
  return el_on_press(std::move(e), std::move(on_press));
}

El action_button(std::string key, std::string label, const StoryColors& c, std::function<void(Cx&)> on_press) {
  // The handler owns the function and drops the Interaction. `on_press` must hold a callable, as
  // calling an empty std::function throws at the press.
  return accent_button(std::move(key), std::move(label), c,
                       Handler::make([fn = std::move(on_press)](Cx& cx, const Interaction&) { fn(cx); }));
}

}  // namespace zarn::gallery
