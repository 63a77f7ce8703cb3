/*
 * Makes the frames that menus, dialogs and buttons start from. A builder takes its element by
 * value and returns it, so an element is passed along by moves and the moved-from one is not read
 * again. menu_panel and dialog_frame are dismissed through overlay_closed, which only changes the
 * state, so their callers must show them according to its overlay field.
 */
#include "app/src/view/pieces.h"

#include <string>
#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/palette.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

// Shadows add up in call order; adding the same one twice leaves it in the list twice.
El el_add_shadow(El e, const zarn::Shadow& shadow) {
  e.visual.decoration.mut().shadows.push_back(shadow);
  return e;
}

El el_add_menu_shadows(El e) { return el_add_shadow(el_add_shadow(std::move(e), kMenuRing), kMenuDrop); }

// `label` only names the button for assistive technology; the caller still has to add the visible
// text.
El button_frame(std::string_view k, std::string_view label) {
  El e = key(row(), std::string(k));
  e = zarn::el_role(std::move(e), "button");
  e = zarn::el_label_str(std::move(e), label);
  e = zarn::el_focusable(std::move(e), true);
  e = center(gap(pad_x(height(std::move(e), 34), 14), 6));
  e = zarn::el_corner_radius(std::move(e), 8);
  return zarn::el_cursor(std::move(e), zarn::Cursor{zarn::CursorKind::Pointer});
}

El menu_panel(std::string_view k, std::string_view anchor_key, uint8_t side, uint8_t alignment) {
  El e = key(column(), std::string(k));
  // Arrow keys move among the menu's items, wrapping; letters jump to an item.
  e = zarn::el_focus_group(zarn::el_role(std::move(e), "menu"), true);
  e = gap(pad(width(std::move(e), 236), 6, 6, 6, 6), 2);
  // Absolute positioning takes the panel out of the normal flow, so opening a menu does not push
  // other elements aside.
  e.style.set_position(zarn::layout::PositionCode::Absolute);
  // The casts check nothing, so callers must keep to the side and alignment codes listed in the
  // header.
  e = zarn::el_anchor(std::move(e), std::string(anchor_key), 6, static_cast<zarn::AnchorAlign>(alignment),
                      static_cast<zarn::AnchorSide>(side));
  e = zarn::el_fill(zarn::el_corner_radius(std::move(e), 10), pal(2));
  return zarn::el_on_dismiss(std::move(e), app_handler(overlay_closed));
}

El dialog_frame(std::string_view k, std::string_view title, El body, El buttons) {
  El card = key(column(), std::string(k));
  card = zarn::el_role(std::move(card), "dialog");
  card = zarn::el_label_str(std::move(card), title);
  card = gap(pad(width(std::move(card), 340), 20, 20, 20, 20), 12);
  card = zarn::el_fill(zarn::el_corner_radius(std::move(card), 14), pal(2));
  card = el_add_menu_shadows(std::move(card));
  El button_row = zarn::el_child(justify_end(gap(width_pct(row(), 1), 8)), std::move(buttons));
  card = zarn::el_children(std::move(card), {text(std::string(title), 15, 600, 22, pal(6)), std::move(body),
                                             std::move(button_row)});

  // The card is a child of the scrim, so the caller gets one element to show or leave out, and the
  // scrim's centring places the card.
  El scrim = key(row(), "scrim");
  scrim = center(absolute_top_left(std::move(scrim)));
  scrim = height_pct(width_pct(std::move(scrim), 1), 1);
  scrim = zarn::el_fill(std::move(scrim), {0, 0, 0, 0.45f});
  scrim = zarn::el_on_dismiss(std::move(scrim), app_handler(overlay_closed));
  return zarn::el_child(std::move(scrim), std::move(card));
}

}  // namespace vantorell
