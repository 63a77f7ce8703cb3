#pragma once
// The one record that holds everything the application knows and wants. The runner owns it on
// the UI thread; views read it, handlers change it and push requests onto its queues, and the
// controller folds the daemon's messages into it and turns the queues into requests.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/daemon/client.h"
#include "app/src/daemon/messages.h"
#include "app/src/view/providers/form.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/image/cache.h"

namespace vantorell {

inline constexpr std::string_view kAppVersion = "0.2.0";
inline constexpr uint8_t kNoPendingOp = 255;
inline constexpr const char* kLookingText = "Looking for Vantorell…";

struct ConnectionPhase {
  // No status yet; the text says what is happening.
  struct Waiting {
    std::string text;
    bool operator==(const Waiting&) const = default;
  };
  // The daemon cannot be reached or started; the text says why.
  struct Problem {
    std::string text;
    bool operator==(const Problem&) const = default;
  };
  // The last status the daemon reported.
  struct Connected {
    Status status;
    bool operator==(const Connected&) const = default;
  };
  std::variant<Waiting, Problem, Connected> v;
  bool operator==(const ConnectionPhase&) const = default;
};

// The status when the phase is Connected.
inline const Status* connected_status(const ConnectionPhase& phase) {
  auto* c = std::get_if<ConnectionPhase::Connected>(&phase.v);
  return c ? &c->status : nullptr;
}

enum class AppAction : uint8_t { CheckNow = 0, RestartToUpdate = 1, HandOverDaemon = 2 };

enum class Overlay : uint8_t {
  None = 0,
  MoreMenu = 1,
  ProfileMenu = 2,
  ConfirmUnpair = 3,
  About = 4,
  ProviderEditor = 5,
  ConfirmProviderRemoval = 6,
  BrowserPicker = 7,
};

// The wordmark picture made at start; usable when its status is 0 (1 while it loads, 2 when
// it failed).
struct Wordmark {
  uint32_t status = 1;
  zarn::LoadedImage image;
};

// The updater's shared record; its own module owns it.
struct UpdaterShared;

// The application's side of its background threads; present once start-up has run.
struct Services {
  DaemonClient client;
  Receiver<DaemonMessage> messages;
  std::filesystem::path state_dir;
  std::chrono::steady_clock::time_point last_refresh;
  std::shared_ptr<UpdaterShared> updater;  // none while updates are off
};

struct AppState {
  ConnectionPhase phase{ConnectionPhase::Waiting{kLookingText}};
  uint64_t clock_ms = 0;  // wall clock of the current turn, ms since 1970
  std::string_view app_version = kAppVersion;
  std::vector<Session> sessions;
  std::optional<std::vector<InstalledAgent>> agents;
  std::optional<std::vector<Provider>> providers;
  std::optional<std::vector<SetupResult>> setup_results;
  std::vector<std::string> profiles;

  // Requests for the controller's next turn.
  std::vector<uint8_t> op_queue;  // Op codes of requests without parameters
  std::vector<ProviderMutation> provider_mutations;
  std::vector<TerminalCommand> terminal_commands;
  std::vector<BrowserCommand> browser_commands;
  std::vector<std::string> urls_to_open;
  std::vector<uint8_t> app_actions;  // AppAction codes

  uint8_t pending_op = kNoPendingOp;  // pair.start, connect or disconnect in flight
  std::optional<std::string> notice;
  bool setup_busy = false;
  std::optional<std::string> setup_error;
  bool terminal_busy = false;
  bool browser_busy = false;
  bool browser_setup_busy = false;
  std::optional<std::string> chosen_browser;
  bool providers_unsupported = false;
  std::optional<std::string> removal_candidate;
  std::optional<std::string> provider_in_flight;
  std::optional<std::string> provider_error;
  ProviderForm provider_form = new_provider_form();
  zarn::EditState search;
  bool folder_dialog_open = false;
  uint8_t tab = 0;      // 0 sessions, 1 coding agents
  uint8_t overlay = 0;  // an Overlay code

  bool launch_at_login = false;
  bool launch_at_login_dirty = false;
  bool open_log_requested = false;
  bool quit_requested = false;
  bool quit_done = false;  // the daemon this copy started is stopped, the update installed
  bool auto_update = true;
  bool settings_dirty = false;
  bool updates_enabled = false;
  std::optional<UpdateStatus> update;
  std::optional<DaemonCopy> daemon_copy;
  std::optional<DaemonUpdateReport> daemon_update;
  std::optional<std::string> daemon_handover_version;
  bool daemon_is_ours = false;
  std::optional<Wordmark> wordmark;
  std::optional<Services> services;
};

AppState new_app_state(uint64_t clock_ms);

// The connect switch of the status row and the tray's connect item.
void toggle_connection(AppState& state);
// The "Machines" links of the views and the tray.
void open_machines_page(AppState& state);
// The update item of the more menu, the tray and the browser card.
void run_update_menu_action(AppState& state);
// sessions.list (with a machine), agents.list and providers.list (unless unsupported).
void queue_list_refresh(AppState& state);

inline void queue_op(AppState& state, Op op) { state.op_queue.push_back(static_cast<uint8_t>(op)); }

}  // namespace vantorell
