/*
 * Keeps the queue of pop-up menu requests and carries each one from waiting to open to answered.
 * Requests are first collected from the runtime's effects; popup_menu_open then checks and anchors
 * the front one, and field_menu_result closes it and tells its handler the chosen id, or none for
 * a cancel. At most one menu is open at a time, and the rest wait in order. Handlers may ask for
 * further menus while they run, so the loops that answer requests are bounded.
 */
#include "zarn/src/runtime/popup/popup_menu.h"

#include <set>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/spelling_ranges.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/text/language.h"

namespace zarn {
namespace {

// Requests handlers made outside a turn wait in the runtime's effects until they are taken here.
void collect(const PopupView& pv) { popup_menus_keep(pv, std::exchange(pv.effects.popup_menu_requests, {})); }

// Collecting first makes the count include requests that handlers have just made.
size_t menus_waiting(const PopupView& pv) {
  collect(pv);
  return (pv.popup_menus.open ? 1 : 0) + pv.popup_menus.waiting.size();
}

void trace(const PopupView& pv, std::string label) {
  input_trace(pv.input.trace, &pv.scene, label);
}

// A key without a slash is compared with the element's own key, one with a slash with the end of
// its path, at a whole segment. So list/row matches app/list/row but not app/mylist/row, where the
// character before the match is y.
bool anchor_matches(const ElementRecord& r, const std::string& key) {
  if (key.find('/') == std::string::npos) return r.key() && *r.key() == key;
  const std::string& path = r.key_path;
  return path == key ||
         (path.size() > key.size() && path.compare(path.size() - key.size(), key.size(), key) == 0 &&
          path[path.size() - key.size() - 1] == '/');
}

// The anchor as a rectangle in the window; an element anchor names a live element.
Result<std::array<float, 4>> anchor_rect(const PopupView& pv, const PopupAnchor& anchor) {
  // A point becomes a rectangle of no size.
  if (const Point* p = std::get_if<Point>(&anchor)) return std::array<float, 4>{p->x, p->y, 0, 0};
  const std::string& key = std::get<std::string>(anchor);
  const InputTables t = pv.tables();
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const ElementRecord& r = t.elements[i];
    if (!anchor_matches(r, key) || is_exit_masked(t, i)) continue;
    // The element's rectangle holds two corners, and the result a corner and a size: 10, 20, 110,
    // 50 becomes 10, 20, 100, 30.
    return std::array<float, 4>{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2] - r.abs_rect[0], r.abs_rect[3] - r.abs_rect[1]};
  }
  return error("no element keyed " + key + " to anchor to");
}

// The set of seen ids is shared with the submenus, so an id has to be unique in the whole menu,
// not just at its level. The first problem found ends the check.
void check_items(const std::vector<PopupItem>& items, std::set<std::string>& seen, std::optional<std::string>& out) {
  for (const PopupItem& i : items) {
    if (out) return;
    if (i.kind == PopupItem::Kind::Separator) continue;
    if (i.kind == PopupItem::Kind::Submenu) {
      check_items(i.items, seen, out);
      continue;
    }
    if (i.id.empty()) out = "an item has an empty id";
    else if (!seen.insert(i.id).second) out = "duplicate item id " + i.id;
  }
}

// Makes the front request the open one and gets it ready to show; a failure is logged.
bool open_front(const PopupView& pv) {
  // The queue must not be empty here. The request becomes the open one before it is checked, so
  // that after a failure the caller can cancel it through field_menu_result and its handler still
  // hears.
  PopupMenus& m = pv.popup_menus;
  m.open = std::move(m.waiting.front());
  m.waiting.pop_front();
  m.shown.reset();
  Result<std::array<float, 4>> rect = anchor_rect(pv, m.open->anchor);
  std::optional<std::string> failure = popup_menu_check(m.open->items);
  if (!failure && !rect) failure = rect.error();
  if (failure) {
    log("pop-up menu: " + *failure);
    return false;
  }
  PopupShown shown;
  shown.anchor = *rect;
  shown.element_anchor = std::holds_alternative<std::string>(m.open->anchor);
  if (m.open->selected)
    for (size_t i = 0; i < m.open->items.size(); ++i) {
      const PopupItem& item = m.open->items[i];
      if (item.kind == PopupItem::Kind::Action && item.id == *m.open->selected) {
        shown.highlighted = i;
        break;
      }
    }
  m.shown = std::move(shown);
  trace(pv, "popup-menu:open");
  // The menu takes the pointer from whatever it was doing.
  PointerState& ps = pv.input.pointer;
  const std::optional<Point> pointer = ps.pointer_position;
  // The menu starts with the pointer's present place, so a click without a move before it can
  // still hit a row.
  m.shown->pointer = pointer;
  if (pointer || pressing(ps) || ps.secondary) {
    pointer_cancel_all(pv.input, pv.tables());
    // The pointer is still over the window: a click that comes without a move needs its place.
    ps.pointer_position = pointer;
  }
  pv.frame_request_pending = true;
  return true;
}

// A field's menu acts on its field as the same keys typed there would: the field gets focus
// back first, then the key.
void field_action(const PopupView& pv, const FieldMenuContext& field, const std::string& id) {
  char32_t letter = 0;
  if (id == "cut") letter = U'x';
  else if (id == "copy") letter = U'c';
  else if (id == "paste") letter = U'v';
  else if (id == "select-all") letter = U'a';
  // Other ids, such as the field's spellcheck item, type no key.
  if (letter == 0) return;
  const std::string* focused = focused_key(pv.input.focus);
  if (!focused || *focused != field.field_key) {
    const InputTables t = pv.tables();
    // If the field is gone, neither the focus change nor the key is queued, so the key can't land
    // in another element.
    if (!element_index_for_key(t, field.field_key)) return;
    push_interaction(pv.input.interactions, interaction::FocusElement{field.field_key});
  }
  Modifiers mods;
  // Both modifiers are set, so the stroke works as a shortcut whichever of the two is looked for.
  mods.control = mods.command = true;
  push_interaction(pv.input.interactions, interaction::KeyStroke{KeyEvent{key::Command{letter}, mods}, false, false, false});
}

// The field's spellcheck turned the other way: its handler hears it, and the spelling settings
// change, so every text is checked again (in the desktop's language, or not at all).
void spellcheck_switch(const PopupView& pv, const SpellcheckSetting& setting) {
  const bool on = !setting.on;
  std::vector<std::string> languages;
  // The list stays empty when spellcheck goes off; when it goes on and the desktop's language is
  // unknown, English is used.
  if (on) languages.push_back(process_locale().value_or("en"));
  spelling_languages_set(std::move(languages));
  if (setting.on_change) pv.invoke_handler([&](Cx& cx) { setting.on_change(cx, on); });
}

}  // namespace

// An empty answer means that the items can be shown; otherwise it is the text of the first
// problem.
std::optional<std::string> popup_menu_check(const std::vector<PopupItem>& items) {
  std::set<std::string> seen;
  std::optional<std::string> out;
  check_items(items, seen, out);
  return out;
}

// Searches depth first, into submenus too, but a submenu's own id never matches. The pointer
// refers into the given items and lasts only as long as they do.
const PopupItem* popup_item_find(const std::vector<PopupItem>& items, std::string_view id) {
  for (const PopupItem& i : items) {
    if (i.kind == PopupItem::Kind::Action && i.id == id) return &i;
    if (i.kind == PopupItem::Kind::Submenu)
      if (const PopupItem* inner = popup_item_find(i.items, id)) return inner;
  }
  return nullptr;
}

void popup_menus_keep(const PopupView& pv, std::vector<std::shared_ptr<PopupMenuRequest>> requests) {
  for (auto& r : requests)
    if (r) pv.popup_menus.waiting.push_back(std::move(r));
}

std::shared_ptr<PopupMenuRequest> popup_menu_open(const PopupView& pv) {
  collect(pv);
  PopupMenus& m = pv.popup_menus;
  // A request that can't open is cancelled, and the next one is tried. The cancelled menu's
  // handler may ask for yet another menu, which the limit keeps from going on without end. A menu
  // already open is returned as it is.
  for (int i = 0; i < kPopupDrainLimit && !m.open && !m.waiting.empty(); ++i)
    if (!open_front(pv)) (void)field_menu_result(pv, std::nullopt);
  return m.open;
}

Status field_menu_result(const PopupView& pv, std::optional<std::string> chosen) {
  collect(pv);
  PopupMenus& m = pv.popup_menus;
  // With no menu open the first waiting request is answered, so a result can be given before the
  // menu was ever shown.
  const std::shared_ptr<PopupMenuRequest>& front = m.open ? m.open : (m.waiting.empty() ? m.open : m.waiting.front());
  if (!front) return error("no pop-up menu is open");
  if (chosen) {
    // The choice is checked before anything is taken out, so an unknown or disabled item returns
    // an error and leaves the menu as it was.
    const PopupItem* item = popup_item_find(front->items, *chosen);
    if (!item) return error("the pop-up menu has no item " + *chosen);
    if (!item->enabled) return error("pop-up menu item " + *chosen + " is disabled");
  }
  // The request leaves the open slot or the queue before its handler runs, so the handler finds
  // this menu already closed. The local pointer keeps the request alive until the handler is done.
  std::shared_ptr<PopupMenuRequest> menu;
  if (m.open) {
    menu = std::exchange(m.open, nullptr);
  } else {
    menu = std::move(m.waiting.front());
    m.waiting.pop_front();
  }
  m.shown.reset();
  trace(pv, chosen ? "popup-menu:pick:" + *chosen : std::string("popup-menu:cancel"));
  // The field's key is queued before the menu's own handler is called.
  if (chosen && menu->field) field_action(pv, *menu->field, *chosen);
  if (chosen && *chosen == "spellcheck" && menu->field && menu->field->spellcheck) spellcheck_switch(pv, *menu->field->spellcheck);
  // What the menu looked up for the field is looked up afresh next time.
  if (menu->field) spelling_cache_reset();
  if (menu->on_result) pv.invoke_handler([&](Cx& cx) { menu->on_result(cx, chosen); });
  pv.frame_request_pending = true;
  return {};
}

// Cancels only the open menu; the waiting requests stay in the queue.
void popup_menu_dismiss(const PopupView& pv) {
  if (pv.popup_menus.open) (void)field_menu_result(pv, std::nullopt);
}

void popup_callbacks_drain(const PopupView& pv) {
  collect(pv);
  // Each pass answers one request with a cancel, so its handler still hears, and the loop ends at
  // the error that means none is left.
  for (int i = 0; i < kPopupDrainLimit; ++i)
    if (!field_menu_result(pv, std::nullopt)) return;
  // Counted afresh, because the last handler may have asked for more. Those that remain are
  // dropped without their handlers being called.
  const size_t left = menus_waiting(pv);
  if (left == 0) return;
  log("pop-up menu callbacks kept asking for menus while their window went away; dropping " +
      std::to_string(left));
  pv.popup_menus = PopupMenus{};
}

}  // namespace zarn
