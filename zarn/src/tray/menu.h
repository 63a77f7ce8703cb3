#pragma once
// A tray menu: what the application builds and the tray's menu object serves. Entries are
// numbered by position from 1 on the bus; a check mark or other decoration is part of a label.
#include <string>
#include <variant>
#include <vector>

namespace zarn {

struct TrayMenuItem {
  struct Item {
    std::string id;  // handed back when the user picks the entry
    std::string label;
    bool enabled = true;
    bool operator==(const Item&) const = default;
  };
  struct Separator {
    bool operator==(const Separator&) const = default;
  };
  std::variant<Item, Separator> v;
  bool operator==(const TrayMenuItem&) const = default;
};

using TrayMenuModel = std::vector<TrayMenuItem>;

inline TrayMenuItem tray_menu_item(std::string id, std::string label, bool enabled) {
  return {TrayMenuItem::Item{std::move(id), std::move(label), enabled}};
}
inline TrayMenuItem tray_menu_separator() { return {TrayMenuItem::Separator{}}; }

}  // namespace zarn
