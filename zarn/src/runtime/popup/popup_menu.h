#pragma once
// Pop-up menus a handler asks for. The window shows one at a time: the open menu waits for its
// answer (an item or none), and the requests made meanwhile wait behind it in asking order.
// Answering a menu runs its callback as a handler, and that callback may ask for another menu.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/runtime/cx.h"

namespace zarn {

struct Runtime;

struct PopupMenuRequest {
  std::vector<std::string> items;
  // The chosen item's index, or none when the menu was cancelled.
  std::function<void(Cx&, std::optional<size_t> chosen)> on_result;
};

struct PopupMenus {
  std::shared_ptr<PopupMenuRequest> open;
  std::deque<std::shared_ptr<PopupMenuRequest>> waiting;
};

// After this many cancels in a row the window's menus are dropped without their callbacks.
inline constexpr int kPopupDrainLimit = 64;

// Menus a turn's handlers asked for join the waiting ones, in asking order.
void popup_menus_keep(Runtime& rt, std::vector<std::shared_ptr<PopupMenuRequest>> requests);

// The open menu, opening the next one asked for when none is; none when nothing waits.
std::shared_ptr<PopupMenuRequest> popup_menu_open(Runtime& rt);

// Answers the open menu: its callback runs as a handler, then the next menu asked for opens.
// "no pop-up menu is open" when there is none to answer.
Status field_menu_result(Runtime& rt, std::optional<size_t> chosen);

// Cancels the open menu, if any.
void popup_menu_dismiss(Runtime& rt);

// The window goes away: its menus are cancelled one by one, each callback running, until none
// is left; a callback that keeps asking for menus is cut off after the limit, and what is still
// waiting then is dropped without running.
void popup_callbacks_drain(Runtime& rt);

}  // namespace zarn
