#pragma once
// Pop-up menus a handler asks for. The window shows one at a time: the open menu waits for its
// answer (an item id or none), and the requests made meanwhile wait behind it in asking order.
// Answering a menu runs its callback as a handler, and that callback may ask for another menu.
// The window draws the open menu itself, at its anchor, above everything else.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/popup_request.h"
#include "zarn/src/runtime/popup/popup_view.h"

namespace zarn {

// The open menu as the window shows it, logical pixels. The rectangles come from its last paint.
struct PopupShown {
  std::array<float, 4> anchor{};  // x, y, width, height
  bool element_anchor = false;
  std::optional<size_t> highlighted;  // a top-level item
  bool painted = false;
  std::array<float, 4> rect{};               // x0, y0, x1, y1
  std::vector<std::array<float, 4>> rows;    // one per top-level item
  bool pressed_inside = false;
  std::optional<Point> pointer;  // the pointer while the menu shows
};

struct PopupMenus {
  std::shared_ptr<PopupMenuRequest> open;
  std::deque<std::shared_ptr<PopupMenuRequest>> waiting;
  std::optional<PopupShown> shown;  // present while `open` is
};

// After this many cancels in a row the window's menus are dropped without their callbacks.
inline constexpr int kPopupDrainLimit = 64;

// Menus a turn's handlers asked for join the waiting ones, in asking order.
void popup_menus_keep(const PopupView& pv, std::vector<std::shared_ptr<PopupMenuRequest>> requests);

// The open menu, opening the next one asked for when none is; none when nothing waits. A menu
// that can't open (an empty or repeated item id, an anchor element that isn't there) is logged
// and cancelled, so its requester still hears back, and the next one is tried.
std::shared_ptr<PopupMenuRequest> popup_menu_open(const PopupView& pv);

// "an item has an empty id", "duplicate item id {}"; none when the items are fine.
std::optional<std::string> popup_menu_check(const std::vector<PopupItem>& items);

// The action item with the id, submenus searched depth first.
const PopupItem* popup_item_find(const std::vector<PopupItem>& items, std::string_view id);

// Answers the open menu (or, with none open, the first waiting one) with an item id or a cancel.
// "no pop-up menu is open", "the pop-up menu has no item {}" and "pop-up menu item {} is
// disabled" leave the menu as it was. A field's menu does its action on the field; then the
// callback runs as a handler, and the next menu asked for opens.
Status field_menu_result(const PopupView& pv, std::optional<std::string> chosen);

// Cancels the open menu, if any.
void popup_menu_dismiss(const PopupView& pv);

// The window goes away: its menus are cancelled one by one, each callback running, until none
// is left; a callback that keeps asking for menus is cut off after the limit, and what is still
// waiting then is dropped without running.
void popup_callbacks_drain(const PopupView& pv);

}  // namespace zarn
