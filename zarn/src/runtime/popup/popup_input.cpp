/*
 * Turns pointer, button and key input into highlights, picks and dismissals of the open pop-up
 * menu. Each entry point declines the input unless a menu is showing; picks and dismissals end in
 * field_menu_result, which clears the shown state.
 */
#include "zarn/src/runtime/popup/popup_input.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/popup/popup_paint.h"

namespace zarn {
namespace {

bool pickable(const PopupItem& i) { return i.kind == PopupItem::Kind::Action && i.enabled; }

// The next row the keys can reach from `from`, going down or up, wrapping around.
std::optional<size_t> step(const std::vector<PopupItem>& items, std::optional<size_t> from, bool down) {
  const size_t n = items.size();
  if (n == 0) return std::nullopt;
  // Without a start, going down tries row 0 first and going up the last row, which is how Home and
  // End work. With 4 rows, only 0 and 2 pickable, down from 2 passes 3 and lands on 0.
  size_t at = from ? *from : (down ? n - 1 : 0);
  for (size_t tries = 0; tries < n; ++tries) {
    at = down ? (at + 1) % n : (at + n - 1) % n;
    if (pickable(items[at])) return at;
  }
  return from;
}

// Closing the menu resets the shown state, so a caller's reference to it must not be used after
// this returns.
void pick(const PopupView& pv, size_t row) {
  const PopupMenuRequest& menu = *pv.popup_menus.open;
  if (row >= menu.items.size() || !pickable(menu.items[row])) return;
  const std::string id = menu.items[row].id;
  (void)field_menu_result(pv, id);
}

}  // namespace

bool popup_menu_showing(const PopupView& pv) { return pv.popup_menus.open && pv.popup_menus.shown; }

bool popup_pointer_moved(const PopupView& pv, Point p) {
  if (!popup_menu_showing(pv)) return false;
  PopupShown& shown = *pv.popup_menus.shown;
  // Kept even when no row is hit, because popup_button has only this place to go by.
  shown.pointer = p;
  const std::optional<size_t> row = popup_row_at(shown, p);
  if (!row || !pickable(pv.popup_menus.open->items[*row]) || shown.highlighted == row) return false;
  shown.highlighted = row;
  pv.frame_request_pending = true;
  return true;
}

bool popup_button(const PopupView& pv, bool pressed) {
  if (!popup_menu_showing(pv)) return false;
  PopupShown& shown = *pv.popup_menus.shown;
  const bool inside = shown.pointer && popup_contains(shown, *shown.pointer);
  if (pressed) {
    // A press anywhere else closes the menu and does nothing more.
    if (!inside) {
      popup_menu_dismiss(pv);
      return true;
    }
    shown.pressed_inside = true;
    return true;
  }
  // A release picks only if its press also fell inside the menu, so the release of a press made
  // before the menu showed leaves it open.
  if (!std::exchange(shown.pressed_inside, false) || !inside) return true;
  if (std::optional<size_t> row = popup_row_at(shown, *shown.pointer)) pick(pv, *row);
  return true;
}

bool popup_key(const PopupView& pv, const KeyEvent& event) {
  if (!popup_menu_showing(pv)) return false;
  PopupShown& shown = *pv.popup_menus.shown;
  const std::vector<PopupItem>& items = pv.popup_menus.open->items;
  const Key& k = event.key;
  if (std::holds_alternative<key::Escape>(k)) {
    popup_menu_dismiss(pv);
  } else if (std::holds_alternative<key::Down>(k) || std::holds_alternative<key::Up>(k)) {
    shown.highlighted = step(items, shown.highlighted, std::holds_alternative<key::Down>(k));
  } else if (std::holds_alternative<key::Home>(k)) {
    shown.highlighted = step(items, std::nullopt, true);
  } else if (std::holds_alternative<key::End>(k)) {
    shown.highlighted = step(items, std::nullopt, false);
  } else if (const auto* t = std::get_if<key::Text>(&k); std::holds_alternative<key::Enter>(k) || (t && t->text.view() == " ")) {
    // Without a highlight the key is taken but the menu stays open.
    if (shown.highlighted) pick(pv, *shown.highlighted);
  }
  pv.frame_request_pending = true;
  return true;
}

}  // namespace zarn
