#pragma once
// The sentences and choices the views, the tray and the controller show or act on, computed
// from the state and the daemon's status. They only compute; the actions are carried out
// elsewhere.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/src/state.h"

namespace vantorell {

enum class BrowserAction : uint8_t { Setup = 0, Update = 1, Nothing = 2 };

struct BrowserStep {
  std::string title;
  std::optional<std::string> detail;
  bool is_error = false;
  std::optional<std::string> button_label;  // none: no button
  BrowserAction action = BrowserAction::Nothing;
  bool busy = false;
  bool shows_permissions_note = false;
  bool offers_browser_choice = false;
  bool operator==(const BrowserStep&) const = default;
};

struct UpdateAction {
  struct CheckNow {
    bool operator==(const CheckNow&) const = default;
  };
  struct RestartToUpdate {
    bool operator==(const RestartToUpdate&) const = default;
  };
  struct UpdateDaemon {
    bool operator==(const UpdateDaemon&) const = default;
  };
  struct OpenPage {
    std::string page;
    bool operator==(const OpenPage&) const = default;
  };
  std::variant<CheckNow, RestartToUpdate, UpdateDaemon, OpenPage> v;
  bool operator==(const UpdateAction&) const = default;
};

struct UpdateMenuEntry {
  std::string label;
  std::optional<std::string> detail;
  std::optional<UpdateAction> action;
  bool operator==(const UpdateMenuEntry&) const = default;
};

// The status headline of the connect card and the tray: "Starting…", "Offline", or the
// daemon's state in words.
std::string connection_headline(const ConnectionPhase& phase);
std::optional<BrowserStep> browser_card_step(const ConnectionPhase& phase);
std::optional<UpdateMenuEntry> update_menu_entry(const AppState& state);
// The daemon copy's version when it orders after the running daemon's (build metadata aside).
std::optional<std::string> newer_daemon_copy(const AppState& state);
std::string quit_warning_text(const ConnectionPhase& phase);
std::string version_line(const AppState& state);
// The about dialog's daemon: "not running", or its version as reported, with the program's
// kind when the copy in use has that version.
std::string about_daemon_text(const AppState& state);
std::string activity_summary(uint32_t turns, uint32_t runs, uint32_t instructions);

}  // namespace vantorell
