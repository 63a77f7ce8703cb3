#include "zarn/src/runtime/popup/popup_menu.h"

#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

// Requests handlers made outside a turn wait in the runtime's effects until they are taken here.
void collect(Runtime& rt) { popup_menus_keep(rt, std::exchange(rt.effects.popup_menu_requests, {})); }

size_t menus_waiting(Runtime& rt) {
  collect(rt);
  return (rt.popup_menus.open ? 1 : 0) + rt.popup_menus.waiting.size();
}

}  // namespace

void popup_menus_keep(Runtime& rt, std::vector<std::shared_ptr<PopupMenuRequest>> requests) {
  for (auto& r : requests)
    if (r) rt.popup_menus.waiting.push_back(std::move(r));
}

std::shared_ptr<PopupMenuRequest> popup_menu_open(Runtime& rt) {
  collect(rt);
  PopupMenus& m = rt.popup_menus;
  if (!m.open && !m.waiting.empty()) {
    m.open = std::move(m.waiting.front());
    m.waiting.pop_front();
  }
  return m.open;
}

Status field_menu_result(Runtime& rt, std::optional<size_t> chosen) {
  std::shared_ptr<PopupMenuRequest> menu = std::exchange(rt.popup_menus.open, nullptr);
  if (!menu) return error("no pop-up menu is open");
  if (chosen && *chosen >= menu->items.size()) chosen.reset();
  if (menu->on_result) host_invoke_handler(rt, [&](Cx& cx) { menu->on_result(cx, chosen); });
  (void)popup_menu_open(rt);
  return {};
}

void popup_menu_dismiss(Runtime& rt) {
  if (rt.popup_menus.open) (void)field_menu_result(rt, std::nullopt);
}

void popup_callbacks_drain(Runtime& rt) {
  (void)popup_menu_open(rt);
  for (int i = 0; i < kPopupDrainLimit; ++i)
    if (!field_menu_result(rt, std::nullopt)) return;
  const size_t left = menus_waiting(rt);
  if (left == 0) return;
  log("pop-up menu callbacks kept asking for menus while their window went away; dropping " +
      std::to_string(left));
  rt.popup_menus = PopupMenus{};
}

}  // namespace zarn
