#pragma once
// Builders of an element's looks and behaviour that views write one per line: fill, border,
// hover fill, cursor, text style and colour, wrapping, selection, pictures, anchoring and the
// press and dismiss handlers. Each takes the element by value and returns it.
#include <cstdint>
#include <string>

#include "zarn-base/src/color.h"
#include "zarn/src/el/anchor_spec.h"
#include "zarn/src/el/cursor.h"
#include "zarn/src/el/el.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/text/span.h"

namespace zarn {

El el_fill(El e, Color color);
// A border of one width in one colour.
El el_border(El e, Color color, float width);
// A border whose sides may differ in width (top, right, bottom, left), in one colour.
El el_border_sides(El e, Color color, float top, float right, float bottom, float left);
// Clips what the element contains to its bounds, rounded by the radius.
El el_clip_radius(El e, float radius);
// Marks a container whose focusable items the arrow keys move between.
El el_focus_group(El e, bool group);
// The background drawn while the pointer is over the element; needs no fill or border.
// While it holds keyboard focus the element draws the standard focus ring around itself.
El el_focus_ring(El e);
// The element's tint while it holds keyboard focus.
El el_focus_color(El e, Color color);
// The ring the element draws around itself while it shows keyboard focus (focused, or inside the
// focused element); the focus owner it lies in then draws no standard ring.
El el_focus_style_ring(El e, Outline ring);
// The ring the element draws around itself while keyboard focus is on it or anywhere inside it.
El el_focus_ring_within(El e, Outline ring);
// The element's fill while the pointer presses it.
El el_press_fill(El e, Color color);
El el_hover_fill(El e, Color color);
// While the pointer is on this element its ancestors lose their hover look.
El el_hover_isolation(El e);
// Every element of the group shows its hover look while the pointer is on any of them.
El el_hover_group(El e, std::string group);
// The hover look also shows while the focus ring is on the element or inside it.
El el_hover_follows_focus_ring(El e);
// How the hover look comes on and goes off (the default: on at once, off over 0.1 s).
El el_hover_transitions(El e, motion::Transition enter, motion::Transition leave);
// The element takes focus as a highlight while the pointer is over it (a text field keeps it).
El el_focus_hint(El e);
El el_cursor(El e, Cursor cursor);
// The scale the element springs to while it is pressed (1 = none).
El el_press_scale(El e, float scale);

// Replaces the whole text style of a text element; other elements come back unchanged.
El el_text_style(El e, TextStyle style);
// The colour of a text element's text, or of an icon element's drawing.
El el_text_color(El e, Color color);
// The text breaks into lines inside the element's width (off: one line).
El el_wrap(El e, bool wrap);
// Where lines shorter than the element's width sit.
El el_text_align(El e, TextAlign align);
// Marks a text element as where typed text goes in, for an element that takes keys itself
// (a terminal): while no focused field has a caret, the input method's candidate window sits
// on its box.
El el_ime_anchor(El e, bool anchor);

// Lets the user select and copy the text of a text element that is neither an editable field
// nor excluded from selection. Set, it also gives the text cursor to an element without a
// cursor of its own, and to one with the pointing hand only when the text carries links.
El el_selectable(El e, bool selectable);
// Makes the element a selection scope: a selection may run across the selectable texts inside
// it, and Select All there selects them all.
El el_selection_scope(El e, bool scope);
// Shows the picture at the element's own size; the handle is shared.
El el_image(El e, Pixels picture);

// Places the element against the rectangle of the element with the anchor key.
El el_anchor(El e, std::string anchor_key, float gap, AnchorAlign align, AnchorSide side);

// The press handler, replacing an earlier one; an element whose role is still the default
// becomes a button.
El el_on_press(El e, Handler handler);
// The dismiss handler of a menu or dialog; a press outside the element runs it too.
El el_on_dismiss(El e, Handler handler);

// A link over the bytes [start, end) of a text, drawn with its looks while hovered, pressed or
// focused; pressing and releasing on it passes `target` to the text's link handler. A text
// with links shows the pointing hand unless it is selectable.
El el_text_link(El e, uint32_t start, uint32_t end, std::string target, LinkLooks looks);
// The handler links of the text call; the interaction carries the link's index.
El el_on_link(El e, Handler handler);
// What Copy takes from a selection under the element, in place of the joined text.
El el_on_copy(El e, CopyHandler handler);

}  // namespace zarn
