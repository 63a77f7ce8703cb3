// What any peer on the session bus may ask of the tray: the first byte picks a method of the
// menu or the item, the rest gives its arguments (numbers as 4 bytes, a count as 4 bytes before
// the numbers of an array, texts as a length byte and their bytes), and the method's handler
// runs on the application's menu as the object server would call it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zarn/src/tray/item.h"
#include "zarn/src/tray/menu_object.h"

namespace {

struct Args {
  const uint8_t* at;
  size_t left;
  uint32_t u32() {
    uint32_t v = 0;
    const size_t n = left < 4 ? left : 4;
    std::memcpy(&v, at, n);
    at += n;
    left -= n;
    return v;
  }
  int32_t i32() { return int32_t(u32()); }
  std::string text() {
    const size_t n = left == 0 ? 0 : std::min<size_t>(*at, left - 1);
    if (left == 0) return {};
    std::string s(reinterpret_cast<const char*>(at + 1), n);
    at += n + 1;
    left -= n + 1;
    return s;
  }
  std::vector<int32_t> ids() {
    const size_t n = std::min<size_t>(u32(), left / 4 + 1);
    std::vector<int32_t> out;
    for (size_t k = 0; k < n; ++k) out.push_back(i32());
    return out;
  }
};

zarn::TrayStateHandle menu_state() {
  auto state = std::make_shared<zarn::SharedTrayState>();
  state->state.menu_items = {zarn::tray_menu_item("status", "Not connected", false), zarn::tray_menu_separator(),
                             zarn::tray_menu_item("open", "Open Vantorell", true),
                             zarn::tray_menu_item("connect", "Zadevid this computer…", true),
                             zarn::tray_menu_item("login", "Launch at login", true), zarn::tray_menu_separator(),
                             zarn::tray_menu_item("quit", "Quit Vantorell Zadevid", true)};
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const zarn::TrayStateHandle state = menu_state();
  static size_t events = 0;
  const zarn::TrayEventCallback on_event = [](zarn::TrayEvent) { ++events; };
  Args a{data + 1, size - 1};
  const zarn::TrayMenuModel& items = state->state.menu_items;
  try {
    switch (data[0] % 8) {
      case 0: (void)zarn::menu_layout_node(items, a.i32()); break;
      case 1: (void)zarn::menu_group_properties(items, a.ids()); break;
      case 2: {
        const int32_t id = a.i32();
        (void)zarn::menu_property(items, id, a.text());
        break;
      }
      case 3: {
        const int32_t id = a.i32();
        zarn::menu_event(state, on_event, id, a.text());
        break;
      }
      case 4: {
        std::vector<zarn::MenuEventRecord> group;
        for (size_t n = a.u32() % 64; n > 0 && a.left > 0; --n) {
          const int32_t id = a.i32();
          group.emplace_back(id, a.text(), sdbus::Variant(a.text()), a.u32());
        }
        zarn::menu_event_group(state, on_event, group);
        break;
      }
      case 5: zarn::tray_item_provide_token(state, a.text()); break;
      case 6: zarn::tray_item_activate(state, on_event); break;
      default: (void)zarn::menu_item_properties(items, a.i32()); break;
    }
  } catch (const sdbus::Error&) {
    // Refusals go back to the caller as error replies.
  }
  return 0;
}
