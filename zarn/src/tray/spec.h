#pragma once
// What the application hands to a tray service, and what the service hands back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/tray/menu.h"

namespace zarn {

struct TraySpec {
  std::string id;
  std::string title;
  std::string tooltip;
  std::string icon_name;  // a themed icon name; may be empty
  // Row by row from the top, red, green, blue, alpha; alpha not premultiplied.
  std::vector<uint8_t> icon_rgba;
  uint32_t icon_width = 0;
  uint32_t icon_height = 0;
  TrayMenuModel menu;
};

struct TrayEvent {
  struct Activate {
    std::optional<std::string> activation_token;
    bool operator==(const Activate&) const = default;
  };
  struct MenuItem {
    std::string id;
    bool operator==(const MenuItem&) const = default;
  };
  std::variant<Activate, MenuItem> v;
  bool operator==(const TrayEvent&) const = default;
};

// Called on the tray thread; it must hand the event over and return.
using TrayEventCallback = std::function<void(TrayEvent)>;

}  // namespace zarn
