#pragma once
// What the tray shows of the state: the status line, the connect item, the update item and
// the icon's state, and the menu built from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/state.h"
#include "zarn/src/tray/menu.h"

namespace vantorell {

enum class TrayIcon : uint8_t { Connected = 0, Busy = 1, NotConnected = 2, NeedsAttention = 3 };

struct TrayView {
  std::string status_text;
  std::optional<std::string> update_label;  // none: no update item
  bool update_enabled = false;
  std::string_view connect_label;
  bool connect_enabled = false;
  bool launch_at_login = false;
  TrayIcon icon = TrayIcon::Busy;
  bool operator==(const TrayView&) const = default;
};

TrayView tray_connect_item(const AppState& state);
zarn::TrayMenuModel tray_menu_model(const TrayView& view);
// "Vantorell Zadevid: " and the status text.
std::string tray_tooltip(const TrayView& view);

// The tray's connect item: pairing when unpaired, else the connect switch.
void tray_connect_action(AppState& state);

}  // namespace vantorell
